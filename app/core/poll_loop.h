// The live data poller: reads the poll table's registers over and over in
// priority passes, counts failures against the retry setting, keeps the link
// result and measures the read rate.
//
// Pass masks run 7, 7, 7, then 4, 6, 7 repeating: every-pass entries are read
// on each pass, two-of-three entries on two passes of three, one-of-three
// entries on one pass of three, and everything on the first three passes.
// A failed read is not repeated at once: the retries are spent across passes,
// so an entry's value survives `retries` consecutive failures and becomes 0 on
// the next one.
#pragma once

#include "clock.h"
#include "modbus_reader.h"
#include "poll_table.h"
#include "worker_slot.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kv840 {

// Link result values as the poller and the refresh see them.
enum LinkResult : int32_t {
    kLinkIdle = 0,   // not polling
    kLinkFailed = 1, // before the first read and after a failed read
    kLinkOk = 2,     // after a successful read
};

// Poller state shared with the rest of the program, each a 32-bit atomic.
struct PollStatus {
    std::atomic<int32_t> linkResult{kLinkIdle};
    std::atomic<float> pollRate{0.0f}; // registers per second
    // 1 once every entry of the table has been read successfully since the run
    // started: from then on the table holds the device's values, not the zeros
    // of a fresh table. 0 while idle.
    std::atomic<int32_t> tableRead{0};
};

struct PollConfig {
    uint32_t deviceAddress = 1; // "modbus_adr"
    int32_t retries = 3;        // "modbus_responce"
};

class PollLoop {
public:
    PollLoop(PollTable& table, PollStatus& status, ModbusReader& reader, Clock& clock);

    // Starts a new run: rate window from now, mask 7, pass 0, link result 1.
    void reset(const PollConfig& config);
    // One pass over the table with the current mask, then advances the mask.
    // Stops between two reads, without advancing, when `slot` asks for a stop;
    // returns false then.
    bool runPass(const WorkerSlot* slot = nullptr);
    // Thread body: reset, then passes until the slot asks for a stop. Raises
    // the slot's running flag at the start of every pass.
    void run(WorkerSlot& slot, const PollConfig& config);

    int32_t mask() const { return m_mask; }

    static constexpr uint32_t kRateWindowMs = 1000;
    static constexpr uint32_t kReadBufferSize = 10;
    static constexpr uint32_t kFailurePauseMs = 1;

private:
    void updateRate();
    // True when the read succeeded.
    bool readEntry(PollEntry& entry);

    PollTable& m_table;
    PollStatus& m_status;
    ModbusReader& m_reader;
    Clock& m_clock;
    PollConfig m_config;
    uint32_t m_start = 0;
    uint32_t m_registers = 0;
    int32_t m_mask = 7;
    int m_pass = 0;
    // Bit n set: entry n has not been read successfully in this run yet.
    uint32_t m_unread = 0;
    // One byte more than requested from the library, reused for every read.
    std::array<uint8_t, kReadBufferSize + 1> m_buffer{};
};

} // namespace kv840
