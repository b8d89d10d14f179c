/*
 * Opens loopback TCP or UDP sockets or a raw serial device and runs one fixed request and answer
 * over it with nothing but system calls. Each factory returns a RawLink holding -1 on any failure,
 * which ok() reports. The move constructor hands the descriptor over and leaves -1 behind, so only
 * one destructor ever closes it, and exchange() writes the request and then polls until the whole
 * answer has arrived.
 */
#include "raw_links.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace bench {
namespace {

// Read holding register 2 of device 1, and the length of its answer.
constexpr std::uint8_t kRequest[8] = {0x01, 0x03, 0x00, 0x02, 0x00, 0x01, 0x25, 0xCA};
constexpr std::size_t kAnswerLength = 7;

// Returns a socket connected to the loopback address at `port`, or -1 after closing it on any
// failure. TCP_NODELAY makes the short request leave at once instead of waiting to be merged with
// later data. For UDP, connect fixes the peer, so plain write and read work on it.
int connectedSocket(int type, std::uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    if ((type == SOCK_STREAM && ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

RawLink RawLink::tcp(std::uint16_t port) {
    return RawLink(connectedSocket(SOCK_STREAM, port));
}

RawLink RawLink::udp(std::uint16_t port) {
    return RawLink(connectedSocket(SOCK_DGRAM, port));
}

// Raw mode with CLOCAL and CREAD, and VMIN and VTIME both 0, so read() returns whatever has
// arrived without blocking. The waiting is done by poll() in exchange(), and the flush drops any
// stale bytes left from an earlier run.
RawLink RawLink::serial(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return RawLink(-1);
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) < 0) {
        ::close(fd);
        return RawLink(-1);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
    return RawLink(fd);
}

RawLink::RawLink(RawLink&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

RawLink::~RawLink() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reads may arrive in pieces, so bytes are gathered until at least 7 are in, with up to 1000 ms of
// waiting for each piece. An interrupted read is retried, and extra bytes up to 64 are taken in.
// Success looks only at the first two bytes of the answer.
bool RawLink::exchange() {
    if (::write(fd_, kRequest, sizeof kRequest) != static_cast<ssize_t>(sizeof kRequest)) {
        return false;
    }
    std::uint8_t answer[64];
    std::size_t got = 0;
    while (got < kAnswerLength) {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd_, answer + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return answer[0] == 0x01 && answer[1] == 0x03;
}

} // namespace bench
