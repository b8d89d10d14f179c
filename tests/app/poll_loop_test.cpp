/*
 * Tests decodeRegisters, the fixed PollTable layout, and PollLoop's pass masks, retry handling,
 * table-read flag, link result, poll rate and stopping. ScriptedReader serves a register map,
 * counts reads and advances a FakeClock per read. The fixture wires the table, status, reader and
 * clock into one loop. Each test calls reset before runPass.
 */
#include "poll_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <map>

namespace kv840 {
namespace {

// Bytes are big-endian per register; value is the signed result expected for count registers.
struct DecodeCase {
    int32_t count;
    std::array<uint8_t, 4> bytes;
    int32_t value;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesRegisterWords) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeRegisters(c.count, c.bytes.data()), c.value);
}

// One register is a signed 16-bit word, so 0xFF9C gives -100. Counts other than 1 or 2 give 0.
INSTANTIATE_TEST_SUITE_P(Words, DecodeTest,
                         ::testing::Values(DecodeCase{1, {0xFF, 0x9C, 0, 0}, -100},
                                           DecodeCase{1, {0x03, 0xE7, 0, 0}, 999},
                                           DecodeCase{1, {0xFC, 0x19, 0, 0}, -999},
                                           DecodeCase{1, {0x80, 0x00, 0, 0}, -32768},
                                           DecodeCase{1, {0x7F, 0xFF, 0, 0}, 32767},
                                           // Two registers: the first is the low word.
                                           DecodeCase{2, {0x00, 0x01, 0x00, 0x02}, 0x00020001},
                                           DecodeCase{2, {0x56, 0x78, 0x12, 0x34}, 0x12345678},
                                           DecodeCase{2, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                           DecodeCase{3, {0x01, 0x02, 0x03, 0x04}, 0},
                                           DecodeCase{0, {0x01, 0x02, 0x03, 0x04}, 0}));

// Each channel's entries are 14 registers apart: channel 2's use register is 31 + 14 = 45.
TEST(PollTable, LayoutIsTheNineteenLiveRegistersInReadingOrder) {
    PollTable table;
    const int32_t regs[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 27, 31, 32, 45, 46, 59, 60, 73, 74};
    const int32_t classes[] = {4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    ASSERT_EQ(table.size(), 19u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.entry(i).reg, regs[i]) << i;
        EXPECT_EQ(table.entry(i).cls, classes[i]) << i;
        EXPECT_EQ(table.entry(i).count, 1) << i;
    }
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(table.entry(poll::channelUse(n)).reg, 31 + 14 * (n - 1));
        EXPECT_EQ(table.entry(poll::setpoint(n)).reg, 32 + 14 * (n - 1));
        EXPECT_EQ(table.entry(poll::temperature(n)).reg, 3 + n);
    }
}

// Answers from a register map, counts reads per register, can fail chosen
// registers and lets time pass per read.
class ScriptedReader final : public ModbusReader {
public:
    explicit ScriptedReader(test::FakeClock& clock) : m_clock(clock) {}
    // Returns -102 for failing registers; otherwise it writes each word high byte first and
    // returns the byte count.
    int read03(uint32_t, uint32_t reg, uint32_t count, uint8_t* buffer, uint32_t) override {
        ++reads[reg];
        ++total;
        if (msPerRead > 0) {
            // msPerRead takes precedence; readsPerMs advances the clock 1 ms every readsPerMs
            // reads.
            m_clock.tick.fetch_add(msPerRead);
        } else if (readsPerMs > 0 && total % readsPerMs == 0) {
            m_clock.tick.fetch_add(1);
        }
        if (failAll || failing.count(reg) != 0) {
            return -102;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // operator[] makes an unscripted register read as 0.
            const uint16_t word = registers[static_cast<uint16_t>(reg + i)];
            buffer[2 * i] = static_cast<uint8_t>(word >> 8);
            buffer[2 * i + 1] = static_cast<uint8_t>(word);
        }
        return static_cast<int>(2 * count);
    }

    std::map<uint16_t, uint16_t> registers;
    std::map<uint32_t, int> reads;
    std::map<uint32_t, bool> failing;
    bool failAll = false;
    uint32_t msPerRead = 0;
    uint32_t readsPerMs = 0;
    uint64_t total = 0;

private:
    test::FakeClock& m_clock;
};

class PollLoopTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    ScriptedReader reader{clock};
    PollTable table;
    PollStatus status;
    PollLoop loop{table, status, reader, clock};
};

TEST_F(PollLoopTest, PassMasksReadSlowRegistersOnTheirPasses) {
    loop.reset({1, 3});
    // Mask 7 reads all 19 entries, 4 reads the 6 class-4 entries, and 6 adds the 8 class-2 entries
    // for 14. Counting passes: class 4 is read in all 9, class 2 in 7 (every pass except the two
    // with mask 4), and class 1 only in the 5 passes with mask 7.
    const int32_t expectedMasks[] = {7, 7, 7, 4, 6, 7, 4, 6, 7};
    const int readsPerPass[] = {19, 19, 19, 6, 14, 19, 6, 14, 19};
    for (int pass = 0; pass < 9; ++pass) {
        EXPECT_EQ(loop.mask(), expectedMasks[pass]) << "pass " << pass;
        const uint64_t before = reader.total;
        ASSERT_TRUE(loop.runPass());
        EXPECT_EQ(reader.total - before, static_cast<uint64_t>(readsPerPass[pass]))
            << "pass " << pass;
    }
    // Over nine passes: fast registers 9 times, two-of-three 7, one-of-three 5.
    EXPECT_EQ(reader.reads[4], 9);
    EXPECT_EQ(reader.reads[74], 7);
    EXPECT_EQ(reader.reads[8], 5);
    EXPECT_EQ(reader.reads[27], 5);
}

// With 3 retries the last value stays through three failed passes and becomes 0 on the fourth. The
// failure count stops at 3, and one good read restores the value and resets the count.
TEST_F(PollLoopTest, ValueSurvivesRetriesThenBecomesZeroUntilARead) {
    reader.registers[4] = 0xFF9C;
    loop.reset({1, 3});
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(1)), -100);
    EXPECT_EQ(status.linkResult.load(), kLinkOk);
    reader.failing[4] = true;
    for (int failure = 1; failure <= 3; ++failure) {
        loop.runPass();
        EXPECT_EQ(table.value(poll::temperature(1)), -100) << "failure " << failure;
        EXPECT_EQ(table.entry(poll::temperature(1)).failures.load(), failure);
    }
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(1)), 0);
    EXPECT_EQ(table.entry(poll::temperature(1)).failures.load(), 3);
    reader.failing.erase(4);
    loop.runPass();
    EXPECT_EQ(table.value(poll::temperature(1)), -100);
    EXPECT_EQ(table.entry(poll::temperature(1)).failures.load(), 0);
}

// Register 32 is class 2, and the first three passes use mask 7, so the third pass reads it and
// completes the table.
TEST_F(PollLoopTest, TableCountsAsReadOnceEveryEntryWasReadInThisRun) {
    status.tableRead.store(1); // left from a run before
    reader.failing[32] = true; // setpoint 1 does not answer at first
    loop.reset({1, 3});
    EXPECT_EQ(status.tableRead.load(), 0);
    loop.runPass();
    loop.runPass();
    EXPECT_EQ(status.tableRead.load(), 0); // a zero there is not the device's value
    reader.failing.erase(32);
    loop.runPass(); // the third pass still reads every entry
    EXPECT_EQ(status.tableRead.load(), 1);
    // Later failures are the lost link's business; the table has been read.
    reader.failAll = true;
    loop.runPass();
    EXPECT_EQ(status.tableRead.load(), 1);
    loop.reset({1, 3});
    EXPECT_EQ(status.tableRead.load(), 0);
}

// With 0 retries a value is cleared at its first failure. Each of the 19 failed reads sleeps once.
TEST_F(PollLoopTest, ZeroRetriesClearOnFirstFailureAndLinkResultTracksLastRead) {
    reader.registers[3] = 0x0104;
    loop.reset({1, 0});
    EXPECT_EQ(status.linkResult.load(), kLinkFailed); // before the first read
    loop.runPass();
    EXPECT_EQ(table.value(poll::kFaults), 0x0104);
    reader.failAll = true;
    const int sleepsBefore = clock.sleeps.load();
    loop.runPass();
    EXPECT_EQ(table.value(poll::kFaults), 0);
    EXPECT_EQ(status.linkResult.load(), kLinkFailed);
    EXPECT_EQ(clock.sleeps.load() - sleepsBefore, 19); // a 1 ms pause per failed read
}

// Every read costs 10 ms, so the rate is 100 registers per second. After 20 passes of failures it
// drops to 0.
TEST_F(PollLoopTest, PollRateIsRegistersPerSecondAndZeroWithoutSuccess) {
    reader.msPerRead = 10;
    loop.reset({1, 3});
    for (int i = 0; i < 7; ++i) {
        loop.runPass();
    }
    // 100 registers in 1000 ms: 10 ms each.
    EXPECT_FLOAT_EQ(status.pollRate.load(), 100.0f);
    reader.failAll = true;
    for (int i = 0; i < 20; ++i) {
        loop.runPass();
    }
    EXPECT_FLOAT_EQ(status.pollRate.load(), 0.0f);
}

// Two reads per millisecond give 2000 per second, even though a single read takes less than one
// tick.
TEST_F(PollLoopTest, PollRateAboveOneRegisterPerMillisecondIsExact) {
    reader.readsPerMs = 2;
    loop.reset({1, 3});
    for (int i = 0; i < 200; ++i) {
        loop.runPass();
    }
    EXPECT_FLOAT_EQ(status.pollRate.load(), 2000.0f);
}

// The tick starts 256 ms before the 32-bit wrap, so the rate window spans it. 5 ms per read must
// still give 200 per second.
TEST_F(PollLoopTest, RateWindowSurvivesTickWrapAround) {
    clock.tick = 0xFFFFFF00u;
    reader.msPerRead = 5;
    loop.reset({1, 3});
    for (int i = 0; i < 20; ++i) {
        loop.runPass();
    }
    EXPECT_FLOAT_EQ(status.pollRate.load(), 200.0f);
}

// A stop requested before the pass returns false with no read, and the mask stays at its first
// value of 7.
TEST_F(PollLoopTest, StopsBetweenTwoReadsWhenAsked) {
    WorkerSlot slot;
    loop.reset({1, 3});
    slot.requestStop();
    EXPECT_FALSE(loop.runPass(&slot));
    EXPECT_EQ(reader.total, 0u);
    EXPECT_EQ(loop.mask(), 7); // the cut pass does not advance the mask
}

} // namespace
} // namespace kv840
