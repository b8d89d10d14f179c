/*
 * Keeps the slot's handshake consistent: every change to the running flag, the handle or the stop
 * flag is made under m_wakeMutex and followed by a notify, so sleepFor and the start wait never
 * miss one. startWorker gives each thread a fresh handle from a process-wide counter and waits for
 * its flag; stopWorker requests a stop, joins and clears the slot.
 */
#include "worker_slot.h"

#include <system_error>

namespace kv840 {
namespace {

std::atomic<int64_t> g_nextHandle{1};

} // namespace

WorkerSlot::~WorkerSlot() {
    stopWorker(*this);
}

void WorkerSlot::setRunning(int value) {
    {
        std::lock_guard lock(m_wakeMutex);
        m_running.store(value);
    }
    m_wake.notify_all();
}

void WorkerSlot::markEnded() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_handle.store(kNoHandle);
        m_running.store(0);
    }
    m_wake.notify_all();
}

bool WorkerSlot::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_wakeMutex);
    // wait_for with a predicate returns true once the stop flag is set, so the result is true only
    // when the full duration passed without a stop.
    return !m_wake.wait_for(lock, duration, [this] { return m_stop.load(); });
}

void WorkerSlot::requestStop() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
}

void WorkerSlot::reset() {
    std::lock_guard lock(m_wakeMutex);
    m_handle.store(kNoHandle);
    m_running.store(0);
}

bool startWorker(WorkerSlot& slot, WorkerBody body, std::chrono::milliseconds handshake) {
    if (slot.m_thread.joinable()) {
        if (slot.hasHandle()) {
            return false; // a worker still lives in this slot
        }
        slot.m_thread.join(); // ended already; only its thread object is left
    }
    {
        std::lock_guard lock(slot.m_wakeMutex);
        slot.m_stop.store(false);
        slot.m_running.store(0);
        // The handle goes in before the thread exists, so a worker that ends at
        // once cannot have its "none" overwritten by the starter.
        slot.m_handle.store(g_nextHandle.fetch_add(1));
    }
    try {
        slot.m_thread = std::thread([&slot, body = std::move(body)] {
            body(slot);
            slot.markEnded();
        });
    } catch (const std::system_error&) {
        // Thread creation failed: the handle stored above is removed so the slot does not look
        // occupied.
        slot.reset();
        return false;
    }
    std::unique_lock lock(slot.m_wakeMutex);
    slot.m_wake.wait_for(lock, handshake,
                         [&slot] { return slot.m_running.load() == 1 || !slot.hasHandle(); });
    return slot.hasHandle() && slot.m_running.load() == 1;
}

void stopWorker(WorkerSlot& slot) {
    slot.requestStop();
    // Skipping the join on the worker's own thread avoids the deadlock error std::thread raises
    // for a self-join.
    if (slot.m_thread.joinable() && slot.m_thread.get_id() != std::this_thread::get_id()) {
        slot.m_thread.join();
    }
    slot.reset();
}

} // namespace kv840
