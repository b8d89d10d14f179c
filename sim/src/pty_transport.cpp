#include "pty_transport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv840sim {
namespace {

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// While no process holds the slave side open the master reports a hang-up
// continuously; this is how long to look away before checking again.
constexpr int kIdleRecheckMicros = 5000;

} // namespace

class PtyTransport::Sink : public AnswerSink {
public:
    explicit Sink(PtyTransport& owner) : owner_(owner) {}
    bool send(const uint8_t* data, std::size_t size) override { return owner_.write(data, size); }

private:
    PtyTransport& owner_;
};

std::unique_ptr<PtyTransport> PtyTransport::start(const std::string& linkPath,
                                                  RequestHandler& handler, int stopFd,
                                                  std::string& error) {
    if (linkPath.empty()) {
        error = "no path for the pseudo-terminal link";
        return nullptr;
    }
    struct stat existing {};
    if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; left alone";
        return nullptr;
    }
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("posix_openpt");
        return nullptr;
    }
    char name[PATH_MAX] = {};
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        error = systemError("pseudo-terminal set-up");
        ::close(fd);
        return nullptr;
    }
    // Raw line: no echo of the panel's requests, no CR/LF translation, no
    // signals from control bytes. Set through the master, it applies to the
    // slave before anyone opens it.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::unlink(linkPath.c_str()); // a symlink left by an earlier run
    if (::symlink(name, linkPath.c_str()) != 0) {
        error = systemError("symlink " + linkPath);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PtyTransport>(new PtyTransport(fd, name, linkPath, handler, stopFd));
}

PtyTransport::PtyTransport(int masterFd, std::string slavePath, std::string linkPath,
                           RequestHandler& handler, int stopFd)
    : masterFd_(masterFd), slavePath_(std::move(slavePath)), linkPath_(std::move(linkPath)),
      handler_(handler), stopFd_(stopFd) {
    thread_ = std::thread([this] { run(); });
}

PtyTransport::~PtyTransport() {
    if (thread_.joinable()) {
        thread_.join();
    }
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n > 0 && slavePath_ == std::string(target, static_cast<std::size_t>(n))) {
        ::unlink(linkPath_.c_str());
    }
    ::close(masterFd_);
}

void PtyTransport::run() {
    rtu::StreamFramer framer;
    Sink sink(*this);
    uint8_t buffer[512];
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {masterFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        ssize_t n = 0;
        if ((fds[1].revents & POLLIN) != 0) {
            n = ::read(masterFd_, buffer, sizeof buffer);
        }
        if (n > 0) {
            framer.feed(buffer, static_cast<std::size_t>(n));
            while (auto request = framer.next()) {
                handler_.serve(*request, sink);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Hang-up (or EIO from read): nobody has the port open. Forget half a
        // request and look again shortly instead of spinning on the hang-up.
        framer.clear();
        if (!handler_.pause(kIdleRecheckMicros)) {
            return;
        }
    }
}

bool PtyTransport::write(const uint8_t* data, std::size_t size) {
    std::lock_guard lock(writeMutex_);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(masterFd_, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full input queue that nobody reads: the bytes are lost, as on a line.
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void PtyTransport::sendRaw(const std::vector<uint8_t>& bytes) {
    write(bytes.data(), bytes.size());
}

} // namespace kv840sim
