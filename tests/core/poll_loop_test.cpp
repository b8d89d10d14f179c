#include "poll_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace kv840 {
namespace {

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
// registers and lets time pass per read. Shifted, every request gets the
// answer of the request before it, as behind a late answer, until a resync.
class ScriptedReader final : public ModbusReader {
public:
    explicit ScriptedReader(test::FakeClock& clock) : m_clock(clock) {
        registers[0] = 2;  // device id
        registers[1] = 55; // firmware
    }
    int read03(uint32_t, uint32_t reg, uint32_t count, uint8_t* buffer, uint32_t) override {
        ++reads[reg];
        ++total;
        if (msPerRead > 0) {
            m_clock.tick.fetch_add(msPerRead);
        } else if (readsPerMs > 0 && total % readsPerMs == 0) {
            m_clock.tick.fetch_add(1);
        }
        if (resyncBefore.count(reg) != 0) {
            ++linkResyncs; // the link waited for quiet before sending this one
        }
        if (failAll || failing.count(reg) != 0) {
            return -102;
        }
        const std::pair<uint32_t, uint32_t> asked{reg, count};
        const auto [first, registerCount] = shifted ? previous : asked;
        previous = asked;
        for (uint32_t i = 0; i < registerCount; ++i) {
            const uint16_t word = registers[static_cast<uint16_t>(first + i)];
            buffer[2 * i] = static_cast<uint8_t>(word >> 8);
            buffer[2 * i + 1] = static_cast<uint8_t>(word);
        }
        return static_cast<int>(2 * registerCount);
    }
    int resync() override {
        ++resyncCalls;
        ++linkResyncs;
        shifted = false;
        return 0;
    }
    uint32_t resyncCount() override { return linkResyncs; }

    std::map<uint16_t, uint16_t> registers;
    std::map<uint32_t, int> reads;
    std::map<uint32_t, bool> failing;
    std::map<uint32_t, bool> resyncBefore;
    bool failAll = false;
    bool shifted = false;
    std::pair<uint32_t, uint32_t> previous{0, 2};
    int resyncCalls = 0;
    uint32_t linkResyncs = 0;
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
    const int32_t expectedMasks[] = {7, 7, 7, 4, 6, 7, 4, 6, 7};
    // The table's reads and the check of registers 0 and 1 that ends each pass.
    const int readsPerPass[] = {20, 20, 20, 7, 15, 20, 7, 15, 20};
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
    EXPECT_EQ(reader.reads[0], 9);
}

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
    // A 1 ms pause per failed read: 19 of the table and the check.
    EXPECT_EQ(clock.sleeps.load() - sleepsBefore, 20);
}

TEST_F(PollLoopTest, PollRateIsRegistersPerSecondAndZeroWithoutSuccess) {
    reader.msPerRead = 10;
    loop.reset({1, 3});
    for (int i = 0; i < 7; ++i) {
        loop.runPass();
    }
    // The first second holds passes with masks 7, 7, 7, 4 and 6 (82 reads with
    // their checks) and 18 reads of the next pass, whose check has not come
    // yet: 77 registers stored, at 12 whole milliseconds each.
    EXPECT_FLOAT_EQ(status.pollRate.load(), 1000.0f / 12);
    reader.failAll = true;
    for (int i = 0; i < 20; ++i) {
        loop.runPass();
    }
    EXPECT_FLOAT_EQ(status.pollRate.load(), 0.0f);
}

TEST_F(PollLoopTest, PollRateAboveOneRegisterPerMillisecondIsExact) {
    reader.readsPerMs = 2;
    loop.reset({1, 3});
    for (int i = 0; i < 200; ++i) {
        loop.runPass();
    }
    // 39 registers per three passes of 42 reads with their checks, at two
    // reads a millisecond: the registers stored in exactly one second.
    EXPECT_FLOAT_EQ(status.pollRate.load(), 1857.0f);
}

TEST_F(PollLoopTest, RateWindowSurvivesTickWrapAround) {
    clock.tick = 0xFFFFFF00u;
    reader.msPerRead = 5;
    loop.reset({1, 3});
    for (int i = 0; i < 20; ++i) {
        loop.runPass();
    }
    EXPECT_FLOAT_EQ(status.pollRate.load(), 200.0f);
}

TEST_F(PollLoopTest, ShiftedAnswersNeverReachTheTableAndTheLinkIsResynchronised) {
    for (uint16_t reg = 2; reg <= 74; ++reg) {
        reader.registers[reg] = static_cast<uint16_t>(1000 + reg);
    }
    loop.reset({1, 3, 2, 55});
    ASSERT_TRUE(loop.runPass());
    const PollValues inStep = table.snapshot();
    EXPECT_EQ(inStep[poll::temperature(1)], 1004);
    EXPECT_EQ(inStep[poll::setpoint(4)], 1074);

    // Every answer one behind from now on: the pass's check gets the answer
    // of the last setpoint read.
    reader.shifted = true;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.snapshot(), inStep) << "a value of a shifted pass was stored";
    EXPECT_EQ(status.outOfStep.load(), 1U);
    EXPECT_EQ(status.linkResult.load(), kLinkFailed);
    EXPECT_EQ(reader.resyncCalls, 1);

    // The resync put the link back in step: the next pass is stored.
    reader.registers[4] = 1;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::temperature(1)), 1);
    EXPECT_EQ(status.linkResult.load(), kLinkOk);
    EXPECT_EQ(status.outOfStep.load(), 1U);
}

TEST_F(PollLoopTest, CheckMustNameTheIdentifiedDevice) {
    reader.registers[4] = 21;
    loop.reset({1, 3, 2, 55});
    reader.registers[1] = 56; // an answer with two registers, but not ours
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::temperature(1)), 0);
    EXPECT_EQ(status.outOfStep.load(), 1U);
    reader.registers[1] = 55;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::temperature(1)), 21);
    // Not knowing the device, only the answer's length counts.
    loop.reset({1, 3});
    reader.registers[0] = 7;
    reader.registers[4] = 22;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::temperature(1)), 22);
}

TEST_F(PollLoopTest, ReadsBeforeAResyncOrWithoutACheckWaitForAPassThatVouchesForThem) {
    for (uint16_t reg = 2; reg <= 7; ++reg) {
        reader.registers[reg] = static_cast<uint16_t>(reg);
    }
    loop.reset({1, 3, 2, 55});
    // The link waits for quiet within the read of register 5: the reads up to
    // it may have been out of step, and only those after it are vouched for.
    reader.resyncBefore[5] = true;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::kRelays), 0);
    EXPECT_EQ(table.value(poll::temperature(1)), 0);
    EXPECT_EQ(table.value(poll::temperature(2)), 0);
    EXPECT_EQ(table.value(poll::temperature(3)), 6);
    EXPECT_EQ(table.value(poll::temperature(4)), 7);
    EXPECT_EQ(status.outOfStep.load(), 0U);
    EXPECT_EQ(reader.resyncCalls, 0);
    reader.resyncBefore.clear();

    // A check that fails leaves the pass unconfirmed, but counts as no failure
    // of the entries.
    reader.registers[2] = 12;
    reader.failing[0] = true;
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::kRelays), 0);
    EXPECT_EQ(table.entry(poll::kRelays).failures.load(), 0);
    EXPECT_EQ(status.linkResult.load(), kLinkFailed);
    reader.failing.clear();
    ASSERT_TRUE(loop.runPass());
    EXPECT_EQ(table.value(poll::kRelays), 12);
    EXPECT_EQ(status.linkResult.load(), kLinkOk);
}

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
