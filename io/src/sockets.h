// Network transports: the same Modbus RTU frames over a TCP connection or
// over UDP datagrams to one IPv4 peer, collected by a receive thread.
#pragma once

#include "io_state.h"

#include <cstddef>
#include <cstdint>

namespace lumio {

enum class SocketKind { Tcp, Udp };

// TCP_Open / UDP_Open: 0, or TCP -3/-4/-8, UDP -5/-6/-8. `address` must be a
// dotted IPv4 address; host names are not resolved and fail like a refused
// connect. A failed open leaves no socket behind.
int SocketOpen(IoState& state, SocketKind kind, const wchar_t* address, std::uint32_t port);
// TCP_Close = UDP_Close: always 0. Stops and joins the receive thread, then
// empties the request table whichever transport filled it.
int SocketClose(IoState& state);
bool SocketIsOpen(const IoState& state);

// One step of the receive thread: appends `size` (< 512) received bytes to
// the receive buffer, starting the buffer over at 0 when they would reach its
// end, and wakes a waiting request.
void AppendReceived(IoState& state, const std::uint8_t* data, std::size_t size);

extern const TransportOps kSocketTransport;

} // namespace lumio
