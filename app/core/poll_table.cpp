/*
 * Builds the fixed 19-entry poll table from kLayout in reading order, so index i of the table is
 * row i of kLayout. It also provides snapshot, clear and zero helpers and the register decoding.
 */
#include "poll_table.h"

namespace kv840 {
namespace {

struct Layout {
    int32_t reg;
    int32_t count;
    int32_t cls;
};

// Reading order within a pass; fast registers first.
constexpr std::array<Layout, poll::kEntryCount> kLayout{{
    {2, 1, kEveryPass},   {3, 1, kEveryPass},   {4, 1, kEveryPass},   {5, 1, kEveryPass},
    {6, 1, kEveryPass},   {7, 1, kEveryPass},   {8, 1, kOneOfThree},  {9, 1, kOneOfThree},
    {10, 1, kOneOfThree}, {11, 1, kOneOfThree}, {27, 1, kOneOfThree}, {31, 1, kTwoOfThree},
    {32, 1, kTwoOfThree}, {45, 1, kTwoOfThree}, {46, 1, kTwoOfThree}, {59, 1, kTwoOfThree},
    {60, 1, kTwoOfThree}, {73, 1, kTwoOfThree}, {74, 1, kTwoOfThree},
}};

} // namespace

PollTable::PollTable() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i].reg = kLayout[i].reg;
        m_entries[i].count = kLayout[i].count;
        m_entries[i].cls = kLayout[i].cls;
    }
}

PollValues PollTable::snapshot() const {
    PollValues values{};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Each entry is loaded on its own, so the snapshot can mix values from different passes.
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
        // Example: bytes FF FE give 0xFFFE, which is -2.
        return static_cast<int16_t>(static_cast<uint16_t>(data[0] << 8 | data[1]));
    }
    if (count == 2) {
        const uint32_t low = static_cast<uint32_t>(data[0]) << 8 | data[1];
        const uint32_t high = static_cast<uint32_t>(data[2]) << 8 | data[3];
        // Example: bytes 00 01 00 02 give low 1 and high 2, which is 0x00020001, or 131073.
        return static_cast<int32_t>(high << 16 | low);
    }
    return 0;
}

} // namespace kv840
