/*
 * Tests the trend chart's geometry and drawing state. This covers the scroll period, the plot's
 * size and anchor points, the temperature and time ticks, the value and setpoint rows, the label
 * placement and crosshair bounds, and the trace that joins successive points. Every expected
 * number comes from a fixed client size and temperature range.
 */
#include "trend_model.h"

#include <gtest/gtest.h>

using kv840::TrendScale;
using kv840::TrendTrace;

struct PeriodCase {
    int minutes;
    int width;
    int periodMs;
};

class TrendPeriod : public ::testing::TestWithParam<PeriodCase> {};

// The period is minutes × 60000 divided by the width and truncated. For example, 600000 / 300 =
// 2000, 600000 / 7 = 85714 and 60000 / 600 = 100. A width of zero or less, or zero minutes, gives
// 0.
TEST_P(TrendPeriod, OnePixelPerPeriodCoversTheMinutes) {
    const PeriodCase& c = GetParam();
    EXPECT_EQ(TrendScale::scrollPeriodMs(c.minutes, c.width), c.periodMs);
}

INSTANTIATE_TEST_SUITE_P(Periods, TrendPeriod,
                         ::testing::Values(PeriodCase{10, 300, 2000}, PeriodCase{10, 400, 1500},
                                           PeriodCase{10, 7, 85714}, PeriodCase{1, 600, 100},
                                           PeriodCase{10, 0, 0}, PeriodCase{10, -5, 0},
                                           PeriodCase{0, 300, 0}));

// At 330 by 223 the plot is 300 by 200, with the head column at 297, the time axis at 203 and the
// lines ending at 327. The step thresholds give 1 for a range of 25, 2 for 26, 5 for 51 and 10 for
// 101.
TEST(TrendScaleGeometry, StripSizeAndStepThresholds) {
    const TrendScale s(330, 223, -40.0f, 200.0f);
    EXPECT_EQ(s.plotWidth(), 300);
    EXPECT_EQ(s.plotHeight(), 200);
    EXPECT_EQ(s.headX(), 297);
    EXPECT_EQ(s.timeAxisY(), 203);
    EXPECT_EQ(s.lineEndX(), 327);
    // The strip uses 25 where the bar uses 20.
    EXPECT_EQ(TrendScale(330, 223, 0, 26).step(), 2);
    EXPECT_EQ(TrendScale(330, 223, 0, 25).step(), 1);
    EXPECT_EQ(TrendScale(330, 223, 0, 51).step(), 5);
    EXPECT_EQ(TrendScale(330, 223, 0, 101).step(), 10);
}

// The range of 240 degrees uses step 10, so labels fall every 20 degrees at y = 203 − degrees. The
// unlabelled short ticks sit at 10, 30 … 190 and at −10 and −30.
TEST(TrendScaleGeometry, DefaultRangeZeroAtY0LabelsUpAndDown) {
    // H = 240: one pixel per degree, zero row 200, y0 = 203.
    const TrendScale s(330, 263, -40.0f, 200.0f);
    EXPECT_EQ(s.zeroRow(), 200);
    EXPECT_EQ(s.scaleZeroY(), 203);
    std::vector<std::pair<int, int>> labelled; // (y, label)
    int shortTicks = 0;
    for (const auto& t : s.temperatureTicks()) {
        if (t.hasLabel) {
            labelled.emplace_back(t.y, t.label);
        } else if (!t.isLong) {
            ++shortTicks;
        }
    }
    const std::vector<std::pair<int, int>> expected{
        {203, 0},  {183, 20}, {163, 40}, {143, 60}, {123, 80},  {103, 100}, {83, 120},
        {63, 140}, {43, 160}, {23, 180}, {3, 200},  {223, -20}, {243, -40}};
    EXPECT_EQ(labelled, expected);
    EXPECT_EQ(shortTicks, 12); // ten above zero, two below
}

// Ranges of ±2e9 and ±1.5e38 must still produce ticks. There can be no more of them than plot rows
// plus 2, and each must lie between 0 and the time axis.
TEST(TrendScaleGeometry, HugeRangeNeverHasMoreTicksThanRows) {
    for (const float limit : {2.0e9f, 1.5e38f}) {
        const TrendScale s(330, 263, -limit, limit);
        const std::vector<kv840::TrendTempTick> ticks = s.temperatureTicks();
        ASSERT_FALSE(ticks.empty()) << limit;
        EXPECT_LE(ticks.size(), static_cast<size_t>(s.plotHeight()) + 2) << limit;
        for (const auto& t : ticks) {
            EXPECT_GE(t.y, 0);
            EXPECT_LE(t.y, s.timeAxisY());
        }
    }
}

// A range of 0 to 100 has step 5, which gives ticks at 0, 5 … 100 (21) plus one zero tick of the
// downward run, 22 in all. With a 0 maximum the zero line sits at kPlotTop and no label may be
// above 0.
TEST(TrendScaleGeometry, RangeEndingAtZeroHasNoTicksPastIt) {
    // Minimum 0 and maximum 0 are both legal slider ends; no tick may come out of a division
    // by a zero step count.
    const TrendScale up(330, 223, 0.0f, 100.0f);
    const auto upTicks = up.temperatureTicks();
    EXPECT_EQ(up.scaleZeroY(), up.timeAxisY());
    for (const auto& t : upTicks) {
        EXPECT_GE(t.y, TrendScale::kPlotTop);
        EXPECT_LE(t.y, up.timeAxisY());
    }
    EXPECT_EQ(upTicks.size(), 21u + 1u); // 0..100 by 5, plus the zero tick of the down run

    const TrendScale down(330, 223, -40.0f, 0.0f);
    EXPECT_EQ(down.scaleZeroY(), TrendScale::kPlotTop);
    for (const auto& t : down.temperatureTicks()) {
        EXPECT_GE(t.y, TrendScale::kPlotTop);
        EXPECT_LE(t.y, down.timeAxisY());
        EXPECT_LE(t.label, 0);
    }
}

// A width of 333 gives 300 px for ten minutes, so a tick falls every 5 px. That makes 61 ticks
// from x 330 down to x 30, and every sixth one is long and carries its minute. Zero minutes give
// none.
TEST(TrendScaleGeometry, TimeTicksRunFromNowAtTheRightToTenMinutesAtTheLeft) {
    const TrendScale s(333, 223, -40.0f, 200.0f); // (333 - 33) / 60 = 5 px per ten seconds
    const auto ticks = s.timeTicks(10);
    ASSERT_EQ(ticks.size(), 61u);
    EXPECT_EQ(ticks.front(), (kv840::TrendTimeTick{330, true, 0}));
    EXPECT_EQ(ticks[1], (kv840::TrendTimeTick{325, false, 0}));
    EXPECT_EQ(ticks[6], (kv840::TrendTimeTick{300, true, 1}));
    EXPECT_EQ(ticks.back(), (kv840::TrendTimeTick{30, true, 10}));
    EXPECT_TRUE(s.timeTicks(0).empty());
}

// With one row per degree, 100 degrees lands on row 100. Rows are clamped to 0 and 239, the last
// of 240 rows. The setpoint is 3 px lower than the value row and may reach 243.
TEST(TrendScaleGeometry, RowsOfValuesAndSetpointStayOnTheStrip) {
    const TrendScale s(330, 263, -40.0f, 200.0f); // H = 240
    EXPECT_EQ(s.valueRow(0.0f), 200);
    EXPECT_EQ(s.valueRow(100.0f), 100);
    EXPECT_EQ(s.valueRow(200.0f), 0);
    EXPECT_EQ(s.valueRow(260.0f), 0);
    EXPECT_EQ(s.valueRow(-40.0f), 239);
    EXPECT_EQ(s.valueRow(-80.0f), 239); // not mirrored back up the strip
    EXPECT_EQ(s.setpointY(100.0f), 103);
    EXPECT_EQ(s.setpointY(-80.0f), 243);
    EXPECT_EQ(s.setpointY(300.0f), 3);
}

// A zero-width range can still be drawn but has no scale or ticks, and its values sit on the
// bottom row, 199. A reversed range has no scale either. A width of 33 or a height of 23 cannot be
// drawn at all.
TEST(TrendScaleGeometry, NoScaleWithoutExtentOrRoom) {
    const TrendScale flat(330, 223, 0.0f, 0.0f);
    EXPECT_TRUE(flat.drawable());
    EXPECT_FALSE(flat.hasScale());
    EXPECT_TRUE(flat.temperatureTicks().empty());
    EXPECT_EQ(flat.valueRow(50.0f), 199);
    EXPECT_FALSE(TrendScale(330, 223, 10.0f, -10.0f).hasScale());
    EXPECT_FALSE(TrendScale(33, 223, -40.0f, 200.0f).drawable());
    EXPECT_FALSE(TrendScale(330, 23, -40.0f, 200.0f).drawable());
}

// Temperature labels sit at x 4, centred on their tick: 100 − 12/2 = 94. They are clamped between
// 0 and 211, which is 223 − 12. Time labels are centred on their tick and kept between 0 and 327
// minus the label's width: 327 − 20 = 307.
TEST(TrendScaleGeometry, LabelsAreKeptInsideTheClientArea) {
    const TrendScale s(330, 223, -40.0f, 200.0f);
    EXPECT_EQ(s.temperatureLabelOrigin(14, 12, 100), (kv840::TextOrigin{4, 94}));
    EXPECT_EQ(s.temperatureLabelOrigin(14, 12, 3), (kv840::TextOrigin{4, 0}));
    EXPECT_EQ(s.temperatureLabelOrigin(14, 12, 222), (kv840::TextOrigin{4, 211}));
    EXPECT_EQ(s.timeLabelOrigin(20, 12, 200), (kv840::TextOrigin{190, 211}));
    EXPECT_EQ(s.timeLabelOrigin(20, 12, 327), (kv840::TextOrigin{307, 211})); // "0m"
    EXPECT_EQ(s.timeLabelOrigin(26, 12, 30), (kv840::TextOrigin{17, 211}));   // "10m"
    EXPECT_EQ(s.timeLabelOrigin(26, 12, 5), (kv840::TextOrigin{0, 211}));
}

// The crosshair shows only for x from 20 to 326 and y from 3 to 212, inclusive.
TEST(TrendScaleGeometry, CrosshairOnlyInsideItsArea) {
    const TrendScale s(330, 223, -40.0f, 200.0f);
    EXPECT_TRUE(s.crosshairVisible(20, 3));
    EXPECT_TRUE(s.crosshairVisible(326, 212));
    EXPECT_FALSE(s.crosshairVisible(19, 100));
    EXPECT_FALSE(s.crosshairVisible(327, 100));
    EXPECT_FALSE(s.crosshairVisible(100, 2));
    EXPECT_FALSE(s.crosshairVisible(100, 213));
}

// After reset, the last point is (297, 200). Each add draws a segment from the last point to the
// new one at the head column, and each scroll moves the last point one pixel left. So after two
// scrolls the next segment runs from 295 to 297.
TEST(TrendTraceBook, FastValuesShareTheHeadColumnAndScrollMovesTheLastPoint) {
    TrendTrace trace;
    trace.reset(297, 200);
    EXPECT_EQ(trace.add(150), (TrendTrace::Segment{{297, 200}, {297, 150}}));
    EXPECT_EQ(trace.add(120), (TrendTrace::Segment{{297, 150}, {297, 120}}));
    trace.scroll();
    trace.scroll();
    EXPECT_EQ(trace.last(), (kv840::TrendPoint{295, 120}));
    EXPECT_EQ(trace.add(130), (TrendTrace::Segment{{295, 120}, {297, 130}}));
    trace.reset(297, 200);
    EXPECT_EQ(trace.last(), (kv840::TrendPoint{297, 200}));
}
