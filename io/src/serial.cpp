#include "serial.h"

#include "lum_io.h"
#include "tick_count.h"
#include "wide_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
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

// Opens the device at `path` for exclusive use: the descriptor, or -1.
int OpenDevice(const std::string& path) {
    // O_NONBLOCK only for the open itself: without it, opening a port whose
    // CLOCAL is off waits for carrier detect, which an RS-485 adapter never
    // raises.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        CloseQuietly(fd);
        return -1;
    }
    // Exclusive use: TIOCEXCL keeps other openers out (not root, and not on
    // files that are no terminal, hence the result is not checked); the flock
    // is what tools cooperating on serial ports check.
    ::ioctl(fd, TIOCEXCL);
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        CloseQuietly(fd);
        return -1;
    }
    return fd;
}

// Applies the line settings to the device: 0 or -2.
int ConfigureLine(int fd, const LineSettings& line) {
    // Hold the line in break while it is reconfigured, so the device sees no
    // garbage characters at a half-changed speed. Terminals without break
    // support (pseudo-terminals) simply ignore it.
    ::ioctl(fd, TIOCSBRK);
    ::tcflush(fd, TCIOFLUSH);

    termios tio{};
    if (::tcgetattr(fd, &tio) < 0) {
        return LUM_ERR_COM_SETUP;
    }
    ApplyLineSettings(tio, line.speed, line.dataBits, line.parity, line.stopBits);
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

// 0 when all bytes were written, else the error (EAGAIN when the port took
// nothing without saying why).
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, data + sent, size - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return EAGAIN;
        }
        sent += static_cast<std::size_t>(n);
    }
    return 0;
}

// Errors by which a tty tells that its device is gone (a USB adapter
// unplugged, the far side of a pseudo-terminal closed).
bool DeviceVanished(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Lets go of a device that has gone, so that it can be opened again by its
// path when it comes back. The port stays open for the caller. Caller holds
// linkLock.
void LoseDevice(IoState& state) {
    const int fd = state.serialFd.exchange(-1);
    if (fd >= 0) {
        CloseQuietly(fd);
    }
}

// A failed read or write: -100, and the device is let go when it has gone.
// Caller holds linkLock.
int PortFailed(IoState& state, int error) {
    if (DeviceVanished(error)) {
        LoseDevice(state);
    }
    return LUM_ERR_IO;
}

// Opens the port's path again with the line settings it had. Caller holds
// linkLock.
bool Reopen(IoState& state) {
    if (!ReopenDue(state)) {
        return false;
    }
    int fd = OpenDevice(state.serialPath);
    if (fd >= 0 && state.serialLine && ConfigureLine(fd, *state.serialLine) != 0) {
        CloseQuietly(fd);
        fd = -1;
    }
    RecordReopen(state, fd >= 0);
    if (fd < 0) {
        return false;
    }
    state.serialFd.store(fd);
    state.linkDirty = false;
    return true;
}

// Sleeps until bytes arrive on `fd` or `ms` pass: 0. A hang-up with nothing
// to read means the device is gone: -100 (poll() would return at once
// again); -106 when the link was closed meanwhile.
int WaitReadable(IoState& state, const Request& request, int fd, std::uint32_t ms) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(ms, 1U << 30)));
    if (ready <= 0 || (pfd.revents & POLLIN) != 0) {
        return 0;
    }
    std::lock_guard link(state.linkLock);
    if (IsStale(state, request)) {
        return LUM_ERR_CLOSED;
    }
    LoseDevice(state);
    return LUM_ERR_IO;
}

// After an abandoned exchange, bytes of its answer may still be coming; bytes
// that came since the last exchange ended mean the line is out of step. Either
// way they are thrown away until the line has been quiet as long as the
// abandon asked for (see QuietRemainingMs). 0 to go on, or the request's result.
int WaitForQuietLine(IoState& state, const Request& request) {
    const std::uint32_t began = TickCount();
    for (;;) {
        int fd = -1;
        std::uint32_t wait = 0;
        {
            std::lock_guard link(state.linkLock);
            if (IsStale(state, request)) {
                return LUM_ERR_CLOSED;
            }
            fd = state.serialFd.load();
            if (fd < 0) {
                return 0;
            }
            int waiting = 0;
            if (::ioctl(fd, FIONREAD, &waiting) < 0) {
                return PortFailed(state, errno);
            }
            if (!state.linkDirty && waiting == 0) {
                return 0;
            }
            if (!state.linkDirty) {
                MarkOutOfStep(state, kFrameQuietMs);
            }
            const std::uint32_t now = TickCount();
            if (waiting > 0) {
                ::tcflush(fd, TCIFLUSH);
                state.quiet.byteSeen = true;
                state.quiet.lastByteTick = now;
            }
            wait = QuietRemainingMs(state.quiet, began, now);
            if (wait == 0) {
                MarkInStep(state);
                return 0;
            }
        }
        if (const int failed = WaitReadable(state, request, fd, wait); failed != 0) {
            return failed;
        }
    }
}

// Collects the answer to the request just sent on `fd`.
int CollectAnswer(IoState& state, const Request& request, const ExpectedAnswer& expected, int fd,
                  std::uint32_t start, std::uint32_t timeout) {
    for (;;) {
        int waiting = 0;
        {
            std::lock_guard link(state.linkLock);
            if (IsStale(state, request)) {
                return LUM_ERR_CLOSED;
            }
            if (::ioctl(fd, FIONREAD, &waiting) < 0) {
                return PortFailed(state, errno);
            }
            if (waiting > 0) {
                // The buffer is shared with the socket transport, whose
                // receive thread writes it under the same lock.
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
                    return PortFailed(state, errno);
                }
                if (got == 0) {
                    waiting = 0; // nothing after all: wait below instead of spinning
                }
                state.receiveFill += static_cast<std::uint32_t>(got);
                if (const std::optional<int> result = CheckCollected(state, expected)) {
                    return *result;
                }
            }
        }

        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            return LUM_ERR_TIMEOUT;
        }
        if (waiting == 0) {
            // Sleep until bytes arrive or the deadline passes, so a complete
            // answer is taken the moment it is there.
            const int failed = WaitReadable(state, request, fd, RemainingMs(start, timeout, now));
            if (failed != 0) {
                return failed;
            }
        }
    }
}

// What the next request must do after this one's result.
void AfterExchange(IoState& state, const Request& request, const ExpectedAnswer& expected,
                   int result, std::uint32_t timeout) {
    std::lock_guard link(state.linkLock);
    if (IsStale(state, request)) {
        return;
    }
    if (!ExchangeAbandoned(result) && result != LUM_ERR_OVERFLOW) {
        DropBytesAfterAnswer(state, expected, result);
        return;
    }
    struct stat path {};
    if (result == LUM_ERR_TIMEOUT && ::stat(state.serialPath.c_str(), &path) < 0 &&
        errno == ENOENT) {
        LoseDevice(state); // unplugged without an error on the descriptor
        return;
    }
    MarkOutOfStep(state, QuietNeededAfter(result, timeout));
}

void SerialResync(IoState& state, const Request& request) {
    std::lock_guard link(state.linkLock);
    if (!IsStale(state, request)) {
        MarkOutOfStep(state, LateAnswerQuietMs(state.ioTimeoutMs.load()));
    }
}

int SerialRequest(IoState& state, const Request& request) {
    if (!state.serialOpen.load()) {
        return LUM_ERR_CLOSED;
    }
    const ExpectedAnswer expected = PrepareRequest(state, request);
    const std::uint32_t timeout = state.ioTimeoutMs.load();
    // A device that has gone is looked for again whenever an attempt is due
    // within the time-out; failing at once would let a polling caller spin.
    const std::uint32_t start = TickCount();
    for (;;) {
        std::uint32_t retryIn = 0;
        {
            std::lock_guard link(state.linkLock);
            if (IsStale(state, request)) {
                return LUM_ERR_CLOSED;
            }
            if (state.serialFd.load() >= 0 || Reopen(state)) {
                break;
            }
            retryIn = ReopenDueInMs(state);
        }
        const std::uint32_t now = TickCount();
        if (DeadlineReached(start, timeout, now)) {
            return LUM_ERR_IO;
        }
        const std::uint32_t wait = std::min(RemainingMs(start, timeout, now), retryIn);
        if (WaitOutTimeout(state, request, now, wait, 0) == LUM_ERR_CLOSED) {
            return LUM_ERR_CLOSED;
        }
    }
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        if (const int result = WaitForQuietLine(state, request); result != 0) {
            return result;
        }
        std::lock_guard link(state.linkLock);
        if (IsStale(state, request)) {
            return LUM_ERR_CLOSED;
        }
        fd = state.serialFd.load();
        if (fd < 0) {
            return LUM_ERR_IO;
        }
        // Bytes that came since the wait for quiet are thrown away by another
        // wait, never silently: the link was out of step, and a caller
        // checking a known register must learn that it changed.
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) < 0) {
            return PortFailed(state, errno);
        }
        if (waiting > 0 && attempt == 0) {
            MarkOutOfStep(state, kFrameQuietMs);
            continue;
        }
        if (waiting > 0) {
            // A line that never goes quiet: go ahead, but still count it.
            ::tcflush(fd, TCIFLUSH);
            state.resyncCount.fetch_add(1);
        }
        ::tcflush(fd, TCOFLUSH);
        if (const int error = WriteAll(fd, state.transmitBuffer, kRequestLength); error != 0) {
            return PortFailed(state, error);
        }
        std::lock_guard lock(state.receiveLock);
        state.receiveFill = 0;
        break;
    }
    const int result = CollectAnswer(state, request, expected, fd, TickCount(), timeout);
    AfterExchange(state, request, expected, result, timeout);
    return result;
}

bool SerialIsOpen(const IoState& state) {
    return state.serialOpen.load();
}

} // namespace

const TransportOps kSerialTransport{&SerialRequest, &SerialRequest, &SerialIsOpen, &SerialResync};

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
    const int fd = OpenDevice(path);
    if (fd < 0) {
        return LUM_ERR_COM_OPEN;
    }
    std::lock_guard link(state.linkLock);
    state.serialPath = path;
    state.serialLine.reset();
    state.linkDirty = false;
    state.reopenFailed = false;
    state.serialFd.store(fd);
    state.serialOpen.store(true);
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
    std::lock_guard link(state.linkLock);
    const int fd = state.serialFd.load();
    if (!state.serialOpen.load() || fd < 0) {
        return LUM_ERR_COM_OPEN;
    }
    const LineSettings line{speed, dataBits, parity, stopBits};
    const int result = ConfigureLine(fd, line);
    if (result == 0) {
        state.serialLine = line; // for a reopen after the device vanished
    }
    return result;
}

int ComClose(IoState& state) {
    std::lock_guard link(state.linkLock);
    state.serialOpen.store(false);
    // First the requests of this link learn that it is gone, then the device.
    ResetRequestTable(state);
    const int fd = state.serialFd.exchange(-1);
    if (fd >= 0) {
        ::tcflush(fd, TCIOFLUSH);
        CloseQuietly(fd);
    }
    state.serialPath.clear();
    state.serialLine.reset();
    state.linkDirty = false;
    return 0;
}

} // namespace lumio
