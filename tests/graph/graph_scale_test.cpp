// Pixel sizes by resolution, the data <-> pixel mapping, grid positions, label texts and the
// places of labels and the read-out box.
#include "graph_labels.h"
#include "graph_layout.h"
#include "graph_test_support.h"

#include <gtest/gtest.h>

using kv840::GraphLayout;
using kv840::GraphMap;
using kv840::PlotArea;
using kv840::TextBox;

namespace {

using kv840::test::plainLayout;

// Checks the graph's geometry and text helpers against hand-worked numbers: display sizes scaled
// from a resolution, times mapped to columns and values to rows for the shared plain layout, grid
// line positions, axis and read-out texts, and where label and read-out boxes sit around the plot
// area. Each case builds its own inputs and keeps no shared state, so the tests run in any order.
// kBegin is the window start every map here uses, so kBegin plus n cells lands on column 40 + 10n.
constexpr double kBegin = 100.0;
constexpr double kDay = 0.03125; // per cell, so kDay / 8 is 1.25 pixels

} // namespace

// Expected sizes at one resolution; the tables below are the 96-dpi sizes times dpi / 96 rounded
// to nearest with halves up (a 5-pixel cell height gives 7.5, hence 8, at 144), and font11 is 11
// points times dpi / 72 rounded (14.67 gives 15 at 96).
struct MetricsCase {
    int dpi;
    int cellWidth, cellHeight, left, right, top, bottom, longTick, shortTick, gap, cursor;
    int pen1, marker1, font11;
};

class Metrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(Metrics, DesignSizesScaleWithTheResolution) {
    const MetricsCase& c = GetParam();
    const kv840::GraphMetrics m(kv840::GraphDpi{c.dpi, c.dpi});
    EXPECT_EQ(m.cellWidth, c.cellWidth);
    EXPECT_EQ(m.cellHeight, c.cellHeight);
    EXPECT_EQ(m.marginLeft, c.left);
    EXPECT_EQ(m.marginRight, c.right);
    EXPECT_EQ(m.marginTop, c.top);
    EXPECT_EQ(m.marginBottom, c.bottom);
    EXPECT_EQ(m.longTickX, c.longTick);
    EXPECT_EQ(m.longTickY, c.longTick);
    EXPECT_EQ(m.shortTickX, c.shortTick);
    EXPECT_EQ(m.labelGapY, c.gap);
    EXPECT_EQ(m.cursorPenWidth, c.cursor);
    EXPECT_EQ(m.seriesPenWidth(1), c.pen1);
    EXPECT_EQ(m.markerSize(1), c.marker1);
    EXPECT_EQ(m.fontPixels(11), c.font11);
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, Metrics,
    ::testing::Values(MetricsCase{96, 10, 5, 40, 5, 5, 35, 8, 4, 3, 1, 1, 6, 15},
                      MetricsCase{120, 13, 6, 50, 6, 6, 44, 10, 5, 4, 1, 1, 8, 18},
                      MetricsCase{144, 15, 8, 60, 8, 8, 53, 12, 6, 5, 2, 2, 9, 22},
                      MetricsCase{192, 20, 10, 80, 10, 10, 70, 16, 8, 6, 2, 2, 12, 29}));

// With 192 across and 96 down, the horizontal sizes double while the vertical ones keep their
// 96-dpi values, so longTickX and longTickY, equal in the square cases, differ here (16 and 8).
TEST(Metrics, WidthsUseTheHorizontalAndHeightsTheVerticalResolution) {
    const kv840::GraphMetrics m(kv840::GraphDpi{192, 96});
    EXPECT_EQ(m.cellWidth, 20);
    EXPECT_EQ(m.cellHeight, 5);
    EXPECT_EQ(m.marginLeft, 80);
    EXPECT_EQ(m.marginBottom, 35);
    EXPECT_EQ(m.longTickX, 16);
    EXPECT_EQ(m.longTickY, 8);
    // A width of 0 or less from the settings file still draws a line of one pixel.
    EXPECT_EQ(kv840::GraphMetrics().seriesPenWidth(0), 1);
    EXPECT_EQ(kv840::GraphMetrics().seriesPenWidth(-4), 1);
    // A resolution too low for a whole cell still gives cells of one pixel.
    EXPECT_EQ(kv840::GraphMetrics(kv840::GraphDpi{4, 4}).cellHeight, 1);
}

struct ColumnCase {
    const char* name;
    double offset; // days after the window begin
    int x;         // -1: not drawn
};

class MapColumn : public ::testing::TestWithParam<ColumnCase> {};

// A time maps to ceil((time − begin) / daysPerCell × pixelsPerCellX) pixels right of L; drawn
// means the column falls in L .. R with both edges included, and x is checked only then.
TEST_P(MapColumn, RoundsUpToWholePixelsWithinLToR) {
    const ColumnCase& c = GetParam();
    const GraphMap map(plainLayout(), kBegin);
    int x = -1;
    const bool drawn = map.column(kBegin + c.offset, x);
    EXPECT_EQ(drawn, c.x >= 0);
    if (drawn) {
        EXPECT_EQ(x, c.x);
    }
}

// With kDay / 8 being 1.25 pixels: 1.25 rounds up to column 42, −1.25 rounds up to −1 and lands on
// 39 left of L, and 401.25 rounds up to 402 right of R; huge and NaN times are not drawn.
INSTANTIATE_TEST_SUITE_P(
    Times, MapColumn,
    ::testing::Values(ColumnCase{"atTheLeftEdge", 0.0, 40},
                      ColumnCase{"fractionRoundsUp", kDay / 8, 42},
                      ColumnCase{"wholePixels", kDay / 2, 45},
                      // ceil(-0.625) is 0: by the rounding rule this one lands on L.
                      ColumnCase{"underAPixelBeforeLandsOnL", -kDay / 16, 40},
                      ColumnCase{"morePixelBefore", -kDay / 8, -1},
                      ColumnCase{"atTheRightEdge", 40 * kDay, 440},
                      ColumnCase{"pastTheRightEdge", 40 * kDay + kDay / 8, -1},
                      ColumnCase{"hugeTime", 1e300, -1}, ColumnCase{"notANumber", NAN, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MapRow, ValuesToRowsLimitedToThePlotArea) {
    const GraphMap map(plainLayout(), kBegin);
    EXPECT_EQ(map.row(0.0), 205);
    EXPECT_EQ(map.row(20.0), 105);
    EXPECT_EQ(map.row(40.0), 5);
    EXPECT_EQ(map.row(0.3), 204);  // 1.5 pixels cut to 1
    EXPECT_EQ(map.row(1000.0), 5); // above the (manual) maximum: the top edge
    EXPECT_EQ(map.row(-0.3), 205); // below the bottom edge
    EXPECT_EQ(map.row(1e300), 5);  // no overflow on wild values
    EXPECT_EQ(map.row(-1e300), 205);
}

// One line per cell, first the cellsUp rows above zero going up, then the cellsDown rows below
// going down, with the zero line itself not listed; every tenth cell on either side is labelled
// with its value, cells times valuePerCell, negative below zero.
TEST(Grid, RowsAboveThenBelowZeroLabelledEveryTenCells) {
    GraphLayout l = plainLayout();
    std::vector<kv840::GridLine> rows = kv840::gridRows(l);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[0], (kv840::GridLine{200, false, 1.0}));
    EXPECT_EQ(rows[9], (kv840::GridLine{155, true, 10.0}));
    EXPECT_EQ(rows[39], (kv840::GridLine{5, true, 40.0}));

    // Range -3.2 .. 1 in 200 rows: zero at 53, 9 cells up and 30 down.
    l.zeroLineY = 53;
    l.cellsUp = 9;
    l.cellsDown = 30;
    // About 5.13 pixels a cell: the first row sits 5 pixels off zero and the tenth 51 (51.28 with
    // the fraction dropped), giving rows[0] at 48, rows[9] at 58 and rows[18] at 104.
    l.pixelsPerCellY = 200.0 / 39;
    l.valuePerCell = 4.2 / 39;
    rows = kv840::gridRows(l);
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_EQ(rows[0].pos, 53 - 5);
    EXPECT_FALSE(rows[8].labelled);
    EXPECT_EQ(rows[9].pos, 53 + 5); // the first row below zero
    EXPECT_EQ(rows[18].pos, 53 + 51);
    EXPECT_TRUE(rows[18].labelled);
    EXPECT_DOUBLE_EQ(rows[18].label, -(10 * 4.2 / 39));
}

TEST(Grid, ColumnsIncludeBothEndsAndLabelTheirTimes) {
    const std::vector<kv840::GridLine> columns = kv840::gridColumns(plainLayout(), kBegin);
    ASSERT_EQ(columns.size(), 41u);
    EXPECT_EQ(columns[0], (kv840::GridLine{40, true, 100.0}));
    EXPECT_EQ(columns[1], (kv840::GridLine{50, false, 100.03125}));
    EXPECT_EQ(columns[10], (kv840::GridLine{140, true, 100.3125}));
    EXPECT_EQ(columns[40], (kv840::GridLine{440, true, 101.25}));
}

// The expected rows fit top + 200 × high / (high − low): for −3 .. 1 that is 5 + 200 × 1/4 = 55,
// and a low of 0 puts zero on the bottom edge.
TEST(Grid, ZeroLineStaysInsideForAnyRange) {
    const PlotArea plot{40, 5, 440, 205};
    EXPECT_EQ(kv840::zeroLineRow(plot, 0.0, 1.0), 205);
    EXPECT_EQ(kv840::zeroLineRow(plot, -1.0, 1.0), 105);
    EXPECT_EQ(kv840::zeroLineRow(plot, -3.0, 1.0), 55);
    // Ranges whose arithmetic overflows still put the line inside the plot area.
    for (const double low : {-1e308, -1.7e308}) {
        for (const double high : {1.0, 1e308}) {
            const int y = kv840::zeroLineRow(plot, low, high);
            EXPECT_GE(y, 5);
            EXPECT_LE(y, 205);
        }
    }
}

// --- texts ---------------------------------------------------------------------------------

TEST(Labels, ValueFormatsByMagnitude) {
    // Magnitudes of 10 and more keep one decimal; below that 9.0 and 0.5 keep three while 9.5
    // takes one, so the switch lies between 9.0 and 9.5, and the sign plays no part.
    EXPECT_EQ(kv840::valueLabel(-10.0), "-10.0");
    EXPECT_EQ(kv840::valueLabel(-0.5), "-0.500");
    EXPECT_EQ(kv840::valueLabel(9.0), "9.000");
    EXPECT_EQ(kv840::valueLabel(-9.0), "-9.000");
    EXPECT_EQ(kv840::valueLabel(9.5), "9.5");
    EXPECT_EQ(kv840::valueLabel(138.6), "138.6");
    EXPECT_EQ(kv840::valueLabel(0.0), "0.000");
    EXPECT_STREQ(kv840::kZeroLabel, "0.0 ");
}

struct DateCase {
    const char* name;
    double date;
    kv840::DateFields fields;
};

class OleDate : public ::testing::TestWithParam<DateCase> {};

// Dates are day counts from 30 Dec 1899 with the fraction as time of day; the cases named past
// 9999, before 100 and NaN expect default DateFields.
TEST_P(OleDate, CalendarFields) {
    EXPECT_EQ(kv840::oleDateFields(GetParam().date), GetParam().fields);
}

// The 86399.6-second case shows the time is rounded to the nearest second, carrying into the next
// day; −1.25 is day −1 plus a quarter day, giving 29 Dec at 06:00.
INSTANTIATE_TEST_SUITE_P(
    Dates, OleDate,
    ::testing::Values(
        DateCase{"epoch", 0.0, {1899, 12, 30, 0, 0, 0}},
        DateCase{"firstDayOf1900", 2.0, {1900, 1, 1, 0, 0, 0}},
        DateCase{"lowestLabel", 2.25, {1900, 1, 1, 6, 0, 0}},
        DateCase{"negativeTakesTheFractionAsItStands", -1.25, {1899, 12, 29, 6, 0, 0}},
        DateCase{"noonOfALoggedDay", 40289.5, {2010, 4, 21, 12, 0, 0}},
        DateCase{"roundsToTheNextDay", 40289.0 + 86399.6 / 86400, {2010, 4, 22, 0, 0, 0}},
        DateCase{"leapDay", 39507.75, {2008, 2, 29, 18, 0, 0}},
        DateCase{"lastYear", 2958465.5, {9999, 12, 31, 12, 0, 0}},
        DateCase{"pastYear9999", 2958466.0, {}}, DateCase{"beforeYear100", -657435.0, {}},
        DateCase{"notANumber", NAN, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The time text pads each field to two digits and the date prints day.month.year unpadded; the
// read-out joins them after "X: " and gives the value one decimal, so −3.26 reads "Y: -3.3".
TEST(Labels, TimeLabelAndReadoutTexts) {
    EXPECT_DOUBLE_EQ(kv840::oleDate(2010, 4, 21), 40289.0);
    const double when = kv840::oleDate(2010, 4, 21, 9, 5, 7);
    const kv840::TimeLabel label = kv840::timeLabel(when);
    EXPECT_EQ(label.time, "09:05:07");
    EXPECT_EQ(label.date, "21.4.2010");
    const kv840::ReadoutText readout = kv840::readoutText(when, -3.26);
    EXPECT_EQ(readout.time, "X: 09:05:07 21.4.2010");
    EXPECT_EQ(readout.value, "Y: -3.3");
    // Fields that cannot be had print as -1.
    EXPECT_EQ(kv840::timeLabel(NAN).time, "-01:-01:-01");
    EXPECT_EQ(kv840::timeLabel(NAN).date, "-1.-1.-1");
    // 3e6 days lies past year 9999, so the read-out falls back to the same −1 fields as NaN.
    EXPECT_EQ(kv840::readoutText(3e6, 1.0).time, "X: -01:-01:-01 -1.-1.-1");
}

// --- placement -----------------------------------------------------------------------------

TEST(Placement, ValueLabelsStayBetweenTopAndBottom) {
    // A value label ends gap pixels left of L (40 − 3 − 30 = 7) and is centred on its row with
    // integer halving (100 − 7 = 93); at rows 5 and 205 it is shifted to keep its top at or below
    // T and its bottom at or above B (205 − 15 = 190).
    const PlotArea plot{40, 5, 440, 205};
    EXPECT_EQ(kv840::valueLabelBox(100, 30, 15, plot, 3), (TextBox{7, 93, 30, 15}));
    EXPECT_EQ(kv840::valueLabelBox(5, 30, 15, plot, 3), (TextBox{7, 5, 30, 15}));
    EXPECT_EQ(kv840::valueLabelBox(205, 30, 15, plot, 3), (TextBox{7, 190, 30, 15}));
}

TEST(Placement, TimeLabelsStayBetweenLeftAndRight) {
    // A time label hangs gap pixels below B (205 + 3 = 208) centred on its column (240 − 30 =
    // 210), pushed right to start at L or left to end at R (440 − 60 = 380).
    const PlotArea plot{40, 5, 440, 205};
    EXPECT_EQ(kv840::timeLabelBox(240, 60, 30, plot, 3), (TextBox{210, 208, 60, 30}));
    EXPECT_EQ(kv840::timeLabelBox(40, 60, 30, plot, 3), (TextBox{40, 208, 60, 30}));
    EXPECT_EQ(kv840::timeLabelBox(440, 60, 30, plot, 3), (TextBox{380, 208, 60, 30}));
}

struct ReadoutCase {
    const char* name;
    int x;
    int y;
    int left;
    int top;
};

class ReadoutPlace : public ::testing::TestWithParam<ReadoutCase> {};

// The box is the text size plus 6 across and 9 down, put 10 pixels right of and below the cursor;
// where it would reach R or B it moves to end 10 pixels before the cursor instead, e.g. 324 + 10 +
// 106 = 440 touches R, so left becomes 324 − 10 − 106 = 208.
TEST_P(ReadoutPlace, RightAndBelowUnlessTooCloseToTheEdges) {
    const ReadoutCase& c = GetParam();
    const TextBox box = kv840::readoutBox(c.x, c.y, 100, 30, PlotArea{40, 5, 440, 205});
    EXPECT_EQ(box, (TextBox{c.left, c.top, 106, 39}));
}

INSTANTIATE_TEST_SUITE_P(Cursors, ReadoutPlace,
                         ::testing::Values(ReadoutCase{"roomy", 100, 50, 110, 60},
                                           ReadoutCase{"justFitsRight", 323, 50, 333, 60},
                                           ReadoutCase{"nearTheRightEdge", 324, 50, 208, 60},
                                           ReadoutCase{"justFitsBelow", 100, 155, 110, 165},
                                           ReadoutCase{"reachingTheBottom", 100, 156, 110, 107},
                                           ReadoutCase{"bottomRightCorner", 400, 200, 284, 151}),
                         [](const auto& info) { return std::string(info.param.name); });
