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
        std::lock_guard lock(wakeMutex_);
        running_.store(value);
    }
    wake_.notify_all();
}

void WorkerSlot::markEnded() {
    {
        std::lock_guard lock(wakeMutex_);
        handle_.store(kNoHandle);
        running_.store(0);
    }
    wake_.notify_all();
}

bool WorkerSlot::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(wakeMutex_);
    return !wake_.wait_for(lock, duration, [this] { return stop_.load(); });
}

void WorkerSlot::requestStop() {
    {
        std::lock_guard lock(wakeMutex_);
        stop_.store(true);
    }
    wake_.notify_all();
}

void WorkerSlot::reset() {
    std::lock_guard lock(wakeMutex_);
    handle_.store(kNoHandle);
    running_.store(0);
}

bool startWorker(WorkerSlot& slot, WorkerBody body, std::chrono::milliseconds handshake) {
    if (slot.thread_.joinable()) {
        if (slot.hasHandle()) {
            return false; // a worker still lives in this slot
        }
        slot.thread_.join(); // ended already; only its thread object is left
    }
    {
        std::lock_guard lock(slot.wakeMutex_);
        slot.stop_.store(false);
        slot.running_.store(0);
        // The handle goes in before the thread exists, so a worker that ends at
        // once cannot have its "none" overwritten by the starter.
        slot.handle_.store(g_nextHandle.fetch_add(1));
    }
    try {
        slot.thread_ = std::thread([&slot, body = std::move(body)] {
            body(slot);
            slot.markEnded();
        });
    } catch (const std::system_error&) {
        slot.reset();
        return false;
    }
    std::unique_lock lock(slot.wakeMutex_);
    slot.wake_.wait_for(lock, handshake,
                        [&slot] { return slot.running_.load() == 1 || !slot.hasHandle(); });
    return slot.hasHandle() && slot.running_.load() == 1;
}

void stopWorker(WorkerSlot& slot) {
    slot.requestStop();
    if (slot.thread_.joinable() && slot.thread_.get_id() != std::this_thread::get_id()) {
        slot.thread_.join();
    }
    slot.reset();
}

} // namespace kv840
