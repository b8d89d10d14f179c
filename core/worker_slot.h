// The handle-and-running-flag pair behind every long-lived worker of the
// program (poller, database logging, the dialog windows).
//
// The worker sets its running flag when it has started and, just before it
// ends, sets its handle to none and then clears the flag; the starter reads both
// to learn whether a start succeeded and whether the worker still runs. Both are
// atomics because they are written by one thread and read by another.
//
// A stop request is a separate flag: the poller raises its running flag again
// on every pass, so clearing it cannot mean "stop".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kv840 {

class WorkerSlot {
public:
    static constexpr int64_t kNoHandle = -1;

    WorkerSlot() = default;
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
    // Asks a thread still in the slot to stop and waits for it.
    ~WorkerSlot();

    int64_t handle() const { return m_handle.load(); }
    bool hasHandle() const { return m_handle.load() != kNoHandle; }
    int running() const { return m_running.load(); }

    // Worker side.
    void setRunning(int value);
    // Handle to none, then the running flag to 0 (in that order, so a starter
    // that sees the flag cleared also sees the handle gone).
    void markEnded();
    bool stopRequested() const { return m_stop.load(); }
    // Sleeps up to `duration`; returns false at once when a stop is requested.
    bool sleepFor(std::chrono::milliseconds duration);

    // Starter side.
    void requestStop();
    // For workers that are windows on the user-interface thread rather than
    // threads: the window marks itself open and closed through these.
    void setHandle(int64_t handle) { m_handle.store(handle); }
    void reset();

private:
    friend bool startWorker(WorkerSlot&, std::function<void(WorkerSlot&)>,
                            std::chrono::milliseconds);
    friend void stopWorker(WorkerSlot&);

    std::atomic<int64_t> m_handle{kNoHandle};
    std::atomic<int> m_running{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // touched by the starter only
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

using WorkerBody = std::function<void(WorkerSlot&)>;

inline constexpr std::chrono::milliseconds kStartHandshake{200};

// Clears the slot's flag, starts `body` on a new thread and waits up to
// `handshake` for it to set its running flag. True when the slot then holds a
// handle and a running flag of 1. The slot must not hold a live worker (its
// handle must be none); a slot whose previous worker has ended is reused.
// The slot's handle is cleared and the flag dropped when `body` returns.
bool startWorker(WorkerSlot& slot, WorkerBody body,
                 std::chrono::milliseconds handshake = kStartHandshake);

// Asks the worker to stop, waits until its thread has ended, then sets the
// slot to none/0. Never kills: a worker stops between two steps of its own.
// Must not be called from the worker itself.
void stopWorker(WorkerSlot& slot);

} // namespace kv840
