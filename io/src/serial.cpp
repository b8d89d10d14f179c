#include "serial.h"

#include "lum_io.h"
#include "tick_count.h"
#include "wide_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace lumio {
namespace {

// The longest name accepted: 249 characters, so that the name and the six
// characters of a device prefix still fit a 255-character path buffer.
constexpr std::size_t kPathBufferChars = 255;
constexpr std::size_t kDevicePrefixChars = 6;

speed_t BaudFor(std::uint32_t speedIndex) {
    // Only two speeds are known to the library: index 7 is 19200 baud, and
    // every other index (the program's 2400 and 4800 entries included) runs
    // the line at 9600.
    return speedIndex == 7 ? B19200 : B9600;
}

tcflag_t DataBitsFor(std::uint32_t index) {
    switch (index) {
    case 0:
        return CS5;
    case 1:
        return CS6;
    case 2:
        return CS7;
    default:
        return CS8;
    }
}

// close() is not retried on EINTR: Linux has released the descriptor anyway,
// and a retry could close one that another thread just opened.
void CloseQuietly(int fd) {
    ::close(fd);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, data + sent, size - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int SerialRequest(IoState& state, const Request& request) {
    const int fd = state.serialFd.load();
    if (fd < 0) {
        return LUM_ERR_CLOSED;
    }
    const ExpectedAnswer expected = PrepareRequest(state, request);

    // Whatever is still queued belongs to an earlier exchange (or is noise).
    ::tcflush(fd, TCIOFLUSH);
    if (!WriteAll(fd, state.transmitBuffer, kRequestLength)) {
        return LUM_ERR_IO;
    }

    // The buffer is shared with the socket transport, whose receive thread
    // writes it under the same lock.
    {
        std::lock_guard lock(state.receiveLock);
        state.receiveFill = 0;
    }
    const std::uint32_t timeout = state.ioTimeoutMs.load();
    const std::uint32_t start = TickCount();

    for (;;) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) < 0) {
            return LUM_ERR_IO;
        }
        if (waiting > 0) {
            std::lock_guard lock(state.receiveLock);
            const auto want = static_cast<std::uint32_t>(waiting);
            if (state.receiveFill + want >= kReceiveBufferSize) {
                return LUM_ERR_OVERFLOW;
            }
            ssize_t got = 0;
            do {
                got = ::read(fd, state.receiveBuffer + state.receiveFill, want);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                return LUM_ERR_IO;
            }
            state.receiveFill += static_cast<std::uint32_t>(got);
            if (const std::optional<int> result = CheckCollected(state, expected)) {
                return *result;
            }
        }

        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            return LUM_ERR_TIMEOUT;
        }
        if (waiting == 0) {
            // Sleep until bytes arrive or the deadline passes, so a complete
            // answer is taken the moment it is there.
            pollfd pfd{fd, POLLIN, 0};
            const int left = static_cast<int>(
                std::min<std::uint32_t>(RemainingMs(start, timeout, now), 1U << 30));
            const int ready = ::poll(&pfd, 1, left);
            if (ready > 0 && (pfd.revents & POLLIN) == 0) {
                // Hang-up or error with nothing to read: poll() would return
                // at once again, so pace the loop instead of spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

bool SerialIsOpen(const IoState& state) {
    return state.serialFd.load() >= 0;
}

} // namespace

const TransportOps kSerialTransport{&SerialRequest, &SerialRequest, &SerialIsOpen};

std::string SerialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    const bool comPrefix = name.size() > 3 &&
                           std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
                           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
                           std::toupper(static_cast<unsigned char>(name[2])) == 'M';
    if (comPrefix && name.size() <= 3 + 9 && std::all_of(name.begin() + 3, name.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        const unsigned long number = std::stoul(name.substr(3));
        if (number >= 1) {
            return "/dev/ttyS" + std::to_string(number - 1);
        }
    }
    return "/dev/" + name;
}

bool ComIsOpen(const IoState& state) {
    return SerialIsOpen(state);
}

int ComOpen(IoState& state, const wchar_t* name) {
    if (name == nullptr || *name == L'\0') {
        return LUM_ERR_COM_OPEN;
    }
    ComClose(state);
    if (std::wcslen(name) + kDevicePrefixChars > kPathBufferChars) {
        return LUM_ERR_TOO_LONG;
    }
    const std::optional<std::string> utf8 = ToUtf8(name);
    if (!utf8) {
        return LUM_ERR_COM_OPEN;
    }
    const std::string path = SerialDevicePath(*utf8);

    // O_NONBLOCK only for the open itself: without it, opening a port whose
    // CLOCAL is off waits for carrier detect, which an RS-485 adapter never
    // raises.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return LUM_ERR_COM_OPEN;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        CloseQuietly(fd);
        return LUM_ERR_COM_OPEN;
    }
    // Exclusive use: TIOCEXCL keeps other openers out (not root, and not on
    // files that are no terminal, hence the result is not checked); the flock
    // is what tools cooperating on serial ports check.
    ::ioctl(fd, TIOCEXCL);
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        CloseQuietly(fd);
        return LUM_ERR_COM_OPEN;
    }
    state.serialFd.store(fd);
    FillRequestTable(state, kSerialTransport);
    return 0;
}

void ApplyLineSettings(termios& tio, std::uint32_t speed, std::uint32_t dataBits,
                       std::uint32_t parity, std::uint32_t stopBits) {
    // Binary raw mode: no parity checking or marking, no flow control, no
    // character translation, no control characters.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD | DataBitsFor(dataBits);
    if (parity == 1) {
        tio.c_cflag |= PARENB | PARODD;
    } else if (parity == 2) {
        tio.c_cflag |= PARENB;
    }
    if (stopBits != 0) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_cc[VSTART] = _POSIX_VDISABLE;
    tio.c_cc[VSTOP] = _POSIX_VDISABLE;
    tio.c_cc[VEOF] = _POSIX_VDISABLE;
    // Reads return at once with whatever is queued.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t baud = BaudFor(speed);
    ::cfsetispeed(&tio, baud);
    ::cfsetospeed(&tio, baud);
}

int ComSetup(IoState& state, std::uint32_t speed, std::uint32_t dataBits, std::uint32_t parity,
             std::uint32_t stopBits) {
    const int fd = state.serialFd.load();
    if (fd < 0) {
        return LUM_ERR_COM_OPEN;
    }
    // Hold the line in break while it is reconfigured, so the device sees no
    // garbage characters at a half-changed speed. Terminals without break
    // support (pseudo-terminals) simply ignore it.
    ::ioctl(fd, TIOCSBRK);
    ::tcflush(fd, TCIOFLUSH);

    termios tio{};
    if (::tcgetattr(fd, &tio) < 0) {
        return LUM_ERR_COM_SETUP;
    }
    ApplyLineSettings(tio, speed, dataBits, parity, stopBits);
    if (::tcsetattr(fd, TCSANOW, &tio) < 0) {
        return LUM_ERR_COM_SETUP;
    }
    // DTR and RTS stay low (no modem or direction control by these lines).
    // Ports without modem lines refuse this, which is harmless.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);

    ::ioctl(fd, TIOCCBRK);
    ::tcflush(fd, TCIOFLUSH);
    return 0;
}

int ComClose(IoState& state) {
    const int fd = state.serialFd.exchange(-1);
    if (fd >= 0) {
        ::tcflush(fd, TCIOFLUSH);
        CloseQuietly(fd);
    }
    ResetRequestTable(state);
    return 0;
}

} // namespace lumio
