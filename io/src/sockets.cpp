#include "sockets.h"

#include "lum_io.h"
#include "tick_count.h"
#include "wide_text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lumio {
namespace {

constexpr std::size_t kReceiveChunk = 100;
constexpr timeval kSocketTimeout{1, 0};
constexpr std::chrono::microseconds kAnswerSpin{100};

void ReceiveLoop(IoState& state, int fd, bool tcp) {
    std::uint8_t chunk[kReceiveChunk];
    while (!state.receiveStop.load()) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            AppendReceived(state, chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            if (tcp) {
                // The peer closed its side (or our close shut the socket
                // down): nothing more can arrive, and recv() would keep
                // returning 0 at once.
                state.peerGone.store(true);
                break;
            }
            // UDP: an empty datagram, or our shutdown(); the loop condition
            // tells them apart.
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            continue; // the 1 s receive time-out: look at the stop flag again
        }
        if (!tcp && errno == ECONNREFUSED) {
            // An ICMP "port unreachable" for an earlier datagram. The peer
            // (a converter being restarted) may come back; keep listening.
            continue;
        }
        if (tcp) {
            state.peerGone.store(true);
        }
        break;
    }
    state.receiveRunning.store(false);
}

bool SendAll(IoState& state, int fd, int& result) {
    std::size_t sent = 0;
    while (sent < kRequestLength) {
        const ssize_t n =
            ::send(fd, state.transmitBuffer + sent, kRequestLength - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && state.socketIsTcp.load() &&
            (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
            // The peer has gone away: like a silent peer, this ends in a
            // time-out rather than an instant failure, so callers keep their
            // pace until the program reconnects.
            state.peerGone.store(true);
            return false;
        }
        result = LUM_ERR_IO;
        return false;
    }
    return true;
}

int SocketRequest(IoState& state, const Request& request) {
    const int fd = state.socketFd.load();
    if (fd < 0 || !state.notificationReady.load()) {
        return LUM_ERR_CLOSED;
    }
    const ExpectedAnswer expected = PrepareRequest(state, request);
    {
        // Bytes that came in before this request are not its answer.
        std::lock_guard lock(state.receiveLock);
        state.receiveFill = 0;
        state.notified = false;
    }
    if (!state.peerGone.load()) {
        int failure = 0;
        if (!SendAll(state, fd, failure) && failure != 0) {
            return failure;
        }
    }

    const std::uint32_t timeout = state.ioTimeoutMs.load();
    const std::uint32_t start = TickCount();
    // On a local network the answer is back within tens of microseconds.
    // Waiting that long without going to sleep saves the request a second
    // thread wake-up (the receive thread already needs one), which is most of
    // the library's cost per request on a busy machine.
    const auto spinUntil = std::chrono::steady_clock::now() + kAnswerSpin;
    while (!state.notified.load() && std::chrono::steady_clock::now() < spinUntil) {
        std::this_thread::yield();
    }
    std::unique_lock lock(state.receiveLock);
    for (;;) {
        if (state.notified) {
            state.notified = false;
            if (const std::optional<int> result = CheckCollected(state, expected)) {
                return *result;
            }
        }
        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            return LUM_ERR_TIMEOUT;
        }
        state.received.wait_for(lock, std::chrono::milliseconds(RemainingMs(start, timeout, now)));
    }
}

bool SocketIsOpenImpl(const IoState& state) {
    return state.socketFd.load() >= 0;
}

} // namespace

const TransportOps kSocketTransport{&SocketRequest, &SocketRequest, &SocketIsOpenImpl};

bool SocketIsOpen(const IoState& state) {
    return SocketIsOpenImpl(state);
}

void AppendReceived(IoState& state, const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size >= kReceiveBufferSize) {
        return;
    }
    {
        std::lock_guard lock(state.receiveLock);
        if (state.receiveFill + size >= kReceiveBufferSize) {
            state.receiveFill = 0;
        }
        std::memcpy(state.receiveBuffer + state.receiveFill, data, size);
        state.receiveFill += static_cast<std::uint32_t>(size);
        state.notified = true;
    }
    state.received.notify_all();
}

int SocketOpen(IoState& state, SocketKind kind, const wchar_t* address, std::uint32_t port) {
    const bool tcp = kind == SocketKind::Tcp;
    const int socketError = tcp ? LUM_ERR_TCP_SOCKET : LUM_ERR_UDP_SOCKET;
    const int connectError = tcp ? LUM_ERR_TCP_CONNECT : LUM_ERR_UDP_CONNECT;
    if (address == nullptr || *address == L'\0') {
        return socketError;
    }
    SocketClose(state);

    {
        std::lock_guard lock(state.receiveLock);
        state.receiveFill = 0;
        state.notified = false;
    }
    state.notificationReady.store(true);

    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                            tcp ? IPPROTO_TCP : IPPROTO_UDP);
    if (fd < 0) {
        state.notificationReady.store(false);
        return socketError;
    }
    // A failed open leaves nothing behind: no half-open socket that would
    // make TCP_IsOpen report a link that cannot carry requests.
    const auto fail = [&](int code) {
        ::close(fd);
        state.notificationReady.store(false);
        return code;
    };

    const int one = 1;
    if (tcp && ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) {
        return fail(connectError);
    }
    // On Linux the send time-out also bounds connect(), so an address where
    // nobody answers fails after a second instead of minutes.
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSocketTimeout, sizeof kSocketTimeout) < 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kSocketTimeout, sizeof kSocketTimeout) < 0) {
        return fail(connectError);
    }

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    const std::optional<std::string> text = ToAscii(address);
    if (!text || ::inet_pton(AF_INET, text->c_str(), &peer.sin_addr) != 1) {
        return fail(connectError);
    }
    // For UDP this fixes the peer: datagrams go to it and only its datagrams
    // are received.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) < 0) {
        return fail(connectError);
    }

    state.peerGone.store(false);
    state.receiveStop.store(false);
    state.socketIsTcp.store(tcp);
    state.receiveRunning.store(true);
    try {
        state.receiveThread = std::thread(ReceiveLoop, std::ref(state), fd, tcp);
    } catch (const std::system_error&) {
        state.receiveRunning.store(false);
        return fail(LUM_ERR_RX_START);
    }
    state.socketFd.store(fd);
    FillRequestTable(state, kSocketTransport);
    return 0;
}

int SocketClose(IoState& state) {
    const int fd = state.socketFd.exchange(-1);
    if (fd >= 0) {
        // shutdown() first, so a recv() blocked in the receive thread returns
        // now; the descriptor itself is closed only after the join, so the
        // thread never reads from a number that may already be reused.
        state.receiveStop.store(true);
        ::shutdown(fd, SHUT_RDWR);
    }
    if (state.receiveThread.joinable()) {
        state.receiveThread.join();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    state.notificationReady.store(false);
    ResetRequestTable(state);
    return 0;
}

} // namespace lumio
