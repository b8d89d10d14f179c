/*
 * Passes each register request on to the lum_io Modbus calls and keeps a log of it, and can fail
 * requests before they reach the device. Each read logs its register, and each write counts an
 * attempt, under the mutex. Then a scripted failure count for that register is used up and a
 * timeout is returned. The lock is released before the device call, so the test thread can read
 * the logs while another thread waits on the link. A write's register and value are logged only
 * when the device call returns 1. clear() empties the logs but leaves the failure counts as they
 * are.
 */
#include "recording_registers.h"

#include "lum_io.h"

namespace kv840::test {

int RecordingRegisters::read03(uint32_t address, uint32_t reg, uint32_t count, uint8_t* buffer,
                               uint32_t size) {
    {
        std::lock_guard lock(m_mutex);
        m_reads.push_back(static_cast<int>(reg));
        // A count set by failReads is used up one request at a time; at zero, requests reach the
        // device again.
        auto failing = m_failReads.find(static_cast<int>(reg));
        if (failing != m_failReads.end() && failing->second > 0) {
            --failing->second;
            return LUM_ERR_TIMEOUT;
        }
    }
    return MODBUS_Read03(address, reg, count, buffer, size);
}

int RecordingRegisters::write06(uint32_t address, uint32_t reg, int value) {
    {
        std::lock_guard lock(m_mutex);
        ++m_writeAttempts[static_cast<int>(reg)];
        auto failing = m_failWrites.find(static_cast<int>(reg));
        if (failing != m_failWrites.end() && failing->second > 0) {
            --failing->second;
            return LUM_ERR_TIMEOUT;
        }
    }
    // Failed attempts only raise the attempt count, so writes() lists only what the device
    // accepted.
    const int result = MODBUS_Write06(address, reg, &value);
    if (result == 1) {
        std::lock_guard lock(m_mutex);
        m_writes.emplace_back(static_cast<int>(reg), value);
    }
    return result;
}

uint32_t RecordingRegisters::deviceError() {
    return MODBUS_GetDeviceError();
}

std::vector<int> RecordingRegisters::readRegisters() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

std::vector<std::pair<int, int>> RecordingRegisters::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int RecordingRegisters::readsOf(int reg) const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (int r : m_reads) {
        count += r == reg ? 1 : 0;
    }
    return count;
}

int RecordingRegisters::writeAttemptsOf(int reg) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_writeAttempts.find(reg);
    return it == m_writeAttempts.end() ? 0 : it->second;
}

void RecordingRegisters::failReads(int reg, int times) {
    std::lock_guard lock(m_mutex);
    m_failReads[reg] = times;
}

void RecordingRegisters::failWrites(int reg, int times) {
    std::lock_guard lock(m_mutex);
    m_failWrites[reg] = times;
}

void RecordingRegisters::clear() {
    std::lock_guard lock(m_mutex);
    m_reads.clear();
    m_writes.clear();
    m_writeAttempts.clear();
}

} // namespace kv840::test
