/*
 * Body of the poller thread. run resets the state, then repeats runPass until the slot asks for a
 * stop. Each pass reads every entry whose class matches the mask, then writes the decoded value,
 * the failure count and the link result, and clears the entry's unread bit. updateRate runs before
 * each read and publishes registers per second once a window has passed.
 */
#include "poll_loop.h"

namespace kv840 {

PollLoop::PollLoop(PollTable& table, PollStatus& status, ModbusReader& reader, Clock& clock)
    : m_table(table), m_status(status), m_reader(reader), m_clock(clock) {}

void PollLoop::reset(const PollConfig& config) {
    m_config = config;
    m_start = m_clock.tickMs();
    m_registers = 0;
    m_mask = 7;
    m_pass = 0;
    m_status.linkResult.store(kLinkFailed);
    m_status.tableRead.store(0);
    // One bit per entry. With 19 entries this is 0x7FFFF, which fits in 32 bits.
    m_unread = (1u << m_table.size()) - 1;
    m_buffer.fill(0);
}

void PollLoop::updateRate() {
    const uint32_t now = m_clock.tickMs();
    // The unsigned subtraction stays correct when the millisecond tick wraps.
    const uint32_t elapsed = now - m_start;
    if (elapsed < kRateWindowMs) {
        return;
    }
    float rate = 0.0f;
    if (m_registers > 0) {
        // Example: 1000 ms for 30 registers gives 33 ms each and 30.3 per second, because the
        // quotient is truncated.
        const uint32_t msPerRegister = elapsed / m_registers;
        // More than one register per millisecond leaves the integer quotient at
        // 0; the exact rate is the only sensible figure then.
        rate = msPerRegister > 0
                   ? 1000.0f / static_cast<float>(msPerRegister)
                   : static_cast<float>(m_registers) * 1000.0f / static_cast<float>(elapsed);
    }
    m_status.pollRate.store(rate);
    m_start = now;
    m_registers = 0;
}

bool PollLoop::readEntry(PollEntry& entry) {
    updateRate();
    const int result =
        m_reader.read03(m_config.deviceAddress, static_cast<uint32_t>(entry.reg),
                        static_cast<uint32_t>(entry.count), m_buffer.data(), kReadBufferSize);
    if (result > 0) {
        entry.failures.store(0);
        entry.value.store(decodeRegisters(entry.count, m_buffer.data()));
        m_registers += static_cast<uint32_t>(entry.count);
        m_status.linkResult.store(kLinkOk);
        return true;
    }
    const int32_t failures = entry.failures.load();
    // With retries 3 the failure count climbs 1, 2, 3, and the fourth failure in a row zeroes the
    // value.
    if (failures < m_config.retries) {
        entry.failures.store(failures + 1);
    } else {
        entry.value.store(0);
    }
    m_status.linkResult.store(kLinkFailed);
    m_clock.sleepMs(kFailurePauseMs);
    return false;
}

bool PollLoop::runPass(const WorkerSlot* slot) {
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        PollEntry& entry = m_table.entry(i);
        if ((entry.cls & m_mask) == 0) {
            continue;
        }
        // A stop is checked only before entries this pass would read, and it leaves the mask where
        // it was.
        if (slot != nullptr && slot->stopRequested()) {
            return false;
        }
        if (readEntry(entry)) {
            m_unread &= ~(1u << i);
        }
    }
    if (m_unread == 0 && m_status.tableRead.load() == 0) {
        m_status.tableRead.store(1);
    }
    if (m_pass == 0) {
        m_mask |= kTwoOfThree;
        m_pass = 1;
    } else if (m_pass == 1) {
        m_mask |= kOneOfThree;
        m_pass = 2;
    } else {
        m_mask = kEveryPass;
        m_pass = 0;
    }
    return true;
}

void PollLoop::run(WorkerSlot& slot, const PollConfig& config) {
    reset(config);
    while (!slot.stopRequested()) {
        slot.setRunning(1);
        if (!runPass(&slot)) {
            break;
        }
    }
}

} // namespace kv840
