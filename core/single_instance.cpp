/*
 * Takes and drops the single-copy lock with open and a non-blocking flock, picks the directory
 * that holds the lock file, and decides from the lock result and the multi-copy setting whether
 * start-up may go on.
 */
#include "single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace kv840 {

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const std::string& directory) {
    // Drops any lock already held, so a second acquire never leaves the first descriptor open.
    release();
    const std::string path = directory + "/" + kInstanceLockName;
    // O_NOFOLLOW: in a shared temporary directory a planted link must not make us
    // create or lock someone else's file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lastError = std::strerror(errno);
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, because close may overwrite it.
        const int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK means another copy. In that case m_lastError is left as it was.
        if (error == EWOULDBLOCK) {
            return Result::HeldElsewhere;
        }
        m_lastError = std::strerror(error);
        return Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void SingleInstanceLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd); // closing the only descriptor drops the flock
        m_fd = -1;
    }
}

std::string SingleInstanceLock::defaultDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset.
    if (runtime != nullptr && runtime[0] != '\0') {
        return runtime;
    }
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    // When the temporary directory cannot be determined, /tmp is used instead.
    return error ? std::string("/tmp") : temp.string();
}

bool mayRunThisCopy(SingleInstanceLock& lock, const std::string& directory, int winMulticopy) {
    const auto result = lock.acquire(directory);
    if (winMulticopy != 0) {
        return true;
    }
    return result != SingleInstanceLock::Result::HeldElsewhere;
}

} // namespace kv840
