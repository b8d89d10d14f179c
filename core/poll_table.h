// The live registers the poller keeps: 19 entries read in priority passes.
//
// Each entry's value and failure count are single aligned 32-bit atomics. The
// poller is their only writer while connected; the refresh, the logger and the
// load management window read them without a lock and may see values of
// different passes side by side.
#pragma once

#include "device_map.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kv840 {

// Pass classes: which passes of the three-pass cycle read an entry.
inline constexpr int32_t kEveryPass = 4;
inline constexpr int32_t kTwoOfThree = 2;
inline constexpr int32_t kOneOfThree = 1;

struct PollEntry {
    int32_t reg;                      // holding register address
    int32_t count;                    // registers per read: 1 (16-bit value) or 2 (32-bit value)
    int32_t cls;                      // pass class mask
    std::atomic<int32_t> failures{0}; // consecutive failed reads, capped at the retry setting
    std::atomic<int32_t> value{0}; // last decoded value; 0 until read and after too many failures
};

// The table's layout in reading order within a pass; fast registers first.
struct PollLayout {
    int32_t reg;
    int32_t count;
    int32_t cls;
};

namespace poll {
inline constexpr std::size_t kEntryCount = 19;
inline constexpr std::array<PollLayout, kEntryCount> kLayout{{
    {device::reg::kRelays, 1, kEveryPass},        {device::reg::kFaults, 1, kEveryPass},
    {device::reg::temperature(1), 1, kEveryPass}, {device::reg::temperature(2), 1, kEveryPass},
    {device::reg::temperature(3), 1, kEveryPass}, {device::reg::temperature(4), 1, kEveryPass},
    {device::reg::loadOutput(1), 1, kOneOfThree}, {device::reg::loadOutput(2), 1, kOneOfThree},
    {device::reg::loadOutput(3), 1, kOneOfThree}, {device::reg::loadOutput(4), 1, kOneOfThree},
    {device::reg::kLinkMode, 1, kOneOfThree},     {device::reg::channelUse(1), 1, kTwoOfThree},
    {device::reg::setpoint(1), 1, kTwoOfThree},   {device::reg::channelUse(2), 1, kTwoOfThree},
    {device::reg::setpoint(2), 1, kTwoOfThree},   {device::reg::channelUse(3), 1, kTwoOfThree},
    {device::reg::setpoint(3), 1, kTwoOfThree},   {device::reg::channelUse(4), 1, kTwoOfThree},
    {device::reg::setpoint(4), 1, kTwoOfThree},
}};

// The entry that reads register `reg`; kEntryCount when none does.
constexpr std::size_t entryOf(int32_t reg) {
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        if (kLayout[i].reg == reg) {
            return i;
        }
    }
    return kEntryCount;
}

// Indices of the entries in the table (not register numbers: see device_map.h).
inline constexpr std::size_t kRelays = entryOf(device::reg::kRelays);
inline constexpr std::size_t kFaults = entryOf(device::reg::kFaults);
inline constexpr std::size_t kTemperature =
    entryOf(device::reg::temperature(1)); // channels 1..4 in a row
inline constexpr std::size_t kLoadOutput =
    entryOf(device::reg::loadOutput(1)); // channels 1..4 in a row
inline constexpr std::size_t kLinkMode = entryOf(device::reg::kLinkMode);
inline constexpr std::size_t kChannelUse = entryOf(device::reg::channelUse(1)); // + 2 * (n - 1)
inline constexpr std::size_t kSetpoint = entryOf(device::reg::setpoint(1));     // + 2 * (n - 1)

constexpr std::size_t temperature(int channel) {
    return kTemperature + (channel - 1);
}
constexpr std::size_t loadOutput(int channel) {
    return kLoadOutput + (channel - 1);
}
constexpr std::size_t channelUse(int channel) {
    return kChannelUse + 2 * (channel - 1);
}
constexpr std::size_t setpoint(int channel) {
    return kSetpoint + 2 * (channel - 1);
}

// The index rules above must land on the layout's registers for every channel.
constexpr bool channelIndicesMatchLayout() {
    for (int n = 1; n <= device::kChannelCount; ++n) {
        if (kLayout[temperature(n)].reg != device::reg::temperature(n) ||
            kLayout[loadOutput(n)].reg != device::reg::loadOutput(n) ||
            kLayout[channelUse(n)].reg != device::reg::channelUse(n) ||
            kLayout[setpoint(n)].reg != device::reg::setpoint(n)) {
            return false;
        }
    }
    return true;
}
static_assert(channelIndicesMatchLayout());
static_assert(kRelays < kEntryCount && kFaults < kEntryCount && kLinkMode < kEntryCount);
} // namespace poll

using PollValues = std::array<int32_t, poll::kEntryCount>;

class PollTable {
public:
    PollTable();
    PollTable(const PollTable&) = delete;
    PollTable& operator=(const PollTable&) = delete;

    static constexpr std::size_t size() { return poll::kEntryCount; }
    PollEntry& entry(std::size_t index) { return m_entries[index]; }
    const PollEntry& entry(std::size_t index) const { return m_entries[index]; }
    int32_t value(std::size_t index) const { return m_entries[index].value.load(); }

    // Every value, read entry by entry (not one consistent moment).
    PollValues snapshot() const;
    // Value and failure count of every entry to 0 (disconnect).
    void clear();
    // Every value to 0, failure counts kept (link lost).
    void zeroValues();

private:
    std::array<PollEntry, poll::kEntryCount> m_entries;
};

// Decodes the data bytes of a read of `count` registers: one register is a
// big-endian signed 16-bit number (device::signed16); two registers are a 32-bit number whose
// first register is the low word (each word big-endian); any other count is 0.
int32_t decodeRegisters(int32_t count, const uint8_t* data);

} // namespace kv840
