/*
 * Tests a history that files timed values into time buckets and reads them back as columns running
 * back from a given moment. Each column keeps its first, lowest, highest and last value, and a
 * column with no data is marked as having no values. Old buckets are dropped once they fall beyond
 * the history's span.
 */
#include "trend_history.h"

#include <gtest/gtest.h>

namespace {

using kv840::TrendHistory;
using Column = TrendHistory::Column;

// columns(10000, 3, 1000.0) covers the three seconds before 10000, with the newest column last.
// The values 20, 5, 30, 12 and 15 give first 20, lowest 5, highest 30 and last 15. The second
// before them holds nothing.
TEST(TrendHistory, ColumnsKeepFirstLowestHighestAndLast) {
    TrendHistory history;
    // One value between two and three seconds ago, five within the last second.
    history.add(7'500, 7.0f);
    for (float v : {20.0f, 5.0f, 30.0f, 12.0f}) {
        history.add(9'500, v);
    }
    history.add(9'950, 15.0f);
    const std::vector<Column> columns = history.columns(10'000, 3, 1000.0);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2], (Column{true, 20.0f, 5.0f, 30.0f, 15.0f}));
    EXPECT_FALSE(columns[1].hasValues);
    EXPECT_EQ(columns[0], (Column{true, 7.0f, 7.0f, 7.0f, 7.0f}));
}

// With a 60 s span and one value a second for 180 s, at most 62 buckets may stay. Ten one-second
// columns back from 180000 end with 180 and begin with 170.
TEST(TrendHistory, ForgetsWhatLiesBeyondItsSpanAndOutsideTheColumns) {
    TrendHistory history(60'000);
    for (int64_t t = 0; t <= 180'000; t += 1000) {
        history.add(t, static_cast<float>(t / 1000));
    }
    // One minute of one-second buckets, and the bucket that straddles its start.
    EXPECT_LE(history.bucketCount(), 62u);
    const std::vector<Column> columns = history.columns(180'000, 10, 1000.0);
    EXPECT_EQ(columns[9].last, 180.0f);
    EXPECT_EQ(columns[0].last, 170.0f); // nine to ten seconds ago
}

// A value timed before the newest one is not given an earlier bucket. It joins the newest bucket,
// so the first stays 1 and the last becomes 2.
TEST(TrendHistory, ATimeGoingBackwardsJoinsTheNewestBucket) {
    TrendHistory history;
    history.add(5'000, 1.0f);
    history.add(4'000, 2.0f);
    EXPECT_EQ(history.bucketCount(), 1u);
    EXPECT_EQ(history.columns(5'000, 1, 500.0)[0], (Column{true, 1.0f, 1.0f, 2.0f, 2.0f}));
}

// A width of zero gives no columns at all. A pace of zero still gives the four columns, but all of
// them are empty.
TEST(TrendHistory, NoColumnsWithoutWidthOrPace) {
    TrendHistory history;
    history.add(1'000, 1.0f);
    EXPECT_TRUE(history.columns(1'000, 0, 100.0).empty());
    EXPECT_FALSE(history.columns(1'000, 4, 0.0)[3].hasValues);
}

} // namespace
