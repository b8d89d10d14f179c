// The graph's view without series or a window: zoom and scroll keep the shown window inside
// the time range, the cursor lands inside the plot area on the column of its time, and a zoom
// box is held to the plot area. The layout is worked out anew after every step, as a render
// would, so that each step takes the scale the previous one left.
#include "graph_view.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using kv840::GraphLayout;
using kv840::GraphSpan;
using kv840::GraphView;
using Change = kv840::GraphView::Change;

namespace {

// 445 x 240 at 96 dpi: plot area L 40, T 5, R 440, B 205, 40 cells across.
const kv840::PlotArea kPlot = kv840::plotAreaFor(445, 240, kv840::GraphMetrics{});

GraphLayout layoutOf(GraphView& view) {
    GraphLayout layout;
    double start = view.timeStart();
    double end = view.timeEnd();
    EXPECT_TRUE(kv840::computeLayout(layout, kPlot, kv840::GraphMetrics{}, 0.0, 1.0, start, end,
                                     view.zoomCut()));
    view.setTimeRange(start, end);
    return layout;
}

// The shown window lies within the range (rounding of a millionth of a second allowed).
void expectInside(GraphView& view, const char* when) {
    constexpr double kSlack = 1e-11;
    const GraphSpan shown = view.visibleSpan(layoutOf(view));
    EXPECT_GE(shown.begin, view.timeStart() - kSlack) << when;
    EXPECT_LE(shown.end, view.timeEnd() + kSlack) << when;
    EXPECT_LT(shown.begin, shown.end) << when;
}

double centre(GraphView& view) {
    const GraphSpan shown = view.visibleSpan(layoutOf(view));
    return (shown.begin + shown.end) / 2.0;
}

struct RangeCase {
    const char* name;
    double start;
    double end;
};

class ViewOverRange : public ::testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override { view.setTimeRange(GetParam().start, GetParam().end); }
    GraphView view;
};

} // namespace

TEST_P(ViewOverRange, ZoomInKeepsTheCentreDownToOneSecondPerCellAndZoomOutUndoesIt) {
    EXPECT_EQ(view.zoomOut(layoutOf(view)), Change::Refused);
    EXPECT_EQ(view.zoomReset(), Change::Refused);
    const double middle = centre(view);
    int steps = 0;
    while (view.zoomIn(layoutOf(view)) == Change::Moved) {
        ASSERT_LT(++steps, 200);
        expectInside(view, "zoomed in");
        EXPECT_NEAR(centre(view), middle, 1e-9);
    }
    EXPECT_GT(steps, 3);
    // Stopped at the finest scale: one more step would leave less than a second per cell.
    const GraphLayout finest = layoutOf(view);
    EXPECT_GE(finest.daysPerCell, kv840::kFinestDaysPerCell);
    EXPECT_LT((finest.cellsX * finest.daysPerCell - finest.labelStep()) / finest.cellsX,
              kv840::kFinestDaysPerCell);
    EXPECT_EQ(view.zoomIn(finest), Change::Unchanged);
    EXPECT_EQ(view.visibleSpan(finest), view.visibleSpan(layoutOf(view)));

    // Zooming out gives back what was cut, never more, and then refuses.
    int back = 0;
    while (view.zoomOut(layoutOf(view)) == Change::Moved) {
        ASSERT_LT(++back, 1000);
        EXPECT_GE(view.zoomCut(), 0.0);
    }
    EXPECT_GE(back, steps);
    EXPECT_EQ(view.zoomCut(), 0.0);
    EXPECT_FALSE(view.zoomed());
    EXPECT_EQ(view.zoomOut(layoutOf(view)), Change::Refused);
}

TEST_P(ViewOverRange, ScrollStopsAtTheStartAndOneCutPastTheCentredWindow) {
    EXPECT_EQ(view.scrollLeft(layoutOf(view)), Change::Refused); // not zoomed
    EXPECT_EQ(view.scrollRight(layoutOf(view)), Change::Refused);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(view.zoomIn(layoutOf(view)), Change::Moved);
    }
    const double step = layoutOf(view).labelStep();
    double before = view.windowBegin();
    int steps = 0;
    while (view.scrollLeft(layoutOf(view)) == Change::Moved) {
        ASSERT_LT(++steps, 1000);
        EXPECT_LE(before - view.windowBegin(), step + 1e-9);
        EXPECT_GE(view.windowBegin(), view.timeStart());
        before = view.windowBegin();
    }
    EXPECT_GT(steps, 0);
    EXPECT_DOUBLE_EQ(view.windowBegin(), view.timeStart());
    EXPECT_EQ(view.scrollLeft(layoutOf(view)), Change::Unchanged);

    // To the right the offset runs up to the cut itself.
    steps = 0;
    while (view.scrollRight(layoutOf(view)) == Change::Moved) {
        ASSERT_LT(++steps, 1000);
        EXPECT_LE(view.scrollOffset(), view.zoomCut());
    }
    EXPECT_GT(steps, 0);
    EXPECT_DOUBLE_EQ(view.scrollOffset(), view.zoomCut());
    EXPECT_EQ(view.scrollRight(layoutOf(view)), Change::Refused);
    // Resetting brings back the whole range whatever the scroll.
    EXPECT_EQ(view.zoomReset(), Change::Moved);
    EXPECT_EQ(view.windowBegin(), view.timeStart());
    expectInside(view, "reset");
}

TEST_P(ViewOverRange, GoToPutsTheCursorInsideThePlotOnItsColumn) {
    const double span = view.timeEnd() - view.timeStart();
    for (int zoom = 0; zoom < 3; ++zoom) {
        for (const double share : {0.0, 0.01, 0.37, 0.5, 0.93, 1.0}) {
            const double time = view.timeStart() + share * span;
            GraphLayout layout = layoutOf(view);
            ASSERT_TRUE(view.centreOn(time, kPlot, layout));
            layout = layoutOf(view);
            view.placeCursor(time, kPlot, layout);
            EXPECT_TRUE(view.cursorVisible(kPlot)) << share;
            EXPECT_EQ(view.mode(), kv840::kCursorMode);
            // The cursor's column maps back to within one pixel of the time.
            const double back =
                (view.cursorPoint().x - kPlot.left) / layout.pixelsPerCellX * layout.daysPerCell +
                view.windowBegin();
            EXPECT_NEAR(back, time, layout.daysPerCell / layout.pixelsPerCellX) << share;
        }
        ASSERT_EQ(view.zoomIn(layoutOf(view)), Change::Moved);
    }
    // Outside the range (or no time at all): refused, and the cursor is put away.
    const GraphLayout layout = layoutOf(view);
    for (const double time : {view.timeStart() - 0.001, view.timeEnd() + 0.001, double{NAN}}) {
        EXPECT_FALSE(view.goTo(time, kPlot, layout));
        EXPECT_FALSE(view.cursorVisible(kPlot));
        EXPECT_EQ(view.cursorPoint(), (kv840::GraphPoint{0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, ViewOverRange,
                         ::testing::Values(RangeCase{"oneDay", 40300.0,
                                                     40300.0 + 86399.0 / 86400.0},
                                           RangeCase{"weekOfDays", 40300.0, 40307.0},
                                           RangeCase{"exactBinary", 100.0, 101.25},
                                           RangeCase{"anHour", 40300.5, 40300.5 + 1.0 / 24.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphViewCursor, ToggledCursorStartsInsideThePlot) {
    GraphView view;
    view.setTimeRange(100.0, 101.25);
    view.toggleCursor(kPlot);
    EXPECT_TRUE(view.cursorShown());
    EXPECT_TRUE(view.cursorVisible(kPlot));
    view.toggleCursor(kPlot);
    EXPECT_FALSE(view.cursorShown());
    EXPECT_FALSE(view.cursorVisible(kPlot));
    // A zoom box puts the cursor away; back in cursor mode it shows again.
    view.toggleZoomMode();
    EXPECT_EQ(view.mode(), kv840::kZoomArmed);
    EXPECT_FALSE(view.cursorVisible(kPlot));
    view.toggleCursor(kPlot);
    EXPECT_EQ(view.mode(), kv840::kCursorMode);
    EXPECT_TRUE(view.cursorVisible(kPlot));
}

TEST(GraphViewCursor, DraggedOutOfThePlotTheCrossIsNotShown) {
    GraphView view;
    view.toggleCursor(kPlot);
    using Effect = GraphView::Effect;
    EXPECT_EQ(view.leftButtonDown({100, 50}), Effect::Repaint);
    EXPECT_TRUE(view.cursorVisible(kPlot));
    // Left and top edges belong to the plot area, right and bottom do not.
    const std::vector<std::pair<kv840::GraphPoint, bool>> drags{
        {{40, 5}, true},    {{439, 204}, true}, {{440, 100}, false}, {{100, 205}, false},
        {{39, 100}, false}, {{-5, -5}, false},  {{240, 105}, true}};
    for (const auto& [at, inside] : drags) {
        EXPECT_EQ(view.leftDrag(at), Effect::Repaint);
        EXPECT_EQ(view.cursorVisible(kPlot), inside) << at.x << "," << at.y;
    }
    EXPECT_EQ(view.rightButtonUp({300, 100}), Effect::Repaint);
    EXPECT_FALSE(view.cursorVisible(kPlot));
}

TEST(GraphViewZoomBox, HeldToThePlotAreaAndEmptyBoxesChangeNothing) {
    GraphView view;
    view.setTimeRange(100.0, 101.25);
    GraphLayout layout = layoutOf(view);
    using Effect = GraphView::Effect;
    view.toggleZoomMode();
    EXPECT_EQ(view.leftButtonDown({0, 20}), Effect::None); // anchored left of the plot
    EXPECT_EQ(view.mode(), kv840::kZoomDragging);
    EXPECT_EQ(view.leftDrag({240, 90}), Effect::Repaint);
    EXPECT_EQ(view.leftButtonUp({240, 150}), Effect::ZoomToBox);
    EXPECT_EQ(view.mode(), kv840::kZoomArmed);
    ASSERT_EQ(view.zoomToColumns(view.selectionAnchor().x, view.selectionEnd().x, kPlot, layout),
              Change::Moved);
    // Columns 40 .. 240 of 40 cells of 1/32 day: the first 0.625 days.
    layout = layoutOf(view);
    EXPECT_DOUBLE_EQ(view.visibleSpan(layout).begin, 100.0);
    EXPECT_DOUBLE_EQ(view.visibleSpan(layout).end, 100.625);
    // Beyond the right edge counts as the edge; no width, no zoom.
    EXPECT_EQ(view.zoomToColumns(500, 600, kPlot, layout), Change::Unchanged);
    EXPECT_EQ(view.zoomToColumns(140, 140, kPlot, layout), Change::Unchanged);
    EXPECT_DOUBLE_EQ(view.visibleSpan(layout).end, 100.625);
    // A right click in zoom mode asks for one step out; the point becomes the cursor.
    EXPECT_EQ(view.rightButtonUp({250, 60}), Effect::ZoomOut);
    EXPECT_EQ(view.cursorPoint(), (kv840::GraphPoint{250, 60}));
    EXPECT_EQ(view.zoomOut(layout), Change::Moved);
    EXPECT_LT(view.zoomCut(), 0.625);
}
