/*
 * Polls the device in passes. Each pass reads every table entry whose class bits meet the current
 * mask, holds the decoded values as pending, then reads a block of check registers. Pending values
 * are committed to the table only if the check answers with the expected length, identity and
 * firmware, and the link has not resynchronised since the read. Failures are counted per entry,
 * pause the loop and mark the link failed, while out-of-step passes request a resync instead. The
 * mask widens over the passes after a reset and is then reset to kEveryPass.
 */
#include "poll_loop.h"

#include <utility>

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
    // One bit per entry not yet committed in this run, so a five-entry table starts at 0b11111.
    m_unread = (1u << m_table.size()) - 1;
    m_buffer.fill(0);
    m_pending.fill(Pending{});
    m_lengthMismatch = false;
    m_failingSince.reset();
}

void PollLoop::noteFailure() {
    // Keeps the tick of the first failure in a row; endPass clears it after a good pass.
    if (!m_failingSince) {
        m_failingSince = m_clock.tickMs();
    }
    if (m_failureHook) {
        m_failureHook();
    }
}

void PollLoop::updateRate() {
    const uint32_t now = m_clock.tickMs();
    // Unsigned subtraction keeps the elapsed time correct when the tick counter wraps.
    const uint32_t elapsed = now - m_start;
    if (elapsed < kRateWindowMs) {
        return;
    }
    float rate = 0.0f;
    if (m_registers > 0) {
        // For example, 2000 ms for 500 committed registers gives 4 ms each, a rate of 250 per
        // second.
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

void PollLoop::readEntry(std::size_t index) {
    PollEntry& entry = m_table.entry(index);
    updateRate();
    // The count is taken before the request, so a resync during or after it shows up as a
    // different count at the pass's check.
    const uint32_t resyncsBefore = m_reader.resyncCount();
    const int result =
        m_reader.read03(m_config.deviceAddress, static_cast<uint32_t>(entry.reg),
                        static_cast<uint32_t>(entry.count), m_buffer.data(), kReadBufferSize);
    if (result > 0 && result != 2 * entry.count) {
        // Another request's answer: not a failure of this entry.
        m_lengthMismatch = true;
        return;
    }
    if (result > 0) {
        m_pending[index] =
            Pending{true, decodeRegisters(entry.count, m_buffer.data()), resyncsBefore};
        return;
    }
    failEntry(entry);
}

void PollLoop::failEntry(PollEntry& entry) {
    const int32_t failures = entry.failures.load();
    // An entry keeps its last value until it has failed retries times in a row; each further
    // failure zeroes it.
    if (failures < m_config.retries) {
        entry.failures.store(failures + 1);
    } else {
        entry.value.store(0);
    }
    m_status.linkResult.store(kLinkFailed);
    noteFailure();
    m_clock.sleepMs(kFailurePauseMs);
}

void PollLoop::endPass() {
    updateRate();
    const int result = m_reader.read03(m_config.deviceAddress, kCheckRegister, kCheckCount,
                                       m_buffer.data(), kReadBufferSize);
    const uint32_t resyncsAfter = m_reader.resyncCount();
    std::array<Pending, poll::kEntryCount> pending{};
    // Swapping leaves m_pending empty for the next pass, whatever the outcome of this one.
    pending.swap(m_pending);
    const bool lengthMismatch = std::exchange(m_lengthMismatch, false);
    if (result <= 0) {
        // Nothing vouches for the pass; its values wait for a pass that fits.
        m_status.linkResult.store(kLinkFailed);
        noteFailure();
        m_clock.sleepMs(kFailurePauseMs);
        return;
    }
    const int32_t id = decodeRegisters(1, m_buffer.data());
    const int32_t firmware = decodeRegisters(1, m_buffer.data() + 2);
    const bool fits = !lengthMismatch && result == static_cast<int>(2 * kCheckCount) &&
                      (m_config.deviceId == 0 || id == m_config.deviceId) &&
                      (m_config.firmware == 0 || firmware == m_config.firmware);
    if (!fits) {
        // Unlike a failed read, an unfit check neither pauses nor starts the failing time; it
        // counts the pass as out of step and discards its values.
        m_status.outOfStep.fetch_add(1);
        m_status.linkResult.store(kLinkFailed);
        m_reader.resync();
        return;
    }
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        // A read before the link last resynchronised may have been out of
        // step then: the check, made after, cannot vouch for it.
        if (!pending[i].read || pending[i].resyncsBefore != resyncsAfter) {
            continue;
        }
        PollEntry& entry = m_table.entry(i);
        entry.failures.store(0);
        entry.value.store(pending[i].value);
        m_registers += static_cast<uint32_t>(entry.count);
        m_unread &= ~(1u << i);
    }
    if (m_unread == 0 && m_status.tableRead.load() == 0) {
        m_status.tableRead.store(1);
    }
    m_status.linkResult.store(kLinkOk);
    m_failingSince.reset();
}

bool PollLoop::runPass(const WorkerSlot* slot) {
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        if ((m_table.entry(i).cls & m_mask) == 0) {
            continue;
        }
        if (slot != nullptr && slot->stopRequested()) {
            // Dropping the pending values on stop keeps a later run from committing reads that no
            // check has vouched for.
            m_pending.fill(Pending{});
            m_lengthMismatch = false;
            return false;
        }
        readEntry(i);
    }
    if (slot != nullptr && slot->stopRequested()) {
        m_pending.fill(Pending{});
        m_lengthMismatch = false;
        return false;
    }
    endPass();
    // The mask advances only after a completed pass. It widens on the first two passes after a
    // reset, then resets to kEveryPass on the third.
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
