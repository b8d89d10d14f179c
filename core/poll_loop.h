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
//
// RTU answers carry no transaction number, and an answer held back long
// enough by the device or a converter is taken for a later request's, with
// every answer after it one behind. So each pass ends with a read of the
// device id and firmware (registers 0 and 1), whose values are known, and the
// values read in the pass reach the table only when that check fits and the
// link did not resynchronise between their read and the check. A check that
// does not fit discards the pass and makes the link resynchronise: nothing of
// a shifted pass is shown or logged.
#pragma once

#include "clock.h"
#include "modbus_reader.h"
#include "poll_table.h"
#include "worker_slot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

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
    // Passes discarded because their check found answers out of step.
    std::atomic<uint32_t> outOfStep{0};
};

struct PollConfig {
    uint32_t deviceAddress = 1; // "modbus_adr"
    int32_t retries = 3;        // "modbus_responce"
    // What registers 0 and 1 hold, as identified at connect; 0 = not known,
    // and the check at the end of a pass looks at the answer's length only.
    int32_t deviceId = 0;
    int32_t firmware = 0;
};

class PollLoop {
public:
    PollLoop(PollTable& table, PollStatus& status, ModbusReader& reader, Clock& clock);

    // Starts a new run: rate window from now, mask 7, pass 0, link result 1.
    void reset(const PollConfig& config);
    // One pass over the table with the current mask and the check that ends
    // it, then advances the mask. Stops between two reads, without advancing
    // and without storing the pass's values, when `slot` asks for a stop;
    // returns false then.
    bool runPass(const WorkerSlot* slot = nullptr);
    // Thread body: reset, then passes until the slot asks for a stop. Raises
    // the slot's running flag at the start of every pass.
    void run(WorkerSlot& slot, const PollConfig& config);

    int32_t mask() const { return m_mask; }
    // Told after every failed read, on the poller's thread, before the pass goes on.
    void setFailureHook(std::function<void()> hook) { m_failureHook = std::move(hook); }
    // The clock's tick at the first failed read since the link last worked
    // (a pass that ended with a fitting check); none while it works.
    std::optional<uint32_t> failingSince() const { return m_failingSince; }

    static constexpr uint32_t kRateWindowMs = 1000;
    static constexpr uint32_t kReadBufferSize = 10;
    static constexpr uint32_t kFailurePauseMs = 1;
    // The registers the check at the end of a pass reads: device id, firmware.
    static constexpr uint32_t kCheckRegister = 0;
    static constexpr uint32_t kCheckCount = 2;

private:
    // A value read in the current pass, waiting for the pass's check.
    struct Pending {
        bool read = false;
        int32_t value = 0;
        uint32_t resyncsBefore = 0; // the link's resync count before the read
    };

    void updateRate();
    void readEntry(std::size_t index);
    void failEntry(PollEntry& entry);
    void noteFailure();
    // Reads the check registers and stores or discards the pass's values.
    void endPass();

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
    std::array<Pending, poll::kEntryCount> m_pending{};
    // An answer of the wrong length came in this pass: out of step whatever
    // the check says.
    bool m_lengthMismatch = false;
    std::optional<uint32_t> m_failingSince;
    std::function<void()> m_failureHook;
    // One byte more than requested from the library, reused for every read.
    std::array<uint8_t, kReadBufferSize + 1> m_buffer{};
};

} // namespace kv840
