// One device on the bus, as the connection polls it: its Modbus address, its
// identity, its poll table and poller state, the events the core detects from
// what it reads, and the latest sample. Several sessions may share one link
// (one bus, one session per address); the connection's poller runs a pass of
// each in turn, and every pass yields one LiveSample for the sinks.
//
// Events are detected here, on the poller's cadence, whatever any window is
// doing: the channel faults and setpoint rule as the display shows them, and
// "no communication" once the link has failed for "modbus_lost_connect"
// seconds (on the session's clock, from the first failed read), found at the
// end of the pass in which that time is reached. While the link counts as lost the table's values
// are zeroed, so a consumer never takes old values for new ones. No events are raised before the
// table has been read through once (half-read values would raise false ones) unless the link is
// lost first.
#pragma once

#include "app_settings.h"
#include "clock.h"
#include "live_sample.h"
#include "modbus_reader.h"
#include "poll_loop.h"
#include "poll_table.h"
#include "text_source.h"
#include "worker_slot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kv840 {

class DeviceSession {
public:
    // A session on the table and poller state of `table` and `status`, which
    // must outlive it (the program's main device keeps them in LiveState, where
    // the windows read them). `settings` gives "modbus_lost_connect" and the
    // texts the detection's step needs.
    DeviceSession(uint32_t address, ModbusReader& link, PollTable& table, PollStatus& status,
                  const CAppSettings& settings, const TextSource& texts, Clock& clock);
    // A session that keeps its own table and poller state (a further device on the bus).
    DeviceSession(uint32_t address, ModbusReader& link, const CAppSettings& settings,
                  const TextSource& texts, Clock& clock);
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession();

    uint32_t address() const { return m_address; }
    // While not polling only (the main device follows "modbus_adr" at every connect).
    void setAddress(uint32_t address) { m_address = address; }
    // Identity as found at connect (see ConnectionManager::IdentifyDevice).
    void setIdentity(int32_t deviceId, int32_t firmware);
    int32_t deviceId() const { return m_deviceId; }
    int32_t firmware() const { return m_firmware; }

    // Where the samples go as they are made (poller thread). Set before start.
    using SampleHandler = std::function<void(const LiveSample&)>;
    void setSampleHandler(SampleHandler handler) { m_handler = std::move(handler); }

    // A new run: the poller from its first pass, no events, no sample.
    void start(int32_t retries);
    // One pass of the poller and the sample it yields, also handed to the
    // handler; none when `slot` asked for a stop before the pass was through.
    // A silent device can hold a pass for many seconds, so the link is also
    // judged after every failed read: when it is found lost there, a sample
    // saying so (zeros, "no communication") is made and handed on at once,
    // numbered as a pass of its own. Poller thread only.
    std::optional<LiveSample> runPass(const WorkerSlot* slot = nullptr);

    // The latest sample (a default one before the first pass). Any thread.
    LiveSample latest() const;
    uint32_t eventMask() const;

    PollTable& table() { return *m_table; }
    PollStatus& status() { return *m_status; }

private:
    uint32_t detectEvents(bool& linkLost);
    LiveSample makeSample(bool linkLost);
    void onFailedRead();

    struct OwnState {
        PollTable table;
        PollStatus status;
    };

    uint32_t m_address;
    std::unique_ptr<OwnState> m_own;
    PollTable* m_table;
    PollStatus* m_status;
    const CAppSettings& m_settings;
    const TextSource& m_texts;
    Clock& m_clock;
    PollLoop m_loop;
    int32_t m_deviceId = 0;
    int32_t m_firmware = 0;
    int32_t m_retries = 3;
    uint64_t m_pass = 0;
    mutable std::mutex m_latestMutex;
    LiveSample m_latest; // guarded by m_latestMutex
    uint32_t m_mask = 0; // poller thread; copied into every sample
    bool m_lost = false; // poller thread: the latest sample said the link is lost
    SampleHandler m_handler;
};

} // namespace kv840
