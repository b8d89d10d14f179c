#include "sockets.h"

#include "lum_io.h"
#include "tick_count.h"
#include "wide_text.h"

#include <algorithm>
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
constexpr std::uint32_t kSocketTimeoutMs = 1000;
constexpr std::chrono::microseconds kAnswerSpin{100};
// An answer back within this is taken for a local peer's, worth the spin above.
constexpr std::chrono::microseconds kQuickAnswer{1000};

timeval ToTimeval(std::uint32_t ms) {
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
}

bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port &&
           a.sin_addr.s_addr == b.sin_addr.s_addr;
}

std::uint16_t LocalPort(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

void ReceiveLoop(IoState& state, int fd, bool tcp, sockaddr_in peer) {
    std::uint8_t chunk[kReceiveChunk];
    while (!state.receiveStop.load()) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd, chunk, sizeof chunk, 0,
                                     tcp ? nullptr : reinterpret_cast<sockaddr*>(&from),
                                     tcp ? nullptr : &fromLength);
        if (n > 0) {
            // The connected UDP socket already filters by sender; checking
            // again costs nothing and does not depend on that.
            if (tcp || SamePeer(from, peer)) {
                AppendReceived(state, chunk, static_cast<std::size_t>(n));
            }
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

// Creates a socket of the link's kind, sets its options and connects it to
// the link's peer, bounding the connect by `connectLimitMs`. The descriptor,
// or -(open error code) on failure.
int MakeConnectedSocket(IoState& state, std::uint32_t connectLimitMs) {
    const bool tcp = state.socketIsTcp.load();
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                            tcp ? IPPROTO_TCP : IPPROTO_UDP);
    if (fd < 0) {
        return tcp ? LUM_ERR_TCP_SOCKET : LUM_ERR_UDP_SOCKET;
    }
    const int connectError = tcp ? LUM_ERR_TCP_CONNECT : LUM_ERR_UDP_CONNECT;
    const int one = 1;
    // On Linux the send time-out also bounds connect(), so an address where
    // nobody answers fails within the limit instead of minutes.
    const timeval connectLimit = ToTimeval(std::max<std::uint32_t>(connectLimitMs, 1));
    const timeval ioLimit = ToTimeval(kSocketTimeoutMs);
    if ((tcp && ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connectLimit, sizeof connectLimit) < 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &ioLimit, sizeof ioLimit) < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&state.peer), sizeof state.peer) < 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ioLimit, sizeof ioLimit) < 0) {
        ::close(fd);
        return connectError;
    }
    return fd;
}

// Opens a connection to the link's peer and starts its receive thread.
// 0 or the open error code. Caller holds linkLock; no connection is open.
int Connect(IoState& state, std::uint32_t connectLimitMs) {
    int fd = MakeConnectedSocket(state, connectLimitMs);
    if (fd >= 0 && !state.socketIsTcp.load() && state.retiredLocalPort != 0 &&
        LocalPort(fd) == state.retiredLocalPort) {
        // Answers still on their way to the dropped socket must not reach
        // this one: take another port while this one is still held.
        const int other = MakeConnectedSocket(state, connectLimitMs);
        ::close(fd);
        fd = other;
    }
    if (fd < 0) {
        return fd;
    }
    {
        std::lock_guard lock(state.receiveLock);
        state.receiveFill = 0;
        state.notified = false;
    }
    state.peerGone.store(false);
    state.receiveStop.store(false);
    state.receiveRunning.store(true);
    try {
        state.receiveThread =
            std::thread(ReceiveLoop, std::ref(state), fd, state.socketIsTcp.load(), state.peer);
    } catch (const std::system_error&) {
        state.receiveRunning.store(false);
        ::close(fd);
        return LUM_ERR_RX_START;
    }
    state.socketFd.store(fd);
    return 0;
}

// Ends the current connection, if any: whatever was in flight on it dies
// with it. The link itself stays open. Caller holds linkLock.
void Disconnect(IoState& state) {
    const int fd = state.socketFd.exchange(-1);
    if (fd >= 0) {
        if (!state.socketIsTcp.load()) {
            state.retiredLocalPort = LocalPort(fd);
        }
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
}

// Sends the request frame. 0 when sent; -100 on a send error; 1 when the
// peer turned out to be gone (the caller then treats the link as lost).
int SendAll(IoState& state, int fd) {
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
        if (n < 0 &&
            (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN || errno == ECONNREFUSED)) {
            return 1;
        }
        return LUM_ERR_IO;
    }
    return 0;
}

// Waits for the answer to the request just sent. -106 as soon as the link is
// closed under it.
int AwaitAnswer(IoState& state, const Request& request, const ExpectedAnswer& expected,
                std::uint32_t start, std::uint32_t timeout) {
    // On a local network the answer is back within tens of microseconds.
    // Waiting that long without going to sleep saves the request a second
    // thread wake-up (the receive thread already needs one), which is most of
    // the library's cost per request on a busy machine. Behind a converter on
    // a slow serial line the answer takes milliseconds and the spin only burns
    // the processor, so it is kept for links whose last answer was that quick.
    const auto sent = std::chrono::steady_clock::now();
    if (state.answersQuickly.load()) {
        const auto spinUntil = sent + kAnswerSpin;
        while (!state.notified.load() && std::chrono::steady_clock::now() < spinUntil) {
            std::this_thread::yield();
        }
    }
    std::unique_lock lock(state.receiveLock);
    for (;;) {
        if (IsStale(state, request)) {
            return LUM_ERR_CLOSED;
        }
        if (state.notified) {
            state.notified = false;
            if (const std::optional<int> result = CheckCollected(state, expected)) {
                state.answersQuickly = std::chrono::steady_clock::now() - sent < kQuickAnswer;
                return *result;
            }
        }
        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            state.answersQuickly = false;
            return LUM_ERR_TIMEOUT;
        }
        state.received.wait_for(lock, std::chrono::milliseconds(RemainingMs(start, timeout, now)));
    }
}

// Sleeps until bytes arrive or `ms` pass: 0, or -106 when the link was
// closed meanwhile.
int WaitForBytes(IoState& state, const Request& request, std::uint32_t ms) {
    std::unique_lock lock(state.receiveLock);
    if (IsStale(state, request)) {
        return LUM_ERR_CLOSED;
    }
    if (!state.notified) {
        state.received.wait_for(lock, std::chrono::milliseconds(ms));
    }
    return IsStale(state, request) ? LUM_ERR_CLOSED : 0;
}

// Throws away what came in on the current connection before this request.
// Bytes there when the link was in step came unasked: an answer out of step
// with its request, or noise; the link then waits for quiet as after a
// garbled answer. The milliseconds the link must still stay quiet, 0 when
// it is in step. Caller holds linkLock.
std::uint32_t QuietStillNeeded(IoState& state, std::uint32_t waitingSince) {
    const std::uint32_t now = TickCount();
    bool bytes = false;
    {
        std::lock_guard lock(state.receiveLock);
        bytes = state.receiveFill > 0;
        state.receiveFill = 0;
        state.notified = false;
    }
    if (!bytes && !state.linkDirty) {
        return 0;
    }
    if (!state.linkDirty) {
        MarkOutOfStep(state, kFrameQuietMs);
    }
    if (bytes) {
        state.quiet.byteSeen = true;
        state.quiet.lastByteTick = now;
    }
    const std::uint32_t wait = QuietRemainingMs(state.quiet, waitingSince, now);
    if (wait == 0) {
        MarkInStep(state);
    }
    return wait;
}

// Sends the request on the current connection, opening one first when it
// was dropped (over TCP at a modest pace; a new UDP socket costs the peer
// nothing). While there is none, waits until the next attempt is due, within
// the time-out. When the link is out of step, first waits on the connection
// until it has been quiet, throwing away what comes meanwhile: a transparent
// converter hands a late answer to whichever connection or port it serves
// now, so a fresh connection alone is not enough. 0 once sent; else the
// request's result.
int Send(IoState& state, const Request& request, std::uint32_t timeout) {
    std::uint32_t start = TickCount();
    const std::uint32_t waitingSince = start;
    for (;;) {
        std::uint32_t retryIn = 0;
        std::uint32_t quietFor = 0;
        {
            std::lock_guard link(state.linkLock);
            if (IsStale(state, request)) {
                return LUM_ERR_CLOSED;
            }
            const bool tcp = state.socketIsTcp.load();
            if (state.peerGone.load()) {
                Disconnect(state);
            }
            if (state.socketFd.load() < 0 && (!tcp || ReopenDue(state))) {
                const bool connected = Connect(state, std::min(timeout, kSocketTimeoutMs)) == 0;
                if (tcp) {
                    RecordReopen(state, connected);
                }
            }
            const int fd = state.socketFd.load();
            if (fd >= 0) {
                quietFor = QuietStillNeeded(state, waitingSince);
                if (quietFor == 0) {
                    const int failure = SendAll(state, fd);
                    if (failure <= 0) {
                        return failure;
                    }
                    Disconnect(state); // the peer has gone
                }
            }
            retryIn = tcp ? ReopenDueInMs(state) : timeout;
        }
        if (quietFor > 0) {
            if (WaitForBytes(state, request, quietFor) == LUM_ERR_CLOSED) {
                return LUM_ERR_CLOSED;
            }
            // The wait for quiet is not the peer's fault: the time-out for
            // reaching it starts again after it.
            start = TickCount();
            continue;
        }
        // Like a silent peer, a lost one ends in a time-out rather than an
        // instant failure, so callers keep their pace until it is back.
        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            return LUM_ERR_TIMEOUT;
        }
        const std::uint32_t wait = std::min(RemainingMs(start, timeout, now), retryIn);
        if (WaitOutTimeout(state, request, now, wait, 0) == LUM_ERR_CLOSED) {
            return LUM_ERR_CLOSED;
        }
    }
}

int SocketRequest(IoState& state, const Request& request) {
    if (!state.socketOpen.load() || !state.notificationReady.load()) {
        return LUM_ERR_CLOSED;
    }
    const ExpectedAnswer expected = PrepareRequest(state, request);
    const std::uint32_t timeout = state.ioTimeoutMs.load();
    if (const int failure = Send(state, request, timeout); failure != 0) {
        return failure;
    }
    const int result = AwaitAnswer(state, request, expected, TickCount(), timeout);
    std::lock_guard link(state.linkLock);
    if (IsStale(state, request)) {
        return result;
    }
    if (ExchangeAbandoned(result)) {
        // RTU frames carry no transaction number: a late answer to this
        // request would be taken for the next request's. Against the device
        // itself it dies with the connection (TCP) or goes to a port nobody
        // listens on (UDP); a converter in between forwards it to the new
        // connection or port, where the wait for quiet throws it away.
        Disconnect(state);
        MarkOutOfStep(state, QuietNeededAfter(result, timeout));
    } else {
        // From here on, whatever comes was not asked for.
        DropBytesAfterAnswer(state, expected, result);
    }
    return result;
}

void SocketResync(IoState& state, const Request& request) {
    std::lock_guard link(state.linkLock);
    if (!IsStale(state, request)) {
        Disconnect(state);
        MarkOutOfStep(state, LateAnswerQuietMs(state.ioTimeoutMs.load()));
    }
}

bool SocketIsOpenImpl(const IoState& state) {
    return state.socketOpen.load();
}

} // namespace

const TransportOps kSocketTransport{&SocketRequest, &SocketRequest, &SocketIsOpenImpl,
                                    &SocketResync};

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
    if (address == nullptr || *address == L'\0') {
        return tcp ? LUM_ERR_TCP_SOCKET : LUM_ERR_UDP_SOCKET;
    }
    SocketClose(state);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    const std::optional<std::string> text = ToAscii(address);
    if (!text || ::inet_pton(AF_INET, text->c_str(), &peer.sin_addr) != 1) {
        return tcp ? LUM_ERR_TCP_CONNECT : LUM_ERR_UDP_CONNECT;
    }

    std::lock_guard link(state.linkLock);
    state.peer = peer;
    state.socketIsTcp.store(tcp);
    state.retiredLocalPort = 0;
    state.reopenFailed = false;
    state.linkDirty = false;
    state.notificationReady.store(true);
    // For UDP the connect fixes the peer: datagrams go to it and only its
    // datagrams are received. A failed open leaves nothing behind: no
    // half-open socket that would make TCP_IsOpen report a link that cannot
    // carry requests.
    const int result = Connect(state, kSocketTimeoutMs);
    if (result != 0) {
        state.notificationReady.store(false);
        return result;
    }
    state.socketOpen.store(true);
    FillRequestTable(state, kSocketTransport);
    return 0;
}

int SocketClose(IoState& state) {
    std::lock_guard link(state.linkLock);
    state.socketOpen.store(false);
    // First the requests of this link learn that it is gone, then their
    // connection goes.
    ResetRequestTable(state);
    Disconnect(state);
    state.notificationReady.store(false);
    return 0;
}

} // namespace lumio
