/*
 * Builds Modbus RTU read (function 3) and write (function 6) requests with a CRC-16 appended, and
 * acts as a master towards the simulator over a loopback TCP socket, a pty in raw mode, or
 * loopback UDP datagrams. StreamClient keeps any bytes read past one answer in pending_, so the
 * next receiveAnswer or receiveFor starts from them. answerLength decides from the first three
 * bytes how long an answer is, and both the stream and UDP receivers stop on it. Every wait is
 * measured against one deadline, so repeated polls never stretch the total time beyond the
 * timeout.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {
namespace {

// Written out here rather than taken from the simulator, so that a CRC fault
// there cannot hide itself in the tests.
uint16_t crc16(const uint8_t* data, std::size_t size) {
    // Modbus CRC-16: start at 0xFFFF, shift right, and xor with the reflected polynomial 0xA001
    // whenever a 1 bit falls out.
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

int remainingMs(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // Clamped to 0 because poll treats a negative timeout as an infinite wait; a passed deadline
    // must give one non-blocking check instead.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

Bytes withCrc(Bytes frame) {
    const uint16_t crc = crc16(frame.data(), frame.size());
    // The CRC goes low byte first, so a CRC of 0xCA25 is sent as 25 CA.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

Bytes readRequest(uint16_t first, uint16_t count, uint8_t address) {
    return withCrc({address, 0x03, static_cast<uint8_t>(first >> 8),
                    static_cast<uint8_t>(first & 0xFF), static_cast<uint8_t>(count >> 8),
                    static_cast<uint8_t>(count & 0xFF)});
}

Bytes writeRequest(uint16_t reg, uint16_t value, uint8_t address) {
    return withCrc({address, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

std::size_t answerLength(const Bytes& bytes) {
    // An answer can only be sized once its function code and, for reads, its byte count at index 2
    // are present.
    if (bytes.size() < 3) {
        return 0;
    }
    // An exception answer has the 0x80 bit set in its function code and is address, function, code
    // and CRC: 5 bytes.
    if (bytes[1] & 0x80) {
        return 5;
    }
    if (bytes[1] == 0x03) {
        // A read answer is address, function, byte count, data and 2 CRC bytes; a byte count of 2
        // gives 7.
        return bytes[2] + 5U;
    }
    // Any other function is taken as a write echo: address, function, register, value and CRC make
    // 8 bytes.
    return 8;
}

std::vector<uint16_t> registersOf(const Bytes& answer) {
    std::vector<uint16_t> values;
    // The loop starts after the three header bytes and stops before the CRC: for 7 bytes it takes
    // bytes 3 and 4 only. The byte count is not consulted.
    for (std::size_t i = 3; i + 3 < answer.size(); i += 2) {
        values.push_back(static_cast<uint16_t>(answer[i] << 8 | answer[i + 1]));
    }
    return values;
}

StreamClient::~StreamClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool StreamClient::send(const Bytes& bytes) {
    // A short write counts as failure; nothing is retried.
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::optional<Bytes> StreamClient::receiveAnswer(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    reads_ = 0;
    for (;;) {
        const std::size_t length = answerLength(pending_);
        // A complete answer already left in pending_ by an earlier read is returned without
        // polling.
        if (length != 0 && pending_.size() >= length) {
            Bytes answer(pending_.begin(), pending_.begin() + static_cast<long>(length));
            // Bytes beyond this answer stay in pending_ for the next call.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
            return answer;
        }
        pollfd p{fd_, POLLIN, 0};
        // Time-out or poll error: the bytes collected so far stay in pending_.
        if (::poll(&p, 1, remainingMs(end)) <= 0) {
            return std::nullopt;
        }
        uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            // The pty is opened non-blocking, so a read after poll may still give EAGAIN; that
            // case, like an interrupted read, polls again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return std::nullopt;
        }
        ++reads_;
        pending_.insert(pending_.end(), buffer, buffer + n);
    }
}

Bytes StreamClient::receiveFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    Bytes got;
    // Leftover bytes are handed over and pending_ is left empty.
    got.swap(pending_);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int wait = remainingMs(end);
        // Returns as soon as the deadline is reached, even if more data is ready.
        if (wait == 0 || ::poll(&p, 1, wait) <= 0) {
            return got;
        }
        uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return got;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
}

std::optional<Bytes> StreamClient::exchange(const Bytes& request,
                                            std::chrono::milliseconds timeout) {
    if (!send(request)) {
        return std::nullopt;
    }
    return receiveAnswer(timeout);
}

bool StreamClient::closedByPeer(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) {
            return false;
        }
        uint8_t buffer[64];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // Data read here is thrown away; only end of stream or a reset counts as closed, and a
        // time-out gives false.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
    }
}

TcpClient::TcpClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ becomes -1, which isOpen reports.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

PtyClient::PtyClient(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

UdpClient::UdpClient(uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

UdpClient::~UdpClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool UdpClient::send(const Bytes& bytes) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each call sends one datagram to port_ on loopback; the socket is not connected.
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                    sizeof addr) == static_cast<ssize_t>(bytes.size());
}

std::vector<Bytes> UdpClient::receiveAnswer(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::vector<Bytes> datagrams;
    Bytes joined;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) {
            // A time-out discards the datagrams already received.
            return {};
        }
        uint8_t buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Empty datagrams and receive errors are skipped until the deadline.
        if (n <= 0) {
            continue;
        }
        datagrams.emplace_back(buffer, buffer + n);
        joined.insert(joined.end(), buffer, buffer + n);
        const std::size_t length = answerLength(joined);
        if (length != 0 && joined.size() >= length) {
            // The split into datagrams is kept so callers can see how the answer arrived.
            return datagrams;
        }
    }
}

std::optional<Bytes> UdpClient::receiveDatagram(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // A single datagram with no deadline arithmetic; a zero-length datagram gives empty Bytes
    // rather than nullopt.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    uint8_t buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) {
        return std::nullopt;
    }
    return Bytes(buffer, buffer + n);
}

std::optional<Bytes> UdpClient::exchange(const Bytes& request) {
    if (!send(request)) {
        return std::nullopt;
    }
    const auto datagrams = receiveAnswer();
    if (datagrams.empty()) {
        return std::nullopt;
    }
    Bytes joined;
    for (const auto& d : datagrams) {
        // The datagrams are joined back into one answer, waiting the default answer timeout.
        joined.insert(joined.end(), d.begin(), d.end());
    }
    return joined;
}

} // namespace simtest
