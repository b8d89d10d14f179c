/*
 * Runs one device's passes through its PollLoop and turns each one into a LiveSample: detectEvents
 * judges the channels and the link with RefreshChannels, and makeSample snapshots the table,
 * numbers the sample, stores it under the mutex and hands it on. A failed read also reaches
 * onFailedRead through the loop's hook. Everything runs on the poller thread except latest() and
 * eventMask().
 */
#include "device_session.h"

#include "channel_refresh.h"

#include <limits>

namespace kv840 {

DeviceSession::DeviceSession(uint32_t address, ModbusReader& link, PollTable& table,
                             PollStatus& status, const CAppSettings& settings,
                             const TextSource& texts, Clock& clock)
    : m_address(address), m_table(&table), m_status(&status), m_settings(settings), m_texts(texts),
      m_clock(clock), m_loop(table, status, link, clock) {
    m_loop.setFailureHook([this] { onFailedRead(); });
}

// m_own is declared before m_table, m_status and m_loop, so it already exists when they are bound
// to its table and status; reordering those members would bind them to a null state.
DeviceSession::DeviceSession(uint32_t address, ModbusReader& link, const CAppSettings& settings,
                             const TextSource& texts, Clock& clock)
    : m_address(address), m_own(std::make_unique<OwnState>()), m_table(&m_own->table),
      m_status(&m_own->status), m_settings(settings), m_texts(texts), m_clock(clock),
      m_loop(m_own->table, m_own->status, link, clock) {
    m_loop.setFailureHook([this] { onFailedRead(); });
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::setIdentity(int32_t deviceId, int32_t firmware) {
    m_deviceId = deviceId;
    m_firmware = firmware;
}

void DeviceSession::start(int32_t retries) {
    m_retries = retries;
    m_pass = 0;
    m_mask = 0;
    m_lost = false;
    m_loop.reset(PollConfig{m_address, retries, m_deviceId, m_firmware});
    std::lock_guard lock(m_latestMutex);
    m_latest = LiveSample{};
    m_latest.deviceAddress = m_address;
}

uint32_t DeviceSession::detectEvents(bool& linkLost) {
    const int32_t link = m_status->linkResult.load();
    const uint32_t now = m_clock.tickMs();
    const std::optional<uint32_t> failedSince = m_loop.failingSince();
    RefreshInput input;
    input.values = m_table->snapshot();
    input.linkResult = link;
    input.shownLinkState = link;
    // Failing seconds count only while the link result says failed and the loop knows when failing
    // began: a first failure at tick 12000 seen at 17500 gives 5, and unsigned subtraction stays
    // right across a tick wrap.
    input.lostLinkSeconds = link == kLinkFailed && failedSince ? (now - *failedSince) / 1000 : 0;
    input.activeEvents = m_mask;
    const RefreshResult result = RefreshChannels(input, m_settings, m_texts);
    linkLost = result.linkLost;
    // Until the table has been read through once, the previous mask stands, so half-read values
    // raise nothing; a lost link still gets through.
    if (!linkLost && m_status->tableRead.load() == 0) {
        return m_mask;
    }
    return result.eventMask;
}

std::optional<LiveSample> DeviceSession::runPass(const WorkerSlot* slot) {
    if (!m_loop.runPass(slot)) {
        return std::nullopt;
    }
    bool linkLost = false;
    m_mask = detectEvents(linkLost);
    return makeSample(linkLost);
}

void DeviceSession::onFailedRead() {
    // Once a lost sample is out, further failures make no more samples; the next pass's makeSample
    // or start clears m_lost.
    if (m_lost) {
        return;
    }
    bool linkLost = false;
    const uint32_t mask = detectEvents(linkLost);
    // A failure that is not yet a lost link leaves the mask to the end of the pass.
    if (linkLost) {
        m_mask = mask;
        makeSample(true);
    }
}

LiveSample DeviceSession::makeSample(bool linkLost) {
    m_lost = linkLost;
    if (linkLost) {
        // Zeroed before the snapshot, so this sample already carries zeros.
        m_table->zeroValues();
    }
    LiveSample sample;
    sample.deviceAddress = m_address;
    sample.deviceId = m_deviceId;
    sample.firmware = m_firmware;
    sample.values = m_table->snapshot();
    sample.eventMask = m_mask;
    sample.linkResult = m_status->linkResult.load();
    sample.linkLost = linkLost;
    sample.tableRead = m_status->tableRead.load() != 0;
    sample.pass = ++m_pass;
    sample.tickMs = m_clock.tickMs();
    sample.time = m_clock.localNow();
    {
        std::lock_guard lock(m_latestMutex);
        m_latest = sample;
    }
    // The lock is released by now, so the handler may call latest() or eventMask() itself.
    if (m_handler) {
        m_handler(sample);
    }
    return sample;
}

LiveSample DeviceSession::latest() const {
    std::lock_guard lock(m_latestMutex);
    return m_latest;
}

uint32_t DeviceSession::eventMask() const {
    std::lock_guard lock(m_latestMutex);
    // The mask of the latest sample, not m_mask, which belongs to the poller thread.
    return m_latest.eventMask;
}

} // namespace kv840
