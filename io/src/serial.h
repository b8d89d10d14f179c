// Serial transport: Modbus RTU over a termios serial device.
#pragma once

#include "io_state.h"

#include <cstdint>
#include <string>
#include <termios.h>

namespace lumio {

// Device path for a port name: "/..." as it is, "COMn" (n >= 1, any letter
// case) as /dev/ttyS(n-1), any other name under /dev.
std::string SerialDevicePath(const std::string& name);

// Puts the line settings for the four COM_Setup indexes into `tio`: raw
// binary mode without flow control, reads that return at once, and
// speed index 7 -> 19200 else 9600; data bits 0..3 -> 5..8 else 8; parity
// 1 odd, 2 even, else none; stop bits 0 -> 1, anything else -> 2 (Linux has
// no 1.5 stop bits).
void ApplyLineSettings(termios& tio, std::uint32_t speed, std::uint32_t dataBits,
                       std::uint32_t parity, std::uint32_t stopBits);

// COM_Open: 0, or -1 (no name, cannot open, busy), -7 (name too long).
int ComOpen(IoState& state, const wchar_t* name);
// COM_Setup: 0, or -1 (no port open), -2 (line settings refused).
int ComSetup(IoState& state, std::uint32_t speed, std::uint32_t dataBits, std::uint32_t parity,
             std::uint32_t stopBits);
// COM_Close: always 0. Empties the request table whichever transport filled it.
int ComClose(IoState& state);
bool ComIsOpen(const IoState& state);

extern const TransportOps kSerialTransport;

} // namespace lumio
