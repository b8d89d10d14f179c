/*
 * Polls the devices of one link on a thread of its own: it opens the line, then each round applies
 * the devices added or removed by other threads, runs queued register writes, and for each device
 * runs one polling pass or, while it is not polled, asks for its identity on a doubling back-off.
 * Other threads reach the poller thread only through the mutex-guarded queues and counters
 * snapshot, and wake it through the condition variable.
 */
#include "link_poller.h"

#include "device_map.h"
#include "device_session.h"
#include "lum_io.h"
#include "worker_slot.h"

#include <algorithm>
#include <array>

namespace kv840::service {

// The first wait is at least 1 ms and the limit never below it, so next() always returns a
// positive wait.
Backoff::Backoff(uint32_t firstMs, uint32_t limitMs)
    : m_firstMs(std::max<uint32_t>(firstMs, 1)), m_limitMs(std::max(limitMs, m_firstMs)),
      m_nextMs(m_firstMs) {}

// Returns the current wait, then doubles it up to the limit: first 500 and limit 3000 give 500,
// 1000, 2000, 3000, 3000.
uint32_t Backoff::next() {
    const uint32_t wait = m_nextMs;
    // Doubled in 64 bits: a limit near the top of the range must not wrap.
    m_nextMs = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_nextMs} * 2, m_limitMs));
    return wait;
}

void Backoff::reset() {
    m_nextMs = m_firstMs;
}

// Turns the link's configuration into lum_io's open options; `exactSpeed`, when given, says
// whether the line will run at the configured speed.
LinkOptions linkOptionsOf(const LinkConfig& link, bool* exactSpeed) {
    LinkOptions options;
    options.timeoutMs = link.timeoutMs;
    options.modbusMode = 0;
    switch (link.type) {
    case LinkType::Tcp:
    case LinkType::Udp:
        options.portName =
            link.type == LinkType::Tcp ? QStringLiteral("TCP/IP") : QStringLiteral("UDP/IP");
        options.address = QString::fromStdString(link.host);
        options.port = link.port;
        if (exactSpeed != nullptr) {
            *exactSpeed = true;
        }
        return options;
    case LinkType::Serial:
        break;
    }
    options.portName = QString::fromStdString(link.path);
    // COM_Setup's indexes: speed 7 is 19200 and any other 9600; data bits
    // 0..3 are 5..8; parity none, odd, even; stop bits 0 is one, 2 is two.
    options.speed = link.speed == 19200 ? 7 : 2;
    options.bits = link.dataBits - 5;
    options.parity = link.parity == Parity::Odd ? 1 : link.parity == Parity::Even ? 2 : 0;
    options.stopBits = link.stopBits == 2 ? 2 : 0;
    // A network link always counts as exact; a serial one only at 9600 or 19200, so 38400 bit/s
    // with 8 data bits, even parity and one stop bit gives speed 2, bits 3, parity 2, stop bits 0
    // and exactSpeed false.
    if (exactSpeed != nullptr) {
        *exactSpeed = link.speed == 9600 || link.speed == 19200;
    }
    return options;
}

// The sessions' reader: lum_io through the link, and the one place that sees
// every answer of a pass as it comes. A pass is cut (the cut slot asks the
// session to stop before its next read) when its first request goes
// unanswered or two in a row do: that is a device falling silent, and each
// further request would cost the bus a time-out and a wait for quiet. A single
// failure after an answer runs on: it is the occasional lost frame, whose
// retries the poller spreads over its passes. A stop of the poller cuts every
// pass.
class LinkPoller::CuttingReader final : public ModbusReader {
public:
    CuttingReader(LumIoLink& link, const std::atomic<bool>& stop) : m_link(link), m_stop(stop) {}

    // Clears the answer history so that each pass is judged alone, and cuts at once when the
    // poller is already stopping.
    void beginPass(WorkerSlot* cut) {
        m_cut = cut;
        m_answered = false;
        m_lastFailed = false;
        if (m_stop.load()) {
            m_cut->requestStop();
        }
    }
    void endPass() { m_cut = nullptr; }

    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override {
        const int result = m_link.read03(address, firstRegister, count, buffer, bufferSize);
        const bool failed = result <= 0;
        // Trace: answer, failure, answer runs on; answer, failure, failure cuts at the second
        // failure; a failed first read cuts at once. A result of zero or less counts as a failure.
        if (m_cut != nullptr && ((failed && (!m_answered || m_lastFailed)) || m_stop.load())) {
            m_cut->requestStop();
        }
        m_answered = m_answered || !failed;
        m_lastFailed = failed;
        return result;
    }
    int resync() override { return m_link.resync(); }
    uint32_t resyncCount() override { return m_link.resyncCount(); }

private:
    LumIoLink& m_link;
    const std::atomic<bool>& m_stop;
    WorkerSlot* m_cut = nullptr;
    bool m_answered = false;
    bool m_lastFailed = false;
};

// The poller thread's own record of one device; only that thread touches it, and other threads see
// its counters through the copy kept in m_counters.
struct LinkPoller::Device {
    Device(const DeviceConfig& device, const LinkConfig& link)
        : config(device),
          backoff(kFirstBackoffMs, static_cast<uint32_t>(link.backoffMaxSeconds) * 1000u) {
        settings.setDefaults();
        settings.modbus_adr = device.address;
        settings.modbus_timeout = link.timeoutMs;
        settings.modbus_responce = link.repeats;
        settings.modbus_lost_connect = link.lostLinkSeconds;
    }

    DeviceConfig config;
    CAppSettings settings; // what the session's event rules read
    std::unique_ptr<DeviceSession> session;
    DeviceStatus status = DeviceStatus::Unidentified;
    Backoff backoff;
    uint32_t dueTick = 0;        // the next identity request, while not polling
    uint32_t lastRepeatTick = 0; // the last lost sample or "unidentified" handed on
    bool polledBefore = false;   // the session has run: its latest sample says something
    bool silenceReported = false;
    DeviceCounters counters;
};

LinkPoller::LinkPoller(LinkConfig link, const TextSource& texts, PollerObserver& observer,
                       Clock& clock)
    : m_link(std::move(link)), m_texts(texts), m_observer(observer), m_clock(clock),
      m_reader(std::make_unique<CuttingReader>(m_lumIo, m_stop)) {}

LinkPoller::~LinkPoller() {
    stop();
}

// Refuses while the thread runs and after stop(), which leaves the stop flag set, so a poller runs
// at most once.
bool LinkPoller::start() {
    if (m_thread.joinable() || m_stop.load()) {
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

// The flag is set under the mutex so that idle()'s wait cannot check its condition between the
// store and the notify and then sleep through it.
void LinkPoller::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    // Closing the link ends a request that waits for a silent device now,
    // rather than after its time-out and the wait for quiet.
    m_lumIo.abort();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Writes still queued after the thread has ended fail with LUM_ERR_CLOSED, their callbacks run
    // on the caller's thread; a second stop() finds nothing left to do.
    std::deque<PendingWrite> writes;
    {
        const std::lock_guard lock(m_mutex);
        writes.swap(m_writes);
    }
    for (PendingWrite& write : writes) {
        write.done(LUM_ERR_CLOSED);
    }
}

// The device joins on the poller thread's next round, but its name is known at once, so writes for
// it are accepted before then; a name already polled is replaced.
void LinkPoller::addDevice(const DeviceConfig& device) {
    {
        const std::lock_guard lock(m_mutex);
        m_added.push_back(device);
        if (std::find(m_known.begin(), m_known.end(), device.name) == m_known.end()) {
            m_known.push_back(device.name);
        }
    }
    m_wake.notify_all();
}

// Writes already queued for the device fail with LUM_ERR_CLOSED once the poller thread applies the
// removal, since runWrites then finds no device of that name.
void LinkPoller::removeDevice(const std::string& name) {
    {
        const std::lock_guard lock(m_mutex);
        m_removed.push_back(name);
        m_known.erase(std::remove(m_known.begin(), m_known.end(), name), m_known.end());
        // An addition not yet applied goes with it.
        m_added.erase(std::remove_if(m_added.begin(), m_added.end(),
                                     [&](const DeviceConfig& d) { return d.name == name; }),
                      m_added.end());
    }
    m_wake.notify_all();
}

// False for a name not added or already removed. While stopping, `done` gets LUM_ERR_CLOSED at
// once on the caller's thread; otherwise it runs later, from the poller thread or from stop().
bool LinkPoller::queueWrite(const std::string& device, uint16_t reg, int value, WriteDone done) {
    {
        const std::lock_guard lock(m_mutex);
        if (std::find(m_known.begin(), m_known.end(), device) == m_known.end()) {
            return false;
        }
        if (!m_stop.load()) {
            m_writes.push_back(PendingWrite{device, reg, value, std::move(done)});
            done = nullptr;
        }
    }
    if (done) {
        done(LUM_ERR_CLOSED);
        return true;
    }
    m_wake.notify_all();
    return true;
}

std::optional<DeviceCounters> LinkPoller::counters(const std::string& device) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_counters.find(device);
    if (it == m_counters.end()) {
        return std::nullopt;
    }
    return it->second;
}

void LinkPoller::report(const std::string& text) {
    m_observer.pollerReport("link " + m_link.name + ": " + text);
}

// Sleeps up to `ms`, waking early when stop, a device change or a write arrives; the predicate
// means a notify sent before the wait still ends it.
void LinkPoller::idle(uint32_t ms) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return m_stop.load() || !m_added.empty() || !m_removed.empty() || !m_writes.empty();
    });
}

// Returns false only when the poller stops first; only the first failure of a retry run is
// reported, and success after a failure is reported too.
bool LinkPoller::openLink() {
    bool exactSpeed = true;
    const LinkOptions options = linkOptionsOf(m_link, &exactSpeed);
    if (!exactSpeed) {
        report("the line runs at 9600 bit/s: lum_io sets 9600 or 19200 only, not " +
               std::to_string(m_link.speed));
    }
    bool reported = false;
    while (!stopping()) {
        const LinkOpenResult opened = m_lumIo.open(options);
        if (opened.ok()) {
            if (reported) {
                report("open again");
            }
            return true;
        }
        m_lumIo.close();
        if (!reported && !stopping()) {
            report(std::string("cannot be opened (") +
                   (opened.error == LinkOpenError::Setup
                        ? "line settings refused"
                        : "lum_io " + std::to_string(opened.code)) +
                   "); trying again every second");
            reported = true;
        }
        idle(kReopenMs);
    }
    return false;
}

void LinkPoller::run() {
    if (!openLink()) {
        return;
    }
    while (!stopping()) {
        applyChanges();
        runWrites();
        bool used = false;
        for (const auto& device : m_devices) {
            if (stopping()) {
                break;
            }
            used = serve(*device) || used;
            // Writes run again between devices, so a write waits at most for one device's turn,
            // not for the whole round.
            runWrites();
        }
        // The idle time is the lost-sample repeat period, shortened to the nearest identity
        // request of a device not polling; the signed difference survives the tick's wrap: due
        // tick 5 at tick 4294967290 is 11 ms away.
        uint32_t wait = kLostRepeatMs;
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& device : m_devices) {
                m_counters[device->config.name] = device->counters;
                if (device->status != DeviceStatus::Polling) {
                    const uint32_t now = m_clock.tickMs();
                    const auto left = static_cast<int32_t>(device->dueTick - now);
                    wait = std::min<uint32_t>(wait, left > 0 ? static_cast<uint32_t>(left) : 0);
                }
            }
        }
        // A round where any device polled or probed starts the next at once; only a round with no
        // bus work sleeps.
        if (!used && wait > 0) {
            idle(wait);
        }
    }
    m_lumIo.close();
}

void LinkPoller::applyChanges() {
    std::vector<DeviceConfig> added;
    std::vector<std::string> removed;
    {
        const std::lock_guard lock(m_mutex);
        added.swap(m_added);
        removed.swap(m_removed);
        for (const std::string& name : removed) {
            m_counters.erase(name);
        }
    }
    for (const std::string& name : removed) {
        const auto gone = std::remove_if(m_devices.begin(), m_devices.end(),
                                         [&](const auto& d) { return d->config.name == name; });
        if (gone != m_devices.end()) {
            report("device " + name + " removed");
        }
        m_devices.erase(gone, m_devices.end());
    }
    for (const DeviceConfig& config : added) {
        m_devices.erase(
            std::remove_if(m_devices.begin(), m_devices.end(),
                           [&](const auto& d) { return d->config.name == config.name; }),
            m_devices.end());
        auto device = std::make_unique<Device>(config, m_link);
        Device& d = *device;
        // The session reads through the cutting reader, so its passes can be cut; its samples go
        // to the observer under the device's name.
        d.session = std::make_unique<DeviceSession>(static_cast<uint32_t>(config.address),
                                                    *m_reader, d.settings, m_texts, m_clock);
        d.session->setSampleHandler([this, name = config.name](const LiveSample& sample) {
            m_observer.deviceSample(name, sample);
        });
        // Due now, so the first round asks for the identity; the repeat tick is set one period
        // back so that round also hands on "unidentified" at once.
        d.dueTick = m_clock.tickMs();
        d.lastRepeatTick = d.dueTick - kLostRepeatMs;
        d.counters.waitMs = d.backoff.current();
        m_devices.push_back(std::move(device));
    }
}

// The queue is swapped out under the mutex so the bus writes run without it. Results:
// LUM_ERR_CLOSED when stopping or the device is gone, LUM_ERR_TIMEOUT without a bus request when
// it is not polling, else the write's own.
void LinkPoller::runWrites() {
    std::deque<PendingWrite> writes;
    {
        const std::lock_guard lock(m_mutex);
        writes.swap(m_writes);
    }
    for (PendingWrite& write : writes) {
        const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                     [&](const auto& d) { return d->config.name == write.device; });
        int result = LUM_ERR_CLOSED; // removed since it was queued
        if (stopping()) {
            result = LUM_ERR_CLOSED;
        } else if (it != m_devices.end() && (*it)->status != DeviceStatus::Polling) {
            result = LUM_ERR_TIMEOUT;
        } else if (it != m_devices.end()) {
            result = m_lumIo.write06(static_cast<uint32_t>((*it)->config.address), write.reg,
                                     write.value);
        }
        write.done(result);
    }
}

void LinkPoller::setStatus(Device& device, DeviceStatus status) {
    device.status = status;
    device.counters.status = status;
}

// True when the bus was used: a polling device always runs a pass; any other device hands on its
// repeat once per period and, once due, is asked for its identity.
bool LinkPoller::serve(Device& device) {
    if (device.status == DeviceStatus::Polling) {
        return runPass(device);
    }
    const uint32_t now = m_clock.tickMs();
    if (now - device.lastRepeatTick >= kLostRepeatMs) {
        device.lastRepeatTick = now;
        repeatLost(device);
    }
    if (static_cast<int32_t>(device.dueTick - now) > 0) {
        return false;
    }
    return identify(device);
}

void LinkPoller::repeatLost(Device& device) {
    if (!device.polledBefore) {
        m_observer.deviceUnidentified(device.config.name);
        return;
    }
    // The session judged the link lost and has nothing newer: the same
    // sample, as of now, keeps the rows and the state going.
    LiveSample sample = device.session->latest();
    sample.tickMs = m_clock.tickMs();
    sample.time = m_clock.localNow();
    m_observer.deviceSample(device.config.name, sample);
}

// Reads two registers at the identity address; only a result of 4, taken as two signed 16-bit
// values from bytes 0..3, counts as an answer.
bool LinkPoller::identify(Device& device) {
    const std::string who =
        "device " + device.config.name + " (address " + std::to_string(device.config.address) + ")";
    ++device.counters.probes;
    std::array<uint8_t, 10> buffer{};
    const int result =
        m_lumIo.read03(static_cast<uint32_t>(device.config.address), device::reg::kDeviceId, 2,
                       buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (stopping()) {
        return true;
    }
    if (result == 4) {
        const int32_t id = device::signed16(buffer[0], buffer[1]);
        const int32_t firmware = device::signed16(buffer[2], buffer[3]);
        if (device::isKv840(id, firmware)) {
            DeviceSession& session = *device.session;
            // The same identity as before resumes the running session; a first identification or a
            // changed identity restarts it.
            if (!device.polledBefore || id != session.deviceId() ||
                firmware != session.firmware()) {
                // A new run: the poller checks every pass against this identity.
                session.setIdentity(id, firmware);
                session.start(device.settings.modbus_responce);
                report(who + ": KV-840, firmware " + std::to_string(firmware));
            } else {
                report(who + ": answers again");
            }
            device.polledBefore = true;
            device.silenceReported = false;
            device.counters.deviceId = id;
            device.counters.firmware = firmware;
            device.backoff.reset();
            device.counters.waitMs = device.backoff.current();
            setStatus(device, DeviceStatus::Polling);
            return true;
        }
        // A wrong device is reported once on entering that state, then asked again on the back-off
        // like a silent one.
        if (device.status != DeviceStatus::WrongDevice) {
            report(who + ": another device answers (id " + std::to_string(id) + ", firmware " +
                   std::to_string(firmware) + "), not a KV-840; it is not polled or logged");
            setStatus(device, DeviceStatus::WrongDevice);
        }
    } else if (!device.silenceReported && device.status == DeviceStatus::Unidentified) {
        report(who + ": no answer to the identity request; trying again");
        device.silenceReported = true;
    }
    device.dueTick = m_clock.tickMs() + device.backoff.next();
    device.counters.waitMs = device.backoff.current();
    return true;
}

// A fresh slot per pass is the cut the reader pulls; no sample with the link judged lost moves the
// device to BackedOff, no sample without that keeps it polling next round.
bool LinkPoller::runPass(Device& device) {
    WorkerSlot cut;
    m_reader->beginPass(&cut);
    const std::optional<LiveSample> sample = device.session->runPass(&cut);
    m_reader->endPass();
    if (sample) {
        ++device.counters.passes;
        return true;
    }
    if (stopping()) {
        return true;
    }
    if (device.session->latest().linkLost) {
        report("device " + device.config.name + " (address " +
               std::to_string(device.config.address) +
               "): no answer; tried again at a slower pace");
        setStatus(device, DeviceStatus::BackedOff);
        device.lastRepeatTick = m_clock.tickMs();
        device.dueTick = device.lastRepeatTick + device.backoff.next();
        device.counters.waitMs = device.backoff.current();
    }
    return true;
}

} // namespace kv840::service
