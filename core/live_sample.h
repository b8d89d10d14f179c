// What the core hands to whoever consumes the live data: one LiveSample per
// poll pass of a device session, and the sink interface its consumers
// implement (the database logger now; a network publisher or a headless
// service may follow).
//
// A sample is a value: it holds everything a consumer needs about the pass
// (values, the events the core detected from them, the device's identity, the
// link state, the time), so a consumer never reads the shared live state and
// never sees a table half way between two passes.
#pragma once

#include "clock.h"
#include "poll_table.h"

#include <cstdint>

namespace kv840 {

struct LiveSample {
    // Which device session made it: the Modbus address on the link.
    uint32_t deviceAddress = 0;
    // What registers 0 and 1 held at identification; 0 when not identified.
    int32_t deviceId = 0;
    int32_t firmware = 0;
    // The poll table after the pass: every value read so far in this run,
    // zeros while the link counts as lost.
    PollValues values{};
    // Active events after the pass (event:: bits of event_list.h).
    uint32_t eventMask = 0;
    // The poller's link result after the pass (LinkResult of poll_loop.h).
    int32_t linkResult = 0;
    // The link has failed for at least "modbus_lost_connect" seconds: the
    // values are zeros and the mask carries event::kNoCommunication.
    bool linkLost = false;
    // Every entry of the table has been read once in this run: the values are
    // the device's, not a fresh table's zeros.
    bool tableRead = false;
    // 1 for the first pass of a run, counting up.
    uint64_t pass = 0;
    // When the pass ended: the clock's tick count and local time.
    uint32_t tickMs = 0;
    LocalDateTime time;
};

// A consumer of live samples, registered with the connection. Started when a
// connection with polling is up (before its first sample), fed every sample of
// every device session on the link, stopped when the connection goes (after
// its last sample). A sink may be started and stopped any number of times.
class LiveSampleSink {
public:
    virtual ~LiveSampleSink() = default;
    // On the thread that connects. False when the sink cannot run: the connect
    // fails, as any other worker that does not start fails it.
    virtual bool startSink() = 0;
    // On the poller's thread, once per pass. Must return promptly and never
    // wait for the user-interface thread: it holds up the next pass.
    virtual void consumeSample(const LiveSample& sample) = 0;
    // On the thread that disconnects; no sample comes after it. Waits until the
    // sink has finished with the session (its last row written, say).
    virtual void stopSink() = 0;
};

} // namespace kv840
