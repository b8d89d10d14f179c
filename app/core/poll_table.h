// The live registers the poller keeps: 19 entries read in priority passes.
//
// Each entry's value and failure count are single aligned 32-bit atomics. The
// poller is their only writer while connected; the refresh, the logger and the
// load management window read them without a lock and may see values of
// different passes side by side.
#pragma once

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

// Indices of the entries in the table.
namespace poll {
inline constexpr std::size_t kRelays = 0;      // register 2: bit n = load relay of channel n
inline constexpr std::size_t kFaults = 1;      // register 3: sensor fault bits
inline constexpr std::size_t kTemperature = 2; // registers 4..7: channels 1..4
inline constexpr std::size_t kLoadOutput = 6;  // registers 8..11: channels 1..4
inline constexpr std::size_t kLinkMode = 10;   // register 27: 2 = remote load control
inline constexpr std::size_t kChannelUse = 11; // + 2 * (n - 1): registers 31, 45, 59, 73
inline constexpr std::size_t kSetpoint = 12;   // + 2 * (n - 1): registers 32, 46, 60, 74
inline constexpr std::size_t kEntryCount = 19;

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
// big-endian signed 16-bit number; two registers are a 32-bit number whose
// first register is the low word (each word big-endian); any other count is 0.
int32_t decodeRegisters(int32_t count, const uint8_t* data);

} // namespace kv840
