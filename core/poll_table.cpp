/*
 * Builds the poller's entries from the fixed layout, reads and zeroes their atomic values one
 * entry at a time, and turns the data bytes of a read into a single number.
 */
#include "poll_table.h"

namespace kv840 {

PollTable::PollTable() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i].reg = poll::kLayout[i].reg;
        m_entries[i].count = poll::kLayout[i].count;
        m_entries[i].cls = poll::kLayout[i].cls;
    }
}

PollValues PollTable::snapshot() const {
    PollValues values{};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        values[i] = m_entries[i].value.load();
    }
    return values;
}

void PollTable::clear() {
    for (auto& entry : m_entries) {
        entry.value.store(0);
        entry.failures.store(0);
    }
}

void PollTable::zeroValues() {
    for (auto& entry : m_entries) {
        entry.value.store(0);
    }
}

int32_t decodeRegisters(int32_t count, const uint8_t* data) {
    if (count == 1) {
        return device::signed16(data[0], data[1]);
    }
    if (count == 2) {
        // Example: bytes 0x12 0x34 0x00 0x01 give low 0x1234 and high 0x0001, so the result is
        // 0x00011234. A high word with its top bit set makes the cast negative.
        const uint32_t low = static_cast<uint32_t>(data[0]) << 8 | data[1];
        const uint32_t high = static_cast<uint32_t>(data[2]) << 8 | data[3];
        return static_cast<int32_t>(high << 16 | low);
    }
    return 0;
}

} // namespace kv840
