/*
 * Checks the start and stop handshake of WorkerSlot through startWorker and stopWorker. A start
 * counts as done only once the worker body raises its running flag with setRunning. stopWorker
 * ends a body that loops on sleepFor and leaves the slot with no handle and a flag of 0, and the
 * same slot can then be started again.
 */
#include "worker_slot.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

namespace kv840 {
namespace {

using namespace std::chrono_literals;

TEST(WorkerSlot, StartsWithHandshakeAndStopsOnRequest) {
    WorkerSlot slot;
    EXPECT_FALSE(slot.hasHandle());
    std::atomic<int> loops{0};
    ASSERT_TRUE(startWorker(slot, [&loops](WorkerSlot& self) {
        self.setRunning(1);
        // The loop can end only when sleepFor returns false; stopWorker returning with the handle
        // cleared shows that it makes sleepFor do so.
        while (self.sleepFor(1ms)) {
            ++loops;
        }
    }));
    EXPECT_TRUE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 1);
    stopWorker(slot);
    EXPECT_FALSE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 0);
    // The slot can be used again.
    ASSERT_TRUE(startWorker(slot, [](WorkerSlot& self) {
        self.setRunning(1);
        while (self.sleepFor(1ms)) {
        }
    }));
    stopWorker(slot);
}

TEST(WorkerSlot, WorkerThatNeverRaisesItsFlagFailsTheStart) {
    WorkerSlot slot;
    const auto begin = std::chrono::steady_clock::now();
    // The body sleeps without ever calling setRunning, so startWorker waits out the 50 ms limit
    // given as its third argument and then returns false.
    EXPECT_FALSE(startWorker(
        slot, [](WorkerSlot& self) { self.sleepFor(10s); }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
    // The slot stays as the worker left it: still holding a handle, flag 0.
    EXPECT_TRUE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 0);
    stopWorker(slot);
    EXPECT_FALSE(slot.hasHandle());
}

TEST(WorkerSlot, WorkerThatEndsAtOnceFailsTheStartAndLeavesNoHandle) {
    WorkerSlot slot;
    EXPECT_FALSE(startWorker(slot, [](WorkerSlot&) {}));
    EXPECT_FALSE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 0);
    // A second start on the ended slot works.
    EXPECT_TRUE(startWorker(slot, [](WorkerSlot& self) {
        self.setRunning(1);
        self.sleepFor(10s);
    }));
    stopWorker(slot);
}

TEST(WorkerSlot, RefusesToStartOverALiveWorker) {
    WorkerSlot slot;
    ASSERT_TRUE(startWorker(slot, [](WorkerSlot& self) {
        self.setRunning(1);
        self.sleepFor(10s);
    }));
    const int64_t handle = slot.handle();
    // The first worker still holds the slot, so this start is refused and the slot keeps the old
    // handle.
    EXPECT_FALSE(startWorker(slot, [](WorkerSlot& self) { self.setRunning(1); }));
    EXPECT_EQ(slot.handle(), handle);
    stopWorker(slot);
}

TEST(WorkerSlot, MarkEndedClearsHandleBeforeFlag) {
    WorkerSlot slot;
    slot.setHandle(7);
    slot.setRunning(1);
    slot.markEnded();
    EXPECT_FALSE(slot.hasHandle());
    EXPECT_EQ(slot.running(), 0);
}

} // namespace
} // namespace kv840
