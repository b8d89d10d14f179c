/*
 * Exercises CListErrors, the event list fed with bit masks: its fixed table of event definitions,
 * how RaiseEvents and ClearEvents add rows and flip their active flag, how rows are ordered for
 * display, the 100-row cap, the time text, and the OLE date helpers it uses. Each test gets a list
 * built on English texts and a fake clock. The expected strings show that this clock starts at
 * 16.12.2024 09:40:05. The fixture keeps the last row count passed to the listener, so tests can
 * check when the list reports itself and with what count.
 */
#include "event_list.h"
#include "ole_date.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace kv840 {
namespace {

class EventListTest : public ::testing::Test {
protected:
    test::EnglishTexts english;
    test::FakeClock clock;
    CListErrors list{english.texts, clock};
    // Stays -1 until the listener fires; the sort test relies on this to show that unsorted replay
    // reports nothing.
    int reportedCount = -1;

    void SetUp() override {
        list.setRowCountListener([this](int count) { reportedCount = count; });
    }
    // Lists codes in display order, top row first. The tests expect this order to differ from the
    // storage order of rows(): display row 0 is the newest active row, while rows().front() is the
    // oldest past row.
    std::vector<int> displayCodes() const {
        std::vector<int> codes;
        for (int r = 0; r < list.rowCount(); ++r) {
            codes.push_back(list.displayRow(r).code);
        }
        return codes;
    }
};

// Entry i carries code 1 << i, so 1, 8, 2048 and 8192 sit at indices 0, 3, 11 and 13. Between the
// unknown bit 0 and the no-communication bit 13, channel n uses bit 3n-2 for closure (the
// shortCircuit helper), 3n-1 for breakage and 3n for the setpoint. So breakage(2) is 1 << 5 = 32,
// shortCircuit(4) is 1 << 10 = 1024 and setpointExceeded(3) is 1 << 9 = 512.
TEST_F(EventListTest, DefinitionsCoverEveryBitWithTextAndColour) {
    const auto& defs = list.definitions();
    ASSERT_EQ(defs.size(), 14u);
    EXPECT_EQ(defs[0].code, 1);
    EXPECT_EQ(defs[0].text, "Uncnown event");
    EXPECT_EQ(defs[0].colour, rgb(147, 147, 255));
    EXPECT_EQ(defs[1].text, "The closure of the sensor channel 1");
    EXPECT_EQ(defs[1].colour, rgb(255, 147, 149));
    EXPECT_EQ(defs[3].code, 8);
    EXPECT_EQ(defs[3].text, "Exceeding the set point channel 1");
    EXPECT_EQ(defs[3].colour, rgb(255, 237, 147));
    EXPECT_EQ(defs[11].code, 2048);
    EXPECT_EQ(defs[11].text, "Breakage sensor channel 4");
    EXPECT_EQ(defs[12].colour, rgb(255, 237, 147));
    EXPECT_EQ(defs[13].code, 8192);
    EXPECT_EQ(defs[13].text, "No communication with the device!");
    EXPECT_EQ(defs[13].colour, rgb(255, 147, 149));
    // The bit helpers agree with the definitions.
    EXPECT_EQ(event::shortCircuit(4), 1024u);
    EXPECT_EQ(event::breakage(2), 32u);
    EXPECT_EQ(event::setpointExceeded(3), 512u);
}

// RaiseEvents returns 1 for a newly active bit and 0 for a bit already active, adding no row then;
// ClearEvents likewise returns 0 for a bit already clear. The clock is moved before the second
// raise so the two rows carry different times and time texts.
TEST_F(EventListTest, RaisingAnActiveBitAgainAddsNoRowButRaisingAfterClearDoes) {
    EXPECT_EQ(list.RaiseEvents(2, true), 1);
    EXPECT_EQ(list.RaiseEvents(2, true), 0);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.ClearEvents(2, true), 1);
    EXPECT_EQ(list.ClearEvents(2, true), 0);
    clock.setLocal({2024, 12, 16, 9, 41, 0});
    EXPECT_EQ(list.RaiseEvents(2, true), 1);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(reportedCount, 2);
    // The new active row is on top, the first one stays below as a past event.
    EXPECT_EQ(list.displayRow(0).active, 1);
    EXPECT_EQ(list.displayRow(0).timeText, "16.12.2024 / 09:41:00");
    EXPECT_EQ(list.displayRow(1).active, 0);
    EXPECT_EQ(list.displayRow(1).timeText, "16.12.2024 / 09:40:05");
}

// setpointExceeded(2) is bit 6, code 64. The row copies text and colour from that definition and
// takes the OLE date of the fake clock's time as its time.
TEST_F(EventListTest, RaisedRowCarriesDefinitionTimeAndIcon) {
    list.RaiseEvents(event::setpointExceeded(2), true);
    const CListDataItem& row = list.displayRow(0);
    EXPECT_EQ(row.text, "Exceeding the set point channel 2");
    EXPECT_EQ(row.colour, rgb(255, 237, 147));
    EXPECT_EQ(row.code, 64);
    EXPECT_EQ(row.image, 0);
    EXPECT_EQ(row.active, 1);
    EXPECT_DOUBLE_EQ(row.time, toOleDate({2024, 12, 16, 9, 40, 5}));
}

// 16384 is bit 14, past the last of the 14 definitions. The row therefore borrows definition 0's
// text, code 1 and colour, and appends the bit in hex, while the active mask still holds the raw
// bit.
TEST_F(EventListTest, BitWithoutDefinitionIsShownAsUnknownAndKeepsCodeOne) {
    EXPECT_EQ(list.RaiseEvents(16384, true), 1);
    ASSERT_EQ(list.rowCount(), 1);
    const CListDataItem& row = list.displayRow(0);
    EXPECT_EQ(row.text, "Uncnown event (ID:0x4000)");
    EXPECT_EQ(row.code, 1);
    EXPECT_EQ(row.colour, rgb(147, 147, 255));
    EXPECT_EQ(list.activeMask(), 16384u);
    // Clearing the bit finds no row with its code: the row stays active.
    EXPECT_EQ(list.ClearEvents(16384, true), 1);
    // The mask and the rows are kept apart: the bit leaves the mask even though no row changed.
    EXPECT_EQ(list.activeMask(), 0u);
    EXPECT_EQ(list.displayRow(0).active, 1);
}

// Bit 0 has a definition of its own, yet its text still gets the hex suffix, here 0x1, like a bit
// with no definition.
TEST_F(EventListTest, BitZeroIsAlsoFormattedAsUnknown) {
    list.RaiseEvents(1, true);
    EXPECT_EQ(list.displayRow(0).text, "Uncnown event (ID:0x1)");
}

TEST_F(EventListTest, ActiveMaskFollowsRaiseAndClear) {
    // 2 | 8 raises bits 1 and 3; clearing 2 leaves only 8 in the mask.
    list.RaiseEvents(2 | 8, true);
    list.ClearEvents(2, true);
    EXPECT_EQ(list.activeMask(), 8u);
    EXPECT_EQ(list.ClearEvents(4, true), 0); // never raised
}

TEST_F(EventListTest, ClearedRowMovesBelowEveryActiveRow) {
    // Times one second apart fix the order among the three rows.
    clock.setLocal({2024, 12, 16, 9, 0, 1});
    list.RaiseEvents(2, true);
    clock.setLocal({2024, 12, 16, 9, 0, 2});
    list.RaiseEvents(8, true);
    clock.setLocal({2024, 12, 16, 9, 0, 3});
    list.RaiseEvents(16, true);
    // Active rows show newest first: 16 at 09:00:03, then 8, then 2.
    EXPECT_EQ(displayCodes(), (std::vector<int>{16, 8, 2}));
    list.ClearEvents(16, true);
    // The cleared row 16 drops below both rows that are still active.
    EXPECT_EQ(displayCodes(), (std::vector<int>{8, 2, 16}));
    // Past rows show the most recently raised first.
    list.ClearEvents(2, true);
    // Both 16 and 2 are past now; 16 was raised at 09:00:03, later than 2 at 09:00:01, so it shows
    // first.
    EXPECT_EQ(displayCodes(), (std::vector<int>{8, 16, 2}));
}

TEST_F(EventListTest, ClearMarksOnlyTheOldestActiveRowOfTheCode) {
    // Replay without sorting can leave two active rows of one code (an unknown
    // bit shares code 1 with bit 0).
    list.RaiseEvents(1, false, 10.0);
    list.RaiseEvents(16384, false, 11.0);
    list.ClearEvents(1, false);
    EXPECT_EQ(list.rows()[0].active, 0);
    EXPECT_EQ(list.rows()[1].active, 1);
}

TEST_F(EventListTest, SortIsStableAndOrdersPastRowsByTime) {
    // Replayed out of order with explicit times, sorted once at the end.
    list.RaiseEvents(2, false, 45000.50);
    list.RaiseEvents(8, false, 45000.10);
    list.RaiseEvents(16, false, 45000.30);
    list.RaiseEvents(32, false, 45000.20);
    // 2, 8 and 16 become past rows, while 32 stays active.
    list.ClearEvents(2 | 8 | 16, false);
    EXPECT_EQ(reportedCount, -1); // no refresh asked yet
    // Sorting puts past rows first by ascending time (8 at .10, 16 at .30, 2 at .50) and active
    // rows after them.
    list.SortRows();
    // Unsorted calls do not report the count, so the caller reports it once after sorting.
    list.notifyRowCount();
    EXPECT_EQ(reportedCount, 4);
    std::vector<int> arrayCodes;
    for (const auto& row : list.rows()) {
        arrayCodes.push_back(row.code);
    }
    // Past rows oldest first, then the active one.
    EXPECT_EQ(arrayCodes, (std::vector<int>{8, 16, 2, 32}));
    // Equal keys keep their order: active rows stay in raising order.
    list.RaiseEvents(64 | 128, true, 45000.0);
    // 64 and 128 carry time 45000.0, earlier than row 32 at 45000.20, yet land after it. Time is
    // not a key among active rows, and the stable sort keeps raising order.
    EXPECT_EQ(list.rows()[3].code, 32);
    EXPECT_EQ(list.rows()[4].code, 64);
    EXPECT_EQ(list.rows()[5].code, 128);
}

TEST_F(EventListTest, FullListDropsTheOldestPastRow) {
    // 99 past rows of bit 2 at increasing times, one active row of bit 8.
    list.RaiseEvents(8, true, 50000.0);
    // Each pass adds a row at time 40000 + i and makes it past at once, giving 1 + 99 = 100 rows,
    // the cap.
    for (int i = 0; i < 99; ++i) {
        list.RaiseEvents(2, true, 40000.0 + i);
        list.ClearEvents(2, true);
    }
    ASSERT_EQ(list.rowCount(), 100);
    EXPECT_DOUBLE_EQ(list.rows().front().time, 40000.0);
    // This 101st row evicts the storage front, the past row at 40000.0, so the count stays 100 and
    // the front becomes 40001.0; the active row of bit 8 is kept.
    list.RaiseEvents(4, true, 60000.0);
    ASSERT_EQ(list.rowCount(), 100);
    EXPECT_DOUBLE_EQ(list.rows().front().time, 40001.0);
    EXPECT_EQ(displayCodes().front(), 4);
    EXPECT_EQ(reportedCount, 100);
}

TEST_F(EventListTest, TimeTextOfGivenAndUnconvertibleTimes) {
    list.RaiseEvents(2, true, toOleDate({2023, 1, 2, 3, 4, 5}));
    // Day and month are not zero-padded; the time fields are.
    EXPECT_EQ(list.displayRow(0).timeText, "2.1.2023 / 03:04:05");
    // Far outside the convertible range (fromOleDate already rejects 3e6), so every field of the
    // text shows -1, with the time fields still padded to two places.
    list.RaiseEvents(4, true, 1e12);
    EXPECT_EQ(list.displayRow(0).timeText, "-1.-1.-1 / -01:-01:-01");
}

TEST_F(EventListTest, ClearAllEmptiesListAndMask) {
    // 8192 is the no-communication bit 13.
    list.RaiseEvents(2 | 8 | 8192, true);
    list.ClearAll();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.activeMask(), 0u);
    // ClearAll also reports the new count of 0 through the listener.
    EXPECT_EQ(reportedCount, 0);
    // The same bits can be raised afresh.
    EXPECT_EQ(list.RaiseEvents(2, true), 1);
}

// A local date-time and the OLE date value it must convert to and from.
struct OleCase {
    LocalDateTime when;
    double ole;
};

class OleDateTest : public ::testing::TestWithParam<OleCase> {};

TEST_P(OleDateTest, ConvertsBothWays) {
    const OleCase& c = GetParam();
    EXPECT_DOUBLE_EQ(toOleDate(c.when), c.ole);
    const auto back = fromOleDate(c.ole);
    ASSERT_TRUE(back.has_value());
    // The round trip is compared as formatted text.
    EXPECT_EQ(formatDateTime(*back), formatDateTime(c.when));
}

// OLE dates count days from 30.12.1899 and hold the time as a fraction of a day, so 2.0 is
// 1.1.1900, .5 is noon and .75 is 18:00. For negative values the fraction still adds time to the
// day: -1.25 is 29.12.1899 06:00, not 18:00 of the day before.
INSTANTIATE_TEST_SUITE_P(Dates, OleDateTest,
                         ::testing::Values(OleCase{{1899, 12, 30, 0, 0, 0}, 0.0},
                                           OleCase{{1900, 1, 1, 0, 0, 0}, 2.0},
                                           OleCase{{1899, 12, 29, 6, 0, 0}, -1.25},
                                           OleCase{{2000, 2, 29, 12, 0, 0}, 36585.5},
                                           OleCase{{2024, 12, 16, 18, 0, 0}, 45642.75}));

TEST(OleDate, RoundsToTheNearestSecondAndRejectsOutOfRange) {
    // 45642.0 is 16.12.2024 00:00:00. A tenth of a second earlier is 15.12.2024 23:59:59.9, which
    // rounds up across midnight to the next day.
    const double almostMidnight = 45642.0 - 0.1 / 86400.0;
    EXPECT_EQ(formatOleDate(almostMidnight), "16.12.2024 / 00:00:00");
    // Values far outside the date range, and NaN, yield no value rather than a date.
    EXPECT_FALSE(fromOleDate(3e6).has_value());
    EXPECT_FALSE(fromOleDate(-7e5).has_value());
    EXPECT_FALSE(fromOleDate(std::numeric_limits<double>::quiet_NaN()).has_value());
}

} // namespace
} // namespace kv840
