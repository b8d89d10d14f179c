// The program-wide state the connection, the poller, the refresh, the clock
// and the logger share. One instance lives as long as the program. Every value
// is a 32-bit atomic: each has one writer and readers on other threads.
#pragma once

#include "poll_loop.h"
#include "poll_table.h"
#include "worker_slot.h"

#include <atomic>
#include <cstdint>

namespace kv840 {

struct LiveState {
    PollTable pollTable;
    PollStatus pollStatus;
    // Active events of the main device after the poller's latest pass; the
    // window's event list follows it.
    std::atomic<uint32_t> eventMask{0};
    // Found at identification; 0 when not identified.
    std::atomic<int32_t> deviceId{0};
    std::atomic<int32_t> firmware{0};
    // 1 only after every step of connecting succeeded.
    std::atomic<int32_t> connected{0};
    // The link result the display last showed (0 idle, 1 failed, 2 ok).
    std::atomic<int32_t> shownLinkState{0};
    std::atomic<uint32_t> connectionSeconds{0};
    std::atomic<uint32_t> lostLinkSeconds{0};
};

// The worker slots of the program: the poller and the windows beside the
// main window (each open window holds its slot's handle).
struct WorkerSlots {
    WorkerSlot poller;
    WorkerSlot deviceParameters; // window
    WorkerSlot loadManagement;   // window
    WorkerSlot databaseViewer;   // window
};

} // namespace kv840
