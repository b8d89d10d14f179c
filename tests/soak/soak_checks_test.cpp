// The soak run's checks: each must notice the fault it is there for.
#include "event_list.h"
#include "soak_checks.h"

#include <gtest/gtest.h>
#include <vector>

namespace kv840::soak {
namespace {

using namespace std::chrono_literals;

// Gives each entry 1000 + its register, which is what distinctRegister holds for every register
// from 2 on.
PollValues shownValues(const PollTable& table) {
    PollValues values{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        values[i] = 1000 + table.entry(i).reg;
    }
    return values;
}

TEST(SoakAnswerCheck, TakesOnlyTheRegistersAskedFor) {
    // Registers 0 and 1, high byte first: 2 and 55.
    const uint8_t identification[] = {0x00, 0x02, 0x00, 0x37};
    EXPECT_TRUE(answerMatches(0, 2, identification, 4));
    const uint8_t reg4[] = {0x03, 0xEC}; // 1004
    EXPECT_TRUE(answerMatches(4, 1, reg4, 2));
    // The answer of register 4 taken for register 5, or for a two-register read.
    EXPECT_FALSE(answerMatches(5, 1, reg4, 2));
    // Two registers need 4 bytes and one register needs 2, so both size mismatches fail before any
    // value is compared.
    EXPECT_FALSE(answerMatches(4, 2, reg4, 2));
    EXPECT_FALSE(answerMatches(4, 1, reg4, 1));
}

TEST(SoakShownValues, ZeroOrTheOwnRegisterOnly) {
    const PollTable table;
    PollValues values = shownValues(table);
    EXPECT_EQ(wrongShownValues(table, values), 0);
    EXPECT_TRUE(allValuesShown(table, values));
    values[poll::temperature(2)] = 0; // failed too often: shown as 0
    EXPECT_EQ(wrongShownValues(table, values), 0);
    EXPECT_FALSE(allValuesShown(table, values));
    // Neighbours swapped: two wrong entries.
    std::swap(values[poll::temperature(1)], values[poll::temperature(3)]);
    // Both moved entries now hold another register's value; the zeroed temperature 2 still does
    // not count.
    EXPECT_EQ(wrongShownValues(table, values), 2);
}

TEST(SoakEvents, DistinctFaultWordGivesOneSensorEventPerChannel) {
    const PollTable table;
    // Faults word 1003: short circuit bits 3 and 5 (channels 2 and 4), breakage
    // bits 6..9; short circuit wins over breakage.
    EXPECT_EQ(expectedChannelEvents(table), event::breakage(1) | event::shortCircuit(2) |
                                                event::breakage(3) | event::shortCircuit(4));
}

TEST(SoakResources, SampleAndBounds) {
    // Sampled from this test process itself; at least three descriptors are expected, as for the
    // standard streams.
    const ResourceSample now = sampleResources();
    EXPECT_GT(now.rssKb, 0);
    EXPECT_GE(now.fds, 3);
    // With 1024 kB and 10 % slack, memory may reach 12024 kB, and with a slack of 2, descriptors
    // may reach 12. The cases sit on and just past each limit, plus one unread sample.
    const ResourceSample base{10000, 10};
    struct Case {
        ResourceSample end;
        bool within;
    };
    for (const Case& c : std::vector<Case>{{{10000, 10}, true},
                                           {{10000 + 1024 + 1000, 12}, true},
                                           {{10000 + 1024 + 1001, 10}, false},
                                           {{10000, 13}, false},
                                           {{-1, 10}, false}}) {
        EXPECT_EQ(withinBounds(base, c.end, 1024, 10, 2), c.within)
            << c.end.rssKb << " kB, " << c.end.fds << " fds";
    }
}

// Each test gets a ledger with a 1000 ms period, with times counted from t0.
class SoakRowLedger : public ::testing::Test {
protected:
    SteadyTime t0 = std::chrono::steady_clock::now();
    RowLedger ledger{1000ms};
    SteadyTime at(std::chrono::milliseconds ms) const { return t0 + ms; }
    // A row taken at `ms`, stored `storing` later.
    void row(std::chrono::milliseconds ms, bool ok = true, std::chrono::milliseconds storing = 3ms,
             std::chrono::milliseconds oversleep = 0ms) {
        ledger.rowStored(at(ms), at(ms + storing), oversleep, ok);
    }
};

// Rows drift 7 ms per period, but no gap passes 1.5 periods. The last row starts at 9068 ms, so
// the end at 9600 leaves a tail of 529 ms, and 9 + 1 = 10 rows are expected. Because the run
// ended, figures at 20000 ms still stop at 9600.
TEST_F(SoakRowLedger, RowEveryPeriodWithDriftLosesNothing) {
    ledger.runStarted(at(0ms));
    for (int i = 0; i < 10; ++i) {
        row(std::chrono::milliseconds(5 + i * 1007));
    }
    ledger.runEnded(at(9600ms));
    const RowLedger::Figures f = ledger.figures(at(20000ms));
    EXPECT_EQ(f.runs, 1);
    EXPECT_EQ(f.written, 10);
    EXPECT_EQ(f.expected, 10);
    EXPECT_EQ(f.lost, 0);
    EXPECT_EQ(f.late, 0);
    EXPECT_NEAR(f.meanGapMs, 1007.0, 0.5);
}

// Lost rows: 2 from the 3000 ms gap, 1 failed row, 2 from the tail of 2697 ms after the last row,
// and 3 for the empty run of 2500 ms.
TEST_F(SoakRowLedger, MissedPeriodsFailedRowsAndSilentEndCount) {
    ledger.runStarted(at(0ms));
    row(0ms);
    row(1000ms);
    row(4000ms); // rows of 2 s and 3 s missing
    row(5000ms, false);
    row(6000ms);
    ledger.runEnded(at(8700ms)); // the rows of 7 s and 8 s missing
    ledger.runStarted(at(10000ms));
    ledger.runEnded(at(12500ms)); // a run without any row
    const RowLedger::Figures f = ledger.figures(at(20000ms));
    EXPECT_EQ(f.runs, 2);
    EXPECT_EQ(f.written, 4);
    EXPECT_EQ(f.failed, 1);
    EXPECT_EQ(f.lost, 2 + 1 + 2 + 3);
    EXPECT_EQ(f.longestGap, 3000ms);
}

TEST_F(SoakRowLedger, LateRowIsLostUnlessSlowStorageOrABusyMachineExplainsIt) {
    struct Case {
        std::chrono::milliseconds storing;   // of the first row
        std::chrono::milliseconds oversleep; // before the second
        std::chrono::milliseconds second;
        int64_t late;
        int64_t lost;
    };
    // Case by case: 1400 ms is within 1.5 periods, so it is on time. Storing for 1800 ms moves the
    // due time so that 1805 is only late. 650 ms of oversleep explains 1700, but 100 ms does not.
    // 2900 after slow storage is 1100 ms past due, a whole lost period.
    for (const Case& c : std::vector<Case>{{3ms, 0ms, 1400ms, 0, 0},
                                           {1800ms, 0ms, 1805ms, 1, 0},
                                           {3ms, 650ms, 1700ms, 1, 0},
                                           {3ms, 100ms, 1700ms, 0, 1},
                                           {1800ms, 0ms, 2900ms, 0, 1}}) {
        RowLedger one{1000ms};
        one.runStarted(at(0ms));
        one.rowStored(at(0ms), at(c.storing), 0ms, true);
        one.rowStored(at(c.second), at(c.second + 3ms), c.oversleep, true);
        const RowLedger::Figures f = one.figures(at(c.second + 500ms));
        EXPECT_EQ(f.late, c.late) << c.second.count() << " ms";
        EXPECT_EQ(f.lost, c.lost) << c.second.count() << " ms";
    }
}

TEST_F(SoakRowLedger, RunStillGoingCountsUpToNow) {
    ledger.runStarted(at(0ms));
    row(0ms);
    row(1000ms);
    // At 1400 ms the run expects 2 rows, and the tail since the row of 1000 ms is under two
    // periods.
    EXPECT_EQ(ledger.figures(at(1400ms)).lost, 0);
    EXPECT_EQ(ledger.figures(at(1400ms)).expected, 2);
    // At 3600 ms the tail of 2597 ms rounds to 3 periods, which counts 2 rows lost.
    EXPECT_EQ(ledger.figures(at(3600ms)).lost, 2);
}

} // namespace
} // namespace kv840::soak
