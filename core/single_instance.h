// Keeps a second copy of the program from running: an exclusive flock on the
// lock file "__CPL_KV840_INITIAL_OWNER__" held for the program's lifetime. The
// lock belongs to the open file description, so it dies with the process and a
// crash never blocks the next start.
#pragma once

#include <string>

namespace kv840 {

inline constexpr const char* kInstanceLockName = "__CPL_KV840_INITIAL_OWNER__";

class SingleInstanceLock {
public:
    enum class Result {
        Acquired,      // this process now holds the lock
        HeldElsewhere, // another copy holds it
        Unavailable,   // the lock file cannot be opened or locked for another reason
    };

    SingleInstanceLock() = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock(); // releases the lock

    // Opens "<directory>/__CPL_KV840_INITIAL_OWNER__" (created when missing, never
    // through a symbolic link) and tries to lock it without waiting.
    Result acquire(const std::string& directory);
    bool held() const { return m_fd >= 0; }
    void release();
    // errno text of the last Unavailable result.
    const std::string& lastError() const { return m_lastError; }

    // $XDG_RUNTIME_DIR when set and not empty, else the temporary directory.
    static std::string defaultDirectory();

private:
    int m_fd = -1;
    std::string m_lastError;
};

// Whether the program may go on starting: with several copies allowed it
// always may (it still takes the lock when it can); otherwise only when no
// other copy holds the lock. A lock file that cannot be used at all (another
// user's file in a shared temporary directory) does not stop the program.
bool mayRunThisCopy(SingleInstanceLock& lock, const std::string& directory, int winMulticopy);

} // namespace kv840
