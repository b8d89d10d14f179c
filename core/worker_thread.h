// WorkerThread: how a window runs long work off its own thread. The window
// owns one WorkerThread; its worker (a QObject) lives on a QThread of its own
// from construction to destruction.
//
//   - Requests go in by queued call (post) and each gets a fresh id, larger
//     than every earlier one. The worker runs them one at a time, in order.
//   - The worker answers by signal, every answer carrying its request's id;
//     the owner connects those signals with itself as context, so answers
//     arrive on the owner's thread, and keeps only those for which
//     isCurrent(id) holds: the answers of a request that was cancelled or
//     followed by a newer one are dropped.
//   - cancel() raises the cancel flag of every request posted so far; the
//     worker checks it (CancelFlag::cancelled) between its steps and ends
//     the request there.
//   - Destruction cancels, lets the request under way reach its next check,
//     ends the thread, joins it and deletes the worker. An owner that holds
//     its WorkerThread as a member therefore receives nothing once it is
//     gone: the thread is joined in its destructor, and what was already
//     queued to it goes with it.
//
// The worker's constructor gets the CancelFlag first when it takes one
// (Worker(const CancelFlag&, args...)), else just the arguments.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kv840 {

// The cancel state of a worker's requests, shared by the owner's thread
// (which raises it) and the worker's (which reads it). Also the place where a
// request waits for its owner (a question on screen) without missing a cancel.
class CancelFlag {
public:
    // Any thread: request `id` has been cancelled.
    bool cancelled(int id) const { return id <= m_cancelledUpTo.load(); }

    // Worker's thread: blocks until `ready()` holds or request `id` is
    // cancelled. `ready` is evaluated under the flag's lock, so whoever makes
    // it true does so inside update(). False when the request was cancelled,
    // even if `ready()` came true as well: a cancel always wins.
    template <class Ready>
    bool waitUntil(int id, Ready&& ready) const {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return ready() || cancelled(id); });
        return !cancelled(id);
    }
    // Any thread: runs `change` (on the caller's data that a waiter's `ready`
    // reads) under the lock waitUntil checks under, then wakes the waiter.
    template <class Change>
    void update(Change&& change) const {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_wake.notify_all();
    }
    // Owner's thread: cancels every request up to `id`.
    void cancelUpTo(int id) {
        update([&] {
            if (id > m_cancelledUpTo.load()) {
                m_cancelledUpTo.store(id);
            }
        });
    }

private:
    std::atomic<int> m_cancelledUpTo{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
};

template <class Worker>
class WorkerThread {
public:
    // Builds the worker on the calling thread (which becomes the owner's)
    // and starts the thread named `name` with the worker moved onto it.
    template <class... Args>
    explicit WorkerThread(const QString& name, Args&&... args)
        : m_worker(make(std::forward<Args>(args)...)) {
        m_worker->moveToThread(&m_thread);
        m_thread.setObjectName(name);
        m_thread.start();
    }
    // Cancels, waits for the request under way and joins the thread.
    ~WorkerThread() {
        cancel();
        m_thread.quit();
        m_thread.wait();
        // The thread has ended: nothing of the worker runs any more. Requests
        // still queued were cancelled above; those its loop did not reach go
        // with the worker.
        delete m_worker;
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // For connecting the worker's signals. Its slots are called through post
    // only; members it documents as thread-safe may be called directly.
    Worker& worker() const { return *m_worker; }
    const CancelFlag& cancelFlag() const { return m_cancel; }

    // Queues `call(worker, id)` on the worker's thread under a fresh id and
    // returns the id. Owner's thread.
    template <class Call>
    int post(Call&& call) {
        const int id = ++m_lastId;
        Worker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, id, call = std::forward<Call>(call)]() mutable { call(*worker, id); },
            Qt::QueuedConnection);
        return id;
    }
    // The request's answers are still wanted: it is the latest posted and it
    // was not cancelled. Owner's thread.
    bool isCurrent(int id) const { return id == m_lastId && !m_cancel.cancelled(id); }
    // Cancels every request posted so far. Owner's thread.
    void cancel() { m_cancel.cancelUpTo(m_lastId); }

private:
    template <class... Args>
    Worker* make(Args&&... args) {
        if constexpr (std::is_constructible_v<Worker, const CancelFlag&, Args&&...>) {
            return new Worker(m_cancel, std::forward<Args>(args)...);
        } else {
            return new Worker(std::forward<Args>(args)...);
        }
    }

    // Declared before the worker: the worker may keep a reference to it.
    CancelFlag m_cancel;
    int m_lastId = 0; // owner's thread only
    QThread m_thread;
    Worker* m_worker; // owned; lives on m_thread until the destructor
};

} // namespace kv840
