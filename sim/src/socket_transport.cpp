/*
 * Binds IPv4 sockets and runs a TCP and a UDP slave, each on its own thread. That thread polls the
 * stop descriptor together with its sockets and passes every RTU request either straight to the
 * handler or, in converter mode, to a SerialSide whose answers leave through a forward sink. TCP
 * keeps one client descriptor under clientMutex_: run() and the accept and drop paths change it,
 * while sendToClient and closeConnection use it from other threads. UDP records the latest sender
 * under peerMutex_ for converter answers and sendRaw. Constructors start the thread, so start()
 * binds (and listens) first. Destructors join the thread before closing anything, so the stop
 * descriptor must fire first.
 */
#include "socket_transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kv840sim {
namespace {

// Reads errno while building the text, so it must be called before any other call can change
// errno.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A socket bound to host:port (dotted IPv4), with the port it really got.
int bindSocket(int type, const std::string& host, uint16_t port, uint16_t& boundPort,
               std::string& error) {
    // Port 0 lets the system choose a port, which getsockname below reports through boundPort.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // inet_pton returns 1 only for a valid dotted address, so a host name such as "localhost" is
    // rejected rather than resolved.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "not a dotted IPv4 address: " + host;
        return -1;
    }
    // SOCK_CLOEXEC keeps the descriptor out of any program started through exec.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket");
        return -1;
    }
    // SO_REUSEADDR lets a restarted simulator bind the same port while connections from the
    // previous run are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // On failure the new descriptor is closed, and the error names the requested port.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = systemError("bind " + host + ":" + std::to_string(port));
        ::close(fd);
        return -1;
    }
    // Reads back the address actually bound, so a request for port 0 returns the real port.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

} // namespace

// ---------------------------------------------------------------- TCP

class TcpTransport::Sink : public AnswerSink {
public:
    // Every answer piece goes to whichever client is connected at the moment of sending. hangUp
    // only shuts the connection down; the descriptor is closed by run().
    explicit Sink(TcpTransport& owner) : owner_(owner) {}
    bool send(const uint8_t* data, std::size_t size) override {
        return owner_.sendToClient(data, size);
    }
    void hangUp() override { owner_.closeConnection(); }

private:
    TcpTransport& owner_;
};

// Binds, then listens with a backlog of 4. On failure it returns nullptr with error set and no
// descriptor left open.
std::unique_ptr<TcpTransport> TcpTransport::start(const std::string& host, uint16_t port,
                                                  RequestHandler& handler, int stopFd,
                                                  bool converter, std::string& error) {
    uint16_t bound = 0;
    const int fd = bindSocket(SOCK_STREAM, host, port, bound, error);
    if (fd < 0) {
        return nullptr;
    }
    if (::listen(fd, 4) != 0) {
        error = systemError("listen");
        ::close(fd);
        return nullptr;
    }
    // Uses new because the constructor is private.
    return std::unique_ptr<TcpTransport>(new TcpTransport(fd, bound, handler, stopFd, converter));
}

TcpTransport::TcpTransport(int listenFd, uint16_t port, RequestHandler& handler, int stopFd,
                           bool converter)
    : listenFd_(listenFd), port_(port), handler_(handler), stopFd_(stopFd) {
    // serial_ is built after forward_ because it is given a reference to it.
    if (converter) {
        forward_ = std::make_unique<Sink>(*this);
        serial_ = std::make_unique<SerialSide>(handler_, *forward_);
    }
    // The thread starts last, once every member that run() reads has its value.
    thread_ = std::thread([this] { run(); });
}

// Joining first ensures run() has exited before the descriptors it polls are closed. serial_ is
// released while forward_ and the client descriptor still exist.
TcpTransport::~TcpTransport() {
    if (thread_.joinable()) {
        thread_.join();
    }
    serial_.reset();
    dropClient();
    ::close(listenFd_);
}

void TcpTransport::run() {
    // The framer keeps bytes across recv calls, so a frame split over several TCP segments is
    // still found.
    rtu::StreamFramer framer;
    Sink sink(*this);
    uint8_t buffer[512];
    for (;;) {
        // Index 0 is the stop descriptor, 1 the listener, 2 the client. With no client, count is 2
        // and only the first two are polled.
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
        const nfds_t count = clientFd_ >= 0 ? 3 : 2;
        // Waits without a timeout. EINTR retries; any other poll error ends the thread.
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Any event on the stop descriptor, error included, ends the loop before pending client
        // bytes are read.
        if (fds[0].revents != 0) {
            return;
        }
        // The client is read before a pending accept, so bytes already sent by the old client are
        // served before a new connection replaces it.
        if (count == 3 && fds[2].revents != 0) {
            const ssize_t n = ::recv(clientFd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                framer.feed(buffer, static_cast<std::size_t>(n));
                // Every complete request in the buffered bytes is served in order on this thread.
                // Directly, the answer goes through the sink to the current client.
                while (auto request = framer.next()) {
                    if (serial_) {
                        serial_->push(std::move(*request));
                    } else {
                        handler_.serve(*request, sink);
                    }
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // n == 0 means the peer closed. The framer is cleared so a partial frame cannot
                // prefix the next client's bytes.
                dropClient();
                framer.clear();
            }
        }
        if (fds[1].revents != 0) {
            acceptClient();
            // A new client starts with an empty framer, since leftovers belonged to the replaced
            // connection.
            framer.clear();
        }
    }
}

void TcpTransport::acceptClient() {
    // A failed accept is ignored; the listener stays in the poll set.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // TCP_NODELAY sends short answers at once instead of waiting to coalesce them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A client that stops reading must not hang the simulator on a full buffer.
    const timeval sendTimeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // The lock covers the swap, so a sender on another thread never writes to the closed old
    // descriptor.
    std::lock_guard lock(clientMutex_);
    if (clientFd_ >= 0) {
        ::close(clientFd_);
    }
    clientFd_ = fd;
}

void TcpTransport::dropClient() {
    std::lock_guard lock(clientMutex_);
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
    }
}

// Holds the lock for the whole loop, so pieces from different threads do not interleave and the
// descriptor cannot change mid-answer. It returns false with no client, on an error, or when
// SO_SNDTIMEO expires. A size of 0 returns true.
bool TcpTransport::sendToClient(const uint8_t* data, std::size_t size) {
    std::lock_guard lock(clientMutex_);
    std::size_t sent = 0;
    while (clientFd_ >= 0 && sent < size) {
        // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE.
        const ssize_t n = ::send(clientFd_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return sent == size;
}

// The result is ignored: bytes with no client, or after a failed send, are simply lost.
void TcpTransport::sendRaw(const std::vector<uint8_t>& bytes) {
    sendToClient(bytes.data(), bytes.size());
}

// Shutting down makes run()'s recv return 0, which leads run() to drop the client.
void TcpTransport::closeConnection() {
    std::lock_guard lock(clientMutex_);
    if (clientFd_ >= 0) {
        // Only run() closes the descriptor, so it never sees a reused number.
        ::shutdown(clientFd_, SHUT_RDWR);
    }
}

// ---------------------------------------------------------------- UDP

class UdpTransport::Sink : public AnswerSink {
public:
    // Keeps its own copy of the peer address. Each send is one datagram and succeeds only when the
    // whole size went out.
    Sink(int fd, const sockaddr_in& peer) : fd_(fd), peer_(peer) {}
    bool send(const uint8_t* data, std::size_t size) override {
        return ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&peer_),
                        sizeof peer_) == static_cast<ssize_t>(size);
    }

private:
    int fd_;
    sockaddr_in peer_;
};

// Looks up the latest sender when each answer is sent, so converter answers go to whoever sent
// most recently, or are dropped before anyone has.
class UdpTransport::LatestSenderSink : public AnswerSink {
public:
    explicit LatestSenderSink(UdpTransport& owner) : owner_(owner) {}
    bool send(const uint8_t* data, std::size_t size) override {
        sockaddr_in peer{};
        {
            std::lock_guard lock(owner_.peerMutex_);
            if (!owner_.havePeer_) {
                return false;
            }
            peer = owner_.lastPeer_;
        }
        // Sends after releasing the lock, so a slow sendto does not block handleDatagram.
        return Sink(owner_.fd_, peer).send(data, size);
    }

private:
    UdpTransport& owner_;
};

// Same as TCP without listen: a datagram socket only needs to be bound.
std::unique_ptr<UdpTransport> UdpTransport::start(const std::string& host, uint16_t port,
                                                  RequestHandler& handler, int stopFd,
                                                  bool converter, std::string& error) {
    uint16_t bound = 0;
    const int fd = bindSocket(SOCK_DGRAM, host, port, bound, error);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<UdpTransport>(new UdpTransport(fd, bound, handler, stopFd, converter));
}

// Construction order matches TCP: forward_, then serial_, then the thread.
UdpTransport::UdpTransport(int fd, uint16_t port, RequestHandler& handler, int stopFd,
                           bool converter)
    : fd_(fd), port_(port), handler_(handler), stopFd_(stopFd) {
    if (converter) {
        forward_ = std::make_unique<LatestSenderSink>(*this);
        serial_ = std::make_unique<SerialSide>(handler_, *forward_);
    }
    thread_ = std::thread([this] { run(); });
}

// Join, then release serial_ while fd_, which forward_ sends on, is still open.
UdpTransport::~UdpTransport() {
    if (thread_.joinable()) {
        thread_.join();
    }
    serial_.reset();
    ::close(fd_);
}

void UdpTransport::run() {
    // A datagram longer than 1024 bytes is cut to its first 1024 bytes; the rest is discarded.
    uint8_t buffer[1024];
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        // Wakes with no socket event go straight back to poll.
        if (fds[1].revents == 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_DONTWAIT keeps a readiness report with nothing to read from blocking the thread and
        // hiding the stop descriptor. Empty datagrams and non-IPv4 senders are ignored.
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0 && from.sin_family == AF_INET) {
            handleDatagram(buffer, static_cast<std::size_t>(n), from);
        }
    }
}

// The sender becomes the latest peer before serving, so converter answers and sendRaw reach it.
void UdpTransport::handleDatagram(const uint8_t* data, std::size_t size, const sockaddr_in& from) {
    {
        std::lock_guard lock(peerMutex_);
        lastPeer_ = from;
        havePeer_ = true;
    }
    Sink sink(fd_, from);
    const auto serve = [&](rtu::Frame request) {
        if (serial_) {
            serial_->push(std::move(request));
        } else {
            handler_.serve(request, sink);
        }
    };
    // A datagram is one frame, whatever its length, so a request of another
    // function gets its exception answer; a datagram that is not one frame is
    // searched for requests as a stream would be.
    if (size >= 4 && rtu::crcValid(data, size)) {
        // Four bytes is the shortest frame checked: address, function and two CRC bytes.
        serve(rtu::Frame(data, data + size));
        return;
    }
    // The framer is fresh for each datagram, so no bytes carry over from one datagram to the next.
    rtu::StreamFramer framer;
    framer.feed(data, size);
    while (auto request = framer.next()) {
        serve(std::move(*request));
    }
}

// Copies the peer under the lock and sends outside it. Nothing is sent before any datagram has
// arrived.
void UdpTransport::sendRaw(const std::vector<uint8_t>& bytes) {
    sockaddr_in peer{};
    {
        std::lock_guard lock(peerMutex_);
        if (!havePeer_) {
            return;
        }
        peer = lastPeer_;
    }
    Sink(fd_, peer).send(bytes.data(), bytes.size());
}

} // namespace kv840sim
