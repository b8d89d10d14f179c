// One link of the plant and the devices on it, polled by a thread of its own.
//
// The thread owns the link (a lum_io link context of its own, so that the
// links of a plant run side by side) and serves its devices in turn: each one
// is identified (registers 0 and 1 must name a KV-840) before it is polled,
// then gets one DeviceSession pass per round. The link is one line: a request
// to a device that does not answer holds up every other device for its
// time-out and, after it, for the link's wait for quiet (2.5 time-outs). So a
// pass that meets no answer before anything of it answered is cut after that
// first request, and once the session has judged the link to the device lost,
// the device is only probed, with one short request (its identity), at a
// growing interval (Backoff), until it answers and is polled again. Its
// session keeps saying "lost" meanwhile: its latest sample (values zeroed,
// "no communication") is handed on again every second, so that its log rows
// and published state go on as for any lost link.
//
// Devices may be added and removed while the thread runs (applied between
// passes); writes queued for a device run on the thread between passes.
#pragma once

#include "clock.h"
#include "device_link.h"
#include "live_sample.h"
#include "service_config.h"
#include "text_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv840::service {

// The waits between tries at a silent device: from `first`, doubled per try
// that finds no answer, up to `limit`.
class Backoff {
public:
    Backoff(uint32_t firstMs, uint32_t limitMs);
    // The wait before the next try; each call doubles the next one.
    uint32_t next();
    // An answer came: the next silence starts from `first` again.
    void reset();
    uint32_t current() const { return m_nextMs; }

private:
    uint32_t m_firstMs;
    uint32_t m_limitMs;
    uint32_t m_nextMs;
};

// What a LinkPoller reports, on its thread. Calls must return promptly: they
// hold up the link.
class PollerObserver {
public:
    virtual ~PollerObserver() = default;
    // Every sample of a device that was identified (lost-link samples too).
    virtual void deviceSample(const std::string& device, const LiveSample& sample) = 0;
    // A device that has not been identified as a KV-840 (no answer yet, or
    // another device at its address): nothing of it is logged.
    virtual void deviceUnidentified(const std::string& device) = 0;
    // One line for the operator: identified, another device, lost, back, link faults.
    virtual void pollerReport(const std::string& text) = 0;
};

enum class DeviceStatus {
    Unidentified, // no answer to the identity request yet; tried at the back-off pace
    WrongDevice,  // something else answers at the address; tried again at the back-off pace
    Polling,      // identified, a pass every round
    BackedOff,    // identified, then lost: probed at the back-off pace
};

struct DeviceCounters {
    DeviceStatus status = DeviceStatus::Unidentified;
    uint64_t passes = 0;  // DeviceSession passes run to their end
    uint64_t probes = 0;  // identity requests while unidentified, wrong or backed off
    uint32_t waitMs = 0;  // the back-off's next wait
    int32_t deviceId = 0; // as identified; 0 before
    int32_t firmware = 0;
};

// A serial line's settings as lum_io's COM_Setup indexes take them. lum_io
// runs a line at 9600 or 19200 bit/s only; `exactSpeed` is false when the
// configured speed is neither (the line then runs at 9600).
LinkOptions linkOptionsOf(const LinkConfig& link, bool* exactSpeed = nullptr);

class LinkPoller {
public:
    // The first wait after a device falls silent; the limit is the link's backoff_max_s.
    static constexpr uint32_t kFirstBackoffMs = 1000;
    // While the link will not open (a converter away, an adapter unplugged).
    static constexpr uint32_t kReopenMs = 1000;
    // How often a lost device's latest sample is handed on again.
    static constexpr uint32_t kLostRepeatMs = 1000;

    // `texts` and `observer` outlive the poller. The clock serves the
    // sessions' lost-link judgement and the back-off; it must be a real one
    // (the thread waits on it).
    LinkPoller(LinkConfig link, const TextSource& texts, PollerObserver& observer,
               Clock& clock = SystemClock::instance());
    ~LinkPoller(); // stop()
    LinkPoller(const LinkPoller&) = delete;
    LinkPoller& operator=(const LinkPoller&) = delete;

    // Starts the thread. False when lum_io cannot give the link a context.
    bool start();
    // Ends the thread: a request on the wire is cut (the link is closed under
    // it), no pass is finished half; the devices' last samples stay as they
    // were. The poller cannot be started again.
    void stop();

    // Any thread; applied between two passes. A device of the same name is replaced.
    void addDevice(const DeviceConfig& device);
    void removeDevice(const std::string& name);

    // The result of a write: MODBUS_Write06's (1 done, a negative lum_io code).
    using WriteDone = std::function<void(int result)>;
    // Queues a write of `value` to register `reg` of `device`, made on the
    // poller's thread between two passes; `done` is called there with the
    // result. A device that is not being polled (not identified, or lost) is
    // not written to: -102 (no answer) without a request. A poller that stops
    // first calls `done` with -106. False, and no call, for an unknown device.
    bool queueWrite(const std::string& device, uint16_t reg, int value, WriteDone done);

    const LinkConfig& config() const { return m_link; }
    // Of the devices the thread serves now (additions not yet applied are not).
    std::optional<DeviceCounters> counters(const std::string& device) const;

private:
    struct Device;
    struct PendingWrite {
        std::string device;
        uint16_t reg = 0;
        int value = 0;
        WriteDone done;
    };
    class CuttingReader;

    void run();
    bool openLink();
    void applyChanges();
    void runWrites();
    // One turn of `device`; true when it used the link.
    bool serve(Device& device);
    bool identify(Device& device);
    bool runPass(Device& device);
    void repeatLost(Device& device);
    void setStatus(Device& device, DeviceStatus status);
    void report(const std::string& text);
    // Waits up to `ms` or until something is queued or a stop is asked.
    void idle(uint32_t ms);
    bool stopping() const { return m_stop.load(); }

    LinkConfig m_link;
    const TextSource& m_texts;
    PollerObserver& m_observer;
    Clock& m_clock;
    LumIoLink m_lumIo{LumIoLink::Context::Own};
    std::unique_ptr<CuttingReader> m_reader;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // The queue between other threads and the poller's.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<DeviceConfig> m_added;                // under m_mutex
    std::vector<std::string> m_removed;               // under m_mutex
    std::deque<PendingWrite> m_writes;                // under m_mutex
    std::map<std::string, DeviceCounters> m_counters; // under m_mutex: a copy for readers
    std::vector<std::string> m_known;                 // under m_mutex: names served or about to be

    std::vector<std::unique_ptr<Device>> m_devices; // the poller's thread only
};

} // namespace kv840::service
