// The graph model without a window: value range, layout, zoom, scroll, go-to, cursor and the
// mouse rules, against a canvas that only counts what it is asked to do.
#include "graph_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using kv840::GraphModel;
using kv840::GraphPoint;

namespace {

// Stands in for the widget's drawing surface. hasPicture reports the picture field, and the two
// counters record how often the model rebuilds the picture and how often it only asks for a
// repaint. Tests reset the counters and compare them, and they set picture to false to make Redraw
// fail.
class CountingCanvas : public kv840::IGraphCanvas {
public:
    bool hasPicture() const override { return picture; }
    void renderPicture() override { ++renders; }
    void requestRepaint() override { ++repaints; }

    // True by default so that Redraw can succeed. RedrawFailsWithoutAPicture clears it.
    bool picture = true;
    int renders = 0;
    int repaints = 0;
};

// 445 x 240 at 96 dpi: plot area L 40, T 5, R 440, B 205; 40 cells across of 10 pixels.
// One series from 0 to 40 over 100.0 .. 101.25: 40 cells of 5 pixels and 1 up, 1/32 day
// per cell, so every number below is exact in binary.
class GraphFixture : public ::testing::Test {
protected:
    // The canvas is attached before the first Redraw so that the render is counted and the layout
    // exists. The counters are then zeroed so that each test counts only its own renders and
    // repaints.
    void SetUp() override {
        model.setCanvas(&canvas);
        model.setClientSize(445, 240);
        model.AddSeries(0x0000ff);
        model.AddPoint(0, 100.0, 0.0);
        model.AddPoint(0, 101.25, 40.0);
        model.SetTimeRange(100.0, 101.25);
        // Every layout number the tests use (cells, pixels per cell, days per cell) comes from
        // this render.
        ASSERT_TRUE(model.Redraw(true));
        canvas.renders = 0;
        canvas.repaints = 0;
    }

    GraphModel model;
    CountingCanvas canvas;
};

} // namespace

// --- value range ------------------------------------------------------------------------

struct RangeCase {
    // The values all go into one series at time 100.0. hidden picks 0 as the second AddSeries
    // argument. minimum and maximum are the range expected afterwards.
    const char* name;
    std::vector<double> values;
    bool hidden;
    double minimum;
    double maximum;
};

class ValueRange : public ::testing::TestWithParam<RangeCase> {};

// Three ways of filling a series must give the same range: point by point through AddPoint, a
// RecalcValueRange(false) over the stored points, and a whole vector handed over through
// SetSeriesPoints.
TEST_P(ValueRange, WidenedByEveryPointAndRecalculatedAlike) {
    const RangeCase& c = GetParam();
    GraphModel model;
    // The hiddenStillCounts case shows that a series added with 0 here still widens the range.
    model.AddSeries(0, c.hidden ? 0 : 1);
    for (const double v : c.values) {
        model.AddPoint(0, 100.0, v);
    }
    EXPECT_DOUBLE_EQ(model.valueMinimum(), c.minimum);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), c.maximum);
    // No canvas is set on this model, so only the range recomputation is checked, not any drawing.
    model.RecalcValueRange(false);
    EXPECT_DOUBLE_EQ(model.valueMinimum(), c.minimum);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), c.maximum);

    // The same points handed over at once widen the range alike.
    GraphModel shared;
    shared.AddSeries(0, c.hidden ? 0 : 1);
    auto points = std::make_shared<std::vector<CUltraGraphData>>();
    for (const double v : c.values) {
        points->push_back({100.0, v});
    }
    ASSERT_TRUE(shared.SetSeriesPoints(0, points));
    EXPECT_DOUBLE_EQ(shared.valueMinimum(), c.minimum);
    EXPECT_DOUBLE_EQ(shared.valueMaximum(), c.maximum);
    shared.RecalcValueRange(false);
    EXPECT_DOUBLE_EQ(shared.valueMinimum(), c.minimum);
    EXPECT_DOUBLE_EQ(shared.valueMaximum(), c.maximum);
}

// The range starts at 0 .. 1 and only widens. {12, 500} gives 0 .. 500, not 12 .. 500, and {0.5,
// -3.2, 0.7} keeps the starting maximum of 1.0. NaN and the infinities leave it alone, so the last
// case ends at 0 .. 3. The third lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueRange,
    ::testing::Values(RangeCase{"between0and1", {0.2, 0.9, 0.0, 1.0}, false, 0.0, 1.0},
                      RangeCase{"negative", {0.5, -3.2, 0.7}, false, -3.2, 1.0},
                      RangeCase{"hiddenStillCounts", {12.0, 500.0}, true, 0.0, 500.0},
                      RangeCase{"bothSides", {-7.5, 80.0, -2.0, 79.0}, false, -7.5, 80.0},
                      RangeCase{
                          "notNumbersIgnored", {NAN, INFINITY, -INFINITY, 3.0}, false, 0.0, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

// adopt must give the same points, order flag and bounds as appending the same points one by one.
// The cases cover an empty vector, a NaN value, a time going back, a NaN time and infinite values.
TEST(GraphSeries, AdoptedPointsKeepTheBoundsAndOrderAppendingThemWouldGive) {
    const std::vector<std::vector<CUltraGraphData>> cases{
        {},
        {{100.0, 5.0}},
        {{100.0, 5.0}, {100.0, -2.0}, {100.5, 9.0}, {101.0, NAN}},
        {{100.0, 1.0}, {99.0, 2.0}, {101.0, 3.0}}, // a time going back ends the order
        {{NAN, 1.0}, {100.0, 2.0}},                // so does a time that is no number
        {{100.0, INFINITY}, {100.1, -INFINITY}, {100.2, 4.0}},
    };
    // SCOPED_TRACE tags any failure with the index of the case that produced it.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        CUltraGraphDataArray appended;
        for (const CUltraGraphData& p : cases[n]) {
            appended.append(p.time, p.value);
        }
        CUltraGraphDataArray adopted;
        // These points have a time going back and bounds of -100 .. 100. adopt must drop them
        // rather than merge them into the result.
        adopted.append(50.0, -100.0); // what was there before goes, bounds and order too
        adopted.append(40.0, 100.0);
        // The copy of the case lives in its own shared buffer, so the pointer check below can tell
        // holding from copying.
        const auto points = std::make_shared<const std::vector<CUltraGraphData>>(cases[n]);
        adopted.adopt(points);
        ASSERT_EQ(adopted.size(), appended.size());
        // Bit for bit: a value that is no number equals nothing, itself neither.
        EXPECT_TRUE(std::equal(adopted.points().begin(), adopted.points().end(),
                               appended.points().begin(),
                               [](const CUltraGraphData& a, const CUltraGraphData& b) {
                                   // Comparing bytes instead of using == lets a NaN match the same
                                   // NaN. With ==, the NaN case could never compare equal.
                                   return std::memcmp(&a, &b, sizeof a) == 0;
                               }));
        EXPECT_EQ(adopted.points().data(), points->data()); // held, not copied
        EXPECT_EQ(adopted.timesAscending(), appended.timesAscending());
        // Bounds must be absent exactly when appending leaves them absent, for example for the
        // empty case.
        ASSERT_EQ(adopted.valueBounds().has_value(), appended.valueBounds().has_value());
        if (appended.valueBounds()) {
            EXPECT_EQ(adopted.valueBounds()->low, appended.valueBounds()->low);
            EXPECT_EQ(adopted.valueBounds()->high, appended.valueBounds()->high);
        }
    }
}

// AddPoint on adopted points must leave the shared vector at its two points while the series grows
// to three. The series' own bounds then become -3 .. 2.
TEST(GraphSeries, AppendingToAdoptedPointsLeavesTheSharedOnesAsTheyWere) {
    const auto points = std::make_shared<const std::vector<CUltraGraphData>>(
        std::vector<CUltraGraphData>{{100.0, 1.0}, {100.5, 2.0}});
    GraphModel model;
    model.AddSeries(0);
    ASSERT_TRUE(model.SetSeriesPoints(0, points));
    // Only series 0 exists, so index 1 is refused.
    EXPECT_FALSE(model.SetSeriesPoints(1, points));
    // AddPoint returns the index of the new point in its series, here the third.
    EXPECT_EQ(model.AddPoint(0, 101.0, -3.0), 2);
    EXPECT_EQ(points->size(), 2u);
    ASSERT_EQ(model.series(0)->size(), 3u);
    EXPECT_EQ(model.series(0)->sample(1), (CUltraGraphData{100.5, 2.0}));
    // These are the series' own bounds, which do not share the model's 0 .. 1 starting range.
    EXPECT_EQ(model.series(0)->valueBounds()->low, -3.0);
    EXPECT_EQ(model.series(0)->valueBounds()->high, 2.0);

    // A null vector empties the series and removes its bounds.
    ASSERT_TRUE(model.SetSeriesPoints(0, nullptr));
    EXPECT_TRUE(model.series(0)->empty());
    EXPECT_FALSE(model.series(0)->valueBounds().has_value());
}

// The value widens the model's range even though no series takes it and AddPoint returns -1. Any
// index outside the list, negative or too large, gives -1.
TEST(GraphSeries, AddPointWidensBeforeItLooksUpTheSeries) {
    GraphModel model;
    EXPECT_EQ(model.AddPoint(0, 100.0, 77.0), -1);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), 77.0);
    model.AddSeries(0);
    EXPECT_EQ(model.AddPoint(0, 100.0, 1.0), 0);
    EXPECT_EQ(model.AddPoint(0, 100.1, 2.0), 1);
    EXPECT_EQ(model.AddPoint(1, 100.2, 3.0), -1);
    EXPECT_EQ(model.AddPoint(-1, 100.2, 3.0), -1);
    model.ClearSeries(5); // outside the list: nothing
    EXPECT_EQ(model.series(0)->size(), 2u);
    // Clearing one series keeps the range until it is recalculated.
    model.ClearSeries(0);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), 77.0);
    // After the clear the series is empty, so recalculating falls back to the 0 .. 1 starting
    // range. This is why the maximum drops from 77 to 1.
    model.RecalcValueRange(false);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), 1.0);
}

// The -5 point must not survive ClearAllPoints. The range returns to 0 .. 1, but the zoom cut
// taken before stays.
TEST_F(GraphFixture, ClearAllPointsResetsTheRangeButKeepsTheZoom) {
    ASSERT_TRUE(model.ZoomIn());
    const double cut = model.zoomCut();
    model.AddPoint(0, 100.5, -5.0);
    model.ClearAllPoints();
    EXPECT_EQ(model.series(0)->size(), 0u);
    EXPECT_DOUBLE_EQ(model.valueMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(model.valueMaximum(), 1.0);
    EXPECT_DOUBLE_EQ(model.zoomCut(), cut);
    model.DeleteAllSeries();
    EXPECT_EQ(model.seriesCount(), 0);
    EXPECT_EQ(model.series(0), nullptr);
}

// Only the true argument re-renders, and the render is followed by one repaint.
TEST_F(GraphFixture, RecalcValueRangeRendersOnlyWhenAsked) {
    model.RecalcValueRange(false);
    EXPECT_EQ(canvas.renders, 0);
    model.RecalcValueRange(true);
    EXPECT_EQ(canvas.renders, 1);
    EXPECT_EQ(canvas.repaints, 1);
}

// --- layout -------------------------------------------------------------------------------

TEST_F(GraphFixture, LayoutNumbers) {
    // The plot is 400 by 200 pixels. 400 / 40 cells gives 10 pixels per cell across. Values 0 ..
    // 40 over 200 pixels give 5 pixels per cell at 1 per cell. 1.25 days / 40 gives 0.03125 days
    // per cell. There are no negative values, so zero sits on the bottom edge. The label step is
    // 10 cells of 0.03125.
    const kv840::GraphLayout& l = model.layout();
    EXPECT_EQ(l.plot, (kv840::PlotArea{40, 5, 440, 205}));
    EXPECT_EQ(l.zeroLineY, 205);
    EXPECT_EQ(l.cellsUp, 40);
    EXPECT_EQ(l.cellsDown, 0);
    EXPECT_EQ(l.cellsX, 40);
    EXPECT_DOUBLE_EQ(l.pixelsPerCellX, 10.0);
    EXPECT_DOUBLE_EQ(l.pixelsPerCellY, 5.0);
    EXPECT_DOUBLE_EQ(l.valuePerCell, 1.0);
    EXPECT_DOUBLE_EQ(l.daysPerCell, 0.03125);
    EXPECT_DOUBLE_EQ(l.labelStep(), 0.3125);
}

TEST_F(GraphFixture, NegativeValueMovesTheZeroLineUp) {
    // A model of its own with range 0 .. 1. It shares the fixture's canvas, but no counter is
    // checked here.
    GraphModel small;
    small.setCanvas(&canvas);
    small.setClientSize(445, 240);
    small.AddSeries(0);
    small.AddPoint(0, 100.0, 0.5);
    small.SetTimeRange(100.0, 101.0);
    small.Redraw(false);
    EXPECT_EQ(small.layout().zeroLineY, 205); // 0 .. 1: zero on the bottom edge
    small.AddPoint(0, 100.5, -3.2);
    small.Redraw(false);
    // 205 - trunc(3.2 * 200 / 4.2) = 205 - 152
    EXPECT_EQ(small.layout().zeroLineY, 53);
    EXPECT_EQ(small.layout().cellsUp, 9);
    EXPECT_EQ(small.layout().cellsDown, 30);
    // A manual maximum stands for the value maximum: 3.2 * 200 / 13.2 = 48.48.
    small.setManualMaximum(10);
    small.Redraw(false);
    EXPECT_EQ(small.layout().zeroLineY, 157);
}

// At render, SetTimeRange(0, 3.5) becomes 2.5 .. 3.5, so the 40 cells share one day. With 0 .. 0
// both ends rise to 2.5, leaving no span and 0 days per cell.
TEST(GraphLayout, TimesBelowNoonOfTheFirstDayAreRaisedAtRender) {
    CountingCanvas canvas;
    GraphModel model;
    model.setCanvas(&canvas);
    model.setClientSize(445, 240);
    model.SetTimeRange(0.0, 3.5);
    model.Redraw(false);
    EXPECT_DOUBLE_EQ(model.timeStart(), 2.5);
    EXPECT_DOUBLE_EQ(model.timeEnd(), 3.5);
    EXPECT_DOUBLE_EQ(model.layout().daysPerCell, 1.0 / 40);
    model.SetTimeRange(0.0, 0.0);
    model.Redraw(false);
    EXPECT_DOUBLE_EQ(model.timeStart(), 2.5);
    EXPECT_DOUBLE_EQ(model.timeEnd(), 2.5);
    EXPECT_DOUBLE_EQ(model.layout().daysPerCell, 0.0);
}

// Across, the 54-pixel client leaves 54 - 40 - 5 = 9 plot pixels, less than one 10-pixel cell.
// Redraw still returns true but renders nothing, and the layout keeps the scale of the last
// drawable render.
TEST(GraphLayout, TooSmallForACellRendersNothingAndKeepsTheLastScale) {
    CountingCanvas canvas;
    GraphModel model;
    model.setCanvas(&canvas);
    model.SetTimeRange(100.0, 101.25);
    model.setClientSize(445, 240);
    model.Redraw(false);
    ASSERT_EQ(canvas.renders, 1);
    model.setClientSize(54, 240); // 9 pixels across: no whole cell
    EXPECT_TRUE(model.Redraw(true));
    EXPECT_EQ(canvas.renders, 1);
    EXPECT_FALSE(model.layoutDrawable());
    EXPECT_DOUBLE_EQ(model.layout().daysPerCell, 0.03125);
    model.setClientSize(445, 43); // 3 pixels high
    model.Redraw(false);
    EXPECT_EQ(canvas.renders, 1);
}

// With no canvas, or with a canvas that has no picture, Redraw reports failure and neither renders
// nor repaints.
TEST(GraphLayout, RedrawFailsWithoutAPicture) {
    CountingCanvas canvas;
    canvas.picture = false;
    GraphModel model;
    EXPECT_FALSE(model.Redraw(true));
    model.setCanvas(&canvas);
    EXPECT_FALSE(model.Redraw(true));
    EXPECT_EQ(canvas.renders, 0);
    EXPECT_EQ(canvas.repaints, 0);
}

// --- operations that require series --------------------------------------------------------

TEST(GraphOperations, EveryViewOperationNeedsSeries) {
    // There are no series here. Each view operation returns false and leaves the cut, offset,
    // cursor and mode as they started, without a render or a repaint.
    CountingCanvas canvas;
    GraphModel model;
    model.setCanvas(&canvas);
    model.setClientSize(445, 240);
    model.SetTimeRange(100.0, 101.0);
    model.Redraw(false);
    canvas.renders = 0;
    EXPECT_FALSE(model.ZoomIn());
    EXPECT_FALSE(model.ZoomOut());
    EXPECT_FALSE(model.ZoomReset());
    EXPECT_FALSE(model.ScrollLeft());
    EXPECT_FALSE(model.ScrollRight());
    EXPECT_FALSE(model.GoToTime(100.5));
    EXPECT_FALSE(model.ToggleCursor());
    EXPECT_FALSE(model.ToggleZoomMode());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.0);
    EXPECT_FALSE(model.cursorShown());
    EXPECT_EQ(model.mode(), kv840::kCursorMode);
    EXPECT_EQ(canvas.renders, 0);
    EXPECT_EQ(canvas.repaints, 0);
}

// --- zoom and scroll ------------------------------------------------------------------------

TEST_F(GraphFixture, ZoomInCutsOneLabelStepAndKeepsTheCentre) {
    // The cut is one label step (0.3125), and the offset of minus half of it keeps the centre. The
    // window runs 100.15625 .. 101.09375, whose middle is 100.625, the middle of 100.0 .. 101.25.
    EXPECT_TRUE(model.ZoomIn());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.3125);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), -0.15625);
    EXPECT_DOUBLE_EQ(model.windowBegin(), 100.15625);
    EXPECT_DOUBLE_EQ(model.windowBegin() + 40 * model.layout().daysPerCell, 101.09375);
    EXPECT_EQ(canvas.renders, 1);
    EXPECT_EQ(canvas.repaints, 1);
}

// At 145 pixels the plot is 100 pixels wide, or 10 cells. With 0.1 day per cell, the label step of
// 10 cells equals the whole one-day span. ZoomIn then reports true but changes nothing and does
// not render.
TEST(GraphZoom, ZoomInAtOneLabelIntervalChangesNothing) {
    CountingCanvas canvas;
    GraphModel model;
    model.setCanvas(&canvas);
    model.AddSeries(0);
    model.setClientSize(145, 240); // ten cells across: the span is one label interval
    model.SetTimeRange(100.0, 101.0);
    model.Redraw(false);
    canvas.renders = 0;
    EXPECT_TRUE(model.ZoomIn());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.0);
    EXPECT_EQ(canvas.renders, 0);
    model.SetTimeRange(100.0, 100.0); // no span at all
    EXPECT_TRUE(model.ZoomIn());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
}

// The half step goes into the offset: 0.234375 / 2 = 0.1171875. The second step is 10 * (1.25 -
// 0.078125) / 40 = 0.29296875, more than the 0.078125 left, so the cut stops at 0. Three renders
// follow: one zoom in and two zoom outs that moved something.
TEST_F(GraphFixture, ZoomOutStepsBackAndNeverGoesNegative) {
    EXPECT_FALSE(model.ZoomOut()); // not zoomed
    ASSERT_TRUE(model.ZoomIn());
    // The step is now 10 * (1.25 - 0.3125) / 40 = 0.234375, less than the cut.
    EXPECT_TRUE(model.ZoomOut());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.078125);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), -0.15625 + 0.1171875);
    // Now the step (0.29296875) exceeds the cut: it ends at 0, not below.
    EXPECT_TRUE(model.ZoomOut());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
    EXPECT_FALSE(model.ZoomOut());
    EXPECT_EQ(canvas.renders, 3);
}

// ZoomReset reports false when there is nothing to undo. Otherwise it clears a scroll together
// with the zoom.
TEST_F(GraphFixture, ZoomResetClearsCutAndOffset) {
    EXPECT_FALSE(model.ZoomReset());
    model.ZoomIn();
    model.ScrollRight();
    EXPECT_TRUE(model.ZoomReset());
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.0);
}

// The window begins at timeStart + zoomCut + scrollOffset, and the offset stays within -cut ..
// +cut. From -0.15625 the left scroll can only move 0.15625 more. The right scroll runs -0.3125,
// -0.078125, 0.15625, 0.3125. The steps cap stops the loop should ScrollRight keep returning true.
TEST_F(GraphFixture, ScrollStopsAtTheRangeEnds) {
    EXPECT_FALSE(model.ScrollLeft()); // not zoomed
    EXPECT_FALSE(model.ScrollRight());
    ASSERT_TRUE(model.ZoomIn()); // cut 0.3125, offset -0.15625, step 0.234375
    EXPECT_TRUE(model.ScrollLeft());
    EXPECT_DOUBLE_EQ(model.scrollOffset(), -0.3125); // only the room that was left
    EXPECT_DOUBLE_EQ(model.windowBegin(), 100.0);
    const int renders = canvas.renders;
    EXPECT_TRUE(model.ScrollLeft()); // at the start: true, but nothing moves
    EXPECT_DOUBLE_EQ(model.scrollOffset(), -0.3125);
    EXPECT_EQ(canvas.renders, renders);

    int steps = 0;
    while (model.ScrollRight()) {
        ++steps;
        ASSERT_LT(steps, 10);
    }
    EXPECT_EQ(steps, 3); // 0.234375 twice, then the last 0.15625
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.3125);
    // The window may pass the range end by up to the cut.
    EXPECT_DOUBLE_EQ(model.windowBegin(), 100.625);
}

// --- zoom box --------------------------------------------------------------------------------

struct BoxCase {
    // The pixel columns where the box starts and ends, and the cut and offset that should follow.
    const char* name;
    int x1;
    int x2;
    double cut;
    double offset;
};

class ZoomBox : public GraphFixture, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ZoomBox, ShowsExactlyTheBoxedSpan) {
    const BoxCase& c = GetParam();
    model.applyZoomBox(c.x1, c.x2);
    EXPECT_DOUBLE_EQ(model.zoomCut(), c.cut);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), c.offset);
}

// Columns 140 .. 240 cover 10 cells, or 0.3125 days, so the cut is 1.25 - 0.3125 = 0.9375. The
// window begins at 100 + 0.9375 - 0.625 = 100.3125, the time at column 140. The ends are clamped
// to the plot: 300 .. 1000 becomes 300 .. 440, giving 14 cells and a cut of 0.8125, and -50
// becomes 40. A box without width, or one that lies left of the plot, changes nothing.
INSTANTIATE_TEST_SUITE_P(Boxes, ZoomBox,
                         ::testing::Values(BoxCase{"inside", 140, 240, 0.9375, -0.625},
                                           BoxCase{"reversed", 240, 140, 0.9375, -0.625},
                                           BoxCase{"pastTheRightEdge", 300, 1000, 0.8125, 0.0},
                                           BoxCase{"pastTheLeftEdge", -50, 140, 0.9375, -0.9375},
                                           BoxCase{"equalEnds", 200, 200, 0.0, 0.0},
                                           BoxCase{"wholyLeftOfThePlot", 0, 30, 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box without width changes no scale, so only the selection is repainted and nothing is
// rendered.
TEST_F(GraphFixture, ZoomBoxWithoutWidthOnlyRepaints) {
    model.applyZoomBox(200, 200);
    EXPECT_EQ(canvas.renders, 0);
    EXPECT_EQ(canvas.repaints, 1);
    model.applyZoomBox(140, 240);
    EXPECT_EQ(canvas.renders, 1);
    EXPECT_DOUBLE_EQ(model.windowBegin(), 100.3125);
    EXPECT_DOUBLE_EQ(model.windowBegin() + 40 * model.layout().daysPerCell, 100.625);
}

// --- go to, cursor, modes -----------------------------------------------------------------------

TEST_F(GraphFixture, GoToTimeCentresTheWindowAndPutsTheCursorThere) {
    // With 1.25 days shown, an offset of 0.625 puts 101.25 in the middle of the window. That time
    // falls on column 240, 20 cells past the plot's left edge. A refused time still hides the
    // cursor but keeps the earlier offset, and NaN is refused like any time outside the range.
    EXPECT_TRUE(model.GoToTime(101.25)); // the range end itself is accepted
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.625);
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{240, 100}));
    EXPECT_TRUE(model.cursorShown());
    EXPECT_EQ(model.mode(), kv840::kCursorMode);
    EXPECT_EQ(canvas.renders, 1);

    EXPECT_FALSE(model.GoToTime(101.26));
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{0, 0})); // hidden even when refused
    EXPECT_FALSE(model.cursorVisible());
    EXPECT_FALSE(model.GoToTime(99.99));
    EXPECT_FALSE(model.GoToTime(NAN));
    EXPECT_DOUBLE_EQ(model.scrollOffset(), 0.625);
}

// Centring 2.5 moves the window back to 1.875, below the range. The grid's first label is then
// kLowestLabelTime rather than the window's own start, while the last label is the window end.
TEST_F(GraphFixture, GoToTimeNearTheStartShowsLabelsFromTheLowestTime) {
    model.SetTimeRange(2.5, 3.75);
    model.Redraw(false);
    ASSERT_TRUE(model.GoToTime(2.5));
    EXPECT_DOUBLE_EQ(model.windowBegin(), 1.875);
    const auto columns = kv840::gridColumns(model.layout(), model.windowBegin());
    EXPECT_DOUBLE_EQ(columns.front().label, kv840::kLowestLabelTime);
    EXPECT_DOUBLE_EQ(columns.back().label, 1.875 + 1.25);
}

// Toggling only shows or hides marks, so each toggle is a repaint without a render, four in all.
// Entering zoom mode hides the cursor. ToggleCursor from zoom mode returns to cursor mode with the
// cross shown.
TEST_F(GraphFixture, ToggleCursorAndZoomMode) {
    EXPECT_TRUE(model.ToggleCursor());
    EXPECT_TRUE(model.cursorShown());
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{200, 100}));
    EXPECT_TRUE(model.ToggleZoomMode());
    EXPECT_EQ(model.mode(), kv840::kZoomArmed);
    EXPECT_FALSE(model.cursorShown());
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{0, 0}));
    EXPECT_TRUE(model.ToggleCursor()); // back to cursor mode, cross shown
    EXPECT_EQ(model.mode(), kv840::kCursorMode);
    EXPECT_TRUE(model.cursorShown());
    EXPECT_TRUE(model.ToggleCursor());
    EXPECT_FALSE(model.cursorShown());
    EXPECT_EQ(canvas.repaints, 4);
    EXPECT_EQ(canvas.renders, 0);
}

// Row 105 is 100 pixels above the zero row 205, or 20 cells of 5 pixels at 1 per cell, giving 20.
// Column 240 is 20 cells of 0.03125 days, giving 100.625. A manual maximum of 80 doubles the value
// per pixel, so the same row reads 40 once rendered.
TEST_F(GraphFixture, ReadoutUnderTheCursor) {
    model.leftButtonDown({240, 105});
    const GraphModel::Readout r = model.readout();
    EXPECT_DOUBLE_EQ(r.value, 20.0);
    EXPECT_DOUBLE_EQ(r.time, 100.625);
    model.setManualMaximum(80); // the read-out follows the manual scale of the next render
    model.Redraw(false);
    EXPECT_DOUBLE_EQ(model.readout().value, 40.0);
}

// --- mouse -------------------------------------------------------------------------------------

TEST_F(GraphFixture, LeftButtonMovesTheCursorInCursorMode) {
    // In cursor mode the left button places the cross and dragging moves it. The cross is visible
    // only inside the plot. The right button hides the cross there without zooming.
    model.ToggleCursor();
    model.leftButtonDown({100, 50});
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{100, 50}));
    EXPECT_TRUE(model.cursorVisible());
    model.leftDrag({439, 204});
    EXPECT_TRUE(model.cursorVisible()); // right and bottom edges excluded, 439/204 inside
    model.leftDrag({440, 100});
    EXPECT_FALSE(model.cursorVisible());
    model.rightButtonUp({300, 100});
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{0, 0}));
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.0);
}

// In zoom mode, pressing the left button starts a selection and hides the cursor. Releasing it
// applies the box of columns 140 .. 240, the same cut and offset as the inside ZoomBox case, and
// re-arms. The right button zooms out, puts the cross point at the click, and stays in zoom mode.
TEST_F(GraphFixture, ZoomBoxDragZoomsAndRightClickZoomsOut) {
    model.ToggleZoomMode();
    model.leftButtonDown({140, 20});
    EXPECT_EQ(model.mode(), kv840::kZoomDragging);
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{0, 0}));
    model.leftDrag({200, 90});
    EXPECT_EQ(model.selectionAnchor(), (GraphPoint{140, 20}));
    EXPECT_EQ(model.selectionEnd(), (GraphPoint{200, 90}));
    model.leftButtonUp({240, 150}); // only the horizontal extent counts
    EXPECT_EQ(model.mode(), kv840::kZoomArmed);
    EXPECT_DOUBLE_EQ(model.zoomCut(), 0.9375);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), -0.625);
    model.leftDrag({300, 90}); // armed, not dragging: no selection, no cursor
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{0, 0}));
    model.rightButtonUp({250, 60});
    EXPECT_EQ(model.cursorPoint(), (GraphPoint{250, 60}));
    EXPECT_LT(model.zoomCut(), 0.9375);
    EXPECT_EQ(model.mode(), kv840::kZoomArmed);
}

struct WheelCase {
    const char* name;
    bool zoomedFirst;
    bool forward;
    GraphModel::WheelKeys keys;
    double cut;
    double offset;
};

class Wheel : public GraphFixture, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(Wheel, CtrlZoomsShiftScrollsOtherwiseNothing) {
    const WheelCase& c = GetParam();
    if (c.zoomedFirst) {
        ASSERT_TRUE(model.ZoomIn());
    }
    model.wheel(c.forward, c.keys);
    EXPECT_DOUBLE_EQ(model.zoomCut(), c.cut);
    EXPECT_DOUBLE_EQ(model.scrollOffset(), c.offset);
}

using Keys = GraphModel::WheelKeys;
INSTANTIATE_TEST_SUITE_P(
    Turns, Wheel,
    ::testing::Values(
        WheelCase{"ctrlForwardZoomsIn", false, true, Keys::OnlyCtrl, 0.3125, -0.15625},
        WheelCase{"ctrlBackZoomsOut", true, false, Keys::OnlyCtrl, 0.078125, -0.0390625},
        WheelCase{"shiftUnzoomedNothing", false, true, Keys::OnlyShift, 0.0, 0.0},
        WheelCase{"shiftForwardScrollsLeft", true, true, Keys::OnlyShift, 0.3125, -0.3125},
        WheelCase{"shiftBackScrollsRight", true, false, Keys::OnlyShift, 0.3125, 0.078125},
        WheelCase{"otherKeysNothing", true, true, Keys::Other, 0.3125, -0.15625}),
    [](const auto& info) { return std::string(info.param.name); });

// A time that falls exactly on a column must put the cursor on that column, not the next one:
// the division by the cell's days leaves floating-point noise (493.0000000036) that a bare
// ceiling turns into a whole column, 88 s late at a one-day view. Every time of the day on a
// whole 10 minutes is tried over several widths and zoom levels; the cursor must be the first
// column whose read-out is not before the time.
struct GoToCase {
    // width is the client width in pixels, and zoomIns counts the ZoomIn calls made before the
    // sweep.
    const char* name;
    int width;
    int zoomIns;
};

class GoToLandsOnItsColumn : public ::testing::TestWithParam<GoToCase> {};

TEST_P(GoToLandsOnItsColumn, EveryTenMinutesOfADay) {
    const GoToCase& c = GetParam();
    constexpr double kDay = 40302.0; // 04.05.2010
    constexpr double kSecond = 1.0 / 86400.0;
    CountingCanvas canvas;
    GraphModel model;
    model.setCanvas(&canvas);
    model.setClientSize(c.width, 400);
    model.AddSeries(0x0000ff);
    model.AddPoint(0, kDay, 10.0);
    model.AddPoint(0, kDay + 1.0, 20.0);
    model.SetTimeRange(kDay, kDay + 1.0);
    ASSERT_TRUE(model.Redraw(true));
    for (int i = 0; i < c.zoomIns; ++i) {
        ASSERT_TRUE(model.ZoomIn());
    }
    // Counts the times whose read-out lands within the tolerance, so the sweep must actually hit
    // exact columns.
    int onColumn = 0;
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const double time = kDay + minute / 1440.0;
        ASSERT_TRUE(model.GoToTime(time)) << minute;
        const double shown = model.readout().time;
        // The time span of one pixel column. The second check below says the column one to the
        // left would read before the time, so the cursor sits on the first column not before it.
        const double perColumn = model.layout().daysPerCell / model.layout().pixelsPerCellX;
        // Within a hundredth of a second either side counts as "on" the time.
        EXPECT_GE(shown, time - 0.01 * kSecond) << "minute " << minute;
        EXPECT_LT(shown - perColumn, time - 0.01 * kSecond) << "minute " << minute;
        onColumn += std::fabs(shown - time) < 0.01 * kSecond ? 1 : 0;
    }
    // The sweep must include times that lie exactly on a column, or it shows nothing.
    EXPECT_GT(onColumn, 0);
}

// The three unzoomed widths give different days per column. The zoomed cases add a cut and an
// offset to the same arithmetic.
INSTANTIATE_TEST_SUITE_P(WidthsAndZooms, GoToLandsOnItsColumn,
                         ::testing::Values(GoToCase{"day1024", 1024, 0}, GoToCase{"day800", 800, 0},
                                           GoToCase{"day1280", 1280, 0},
                                           GoToCase{"zoomed1024", 1024, 1},
                                           GoToCase{"zoomed800x3", 800, 3}),
                         [](const auto& info) { return std::string(info.param.name); });
