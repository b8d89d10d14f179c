/*
 * Converts the graph's 96-dpi design sizes into pixel sizes for one resolution and works out the
 * plot geometry of a render. GraphMetrics is built once per resolution, plotAreaFor cuts its
 * margins from the client size, and computeLayout combines both with the value and time range to
 * fill a GraphLayout. gridRows and gridColumns then read only that layout. Every double-to-pixel
 * conversion goes through pixelTrunc, so NaN or huge values saturate instead of overflowing.
 */
#include "graph_layout.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

namespace {

// Saturation bound shared by pixelTrunc and, through it, pixelCeil.
constexpr double kPixelLimit = 1073741824.0; // 2^30

// Design sizes at 96 dots per inch.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 5;
constexpr int kMarginLeft = 40;
constexpr int kMarginRight = 5;
constexpr int kMarginTop = 5;
constexpr int kMarginBottom = 35;
constexpr int kLongTick = 8;
constexpr int kShortTick = 4;
constexpr int kLabelGap = 3;
constexpr int kCursorPen = 1;
constexpr int kMarkerExtra = 5;

} // namespace

// lround rounds halves away from zero: 35 design pixels at 144 dpi is 52.5 and gives 53, and 40 at
// 120 dpi gives 50.
int scaledPixels(int n, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(n) * dpi / 96.0));
}

// Snaps before the ceiling: 493.0000000036 becomes 493 and stays 493, while a bare ceil would give
// 494; 493.2 is untouched and gives 494.
int pixelCeil(double v) {
    constexpr double kNoise = 1e-6;
    const double nearest = std::round(v);
    if (std::fabs(v - nearest) < kNoise) {
        v = nearest;
    }
    return pixelTrunc(std::ceil(v));
}

int pixelTrunc(double v) {
    // Written as a negated comparison so that NaN, which fails every comparison, also takes this
    // branch.
    if (!(v > -kPixelLimit)) {
        return -static_cast<int>(kPixelLimit);
    }
    if (v > kPixelLimit) {
        return static_cast<int>(kPixelLimit);
    }
    // In range, the cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(v);
}

// The later initialisers read the member dpi, already clamped to at least 1, which works because
// dpi is declared first in GraphMetrics.
GraphMetrics::GraphMetrics(GraphDpi d)
    : dpi{std::max(1, d.x), std::max(1, d.y)},
      // A zero-sized cell would divide by zero at absurdly low resolutions.
      cellWidth(std::max(1, scaledPixels(kCellWidth, dpi.x))),
      cellHeight(std::max(1, scaledPixels(kCellHeight, dpi.y))),
      marginLeft(scaledPixels(kMarginLeft, dpi.x)), marginRight(scaledPixels(kMarginRight, dpi.x)),
      marginTop(scaledPixels(kMarginTop, dpi.y)), marginBottom(scaledPixels(kMarginBottom, dpi.y)),
      longTickX(scaledPixels(kLongTick, dpi.x)), shortTickX(scaledPixels(kShortTick, dpi.x)),
      longTickY(scaledPixels(kLongTick, dpi.y)), shortTickY(scaledPixels(kShortTick, dpi.y)),
      labelGapX(scaledPixels(kLabelGap, dpi.x)), labelGapY(scaledPixels(kLabelGap, dpi.y)),
      cursorPenWidth(std::max(1, scaledPixels(kCursorPen, dpi.x))) {}

int GraphMetrics::seriesPenWidth(int lineWidth) const {
    // The settings file may hold 0 or a negative width; a pen is never thinner than a pixel.
    return std::max(1, scaledPixels(std::max(1, lineWidth), dpi.x));
}

// At 96 dpi a line width of 2 gives 2 + 5 = 7 pixels; a width of 0 counts as 1 and gives 6.
int GraphMetrics::markerSize(int lineWidth) const {
    return std::max(1, scaledPixels(std::max(1, lineWidth) + kMarkerExtra, dpi.x));
}

// 72 points make an inch: 10 points at 96 dpi is 13.33 and rounds to 13.
int GraphMetrics::fontPixels(int points) const {
    return std::max(1, static_cast<int>(std::lround(points * dpi.y / 72.0)));
}

// At 96 dpi a 400 x 300 client gives L 40, T 5, R 395, B 265; a client smaller than the margins
// gives a width or height of 0 or less, which computeLayout then rejects.
PlotArea plotAreaFor(int clientWidth, int clientHeight, const GraphMetrics& m) {
    return {m.marginLeft, m.marginTop, clientWidth - m.marginRight, clientHeight - m.marginBottom};
}

int zeroLineRow(const PlotArea& plot, double valueMinimum, double effectiveMaximum) {
    const int height = plot.height();
    // Rows below the zero line in proportion to the negative part of the range: minimum -5,
    // maximum 15 and height 200 give 5 * 200 / 20 = 50, so the zero line sits at B - 50.
    const int below =
        pixelTrunc(std::fabs(valueMinimum) * height / (effectiveMaximum - valueMinimum));
    // Within 0 .. height for every sane range; the limit only tames overflowing values.
    return plot.bottom - std::clamp(below, 0, std::max(0, height));
}

bool computeLayout(GraphLayout& layout, const PlotArea& plot, const GraphMetrics& metrics,
                   double valueMinimum, double effectiveMaximum, double& start, double& end,
                   double zoomCut) {
    layout.plot = plot;
    layout.zeroLineY = zeroLineRow(plot, valueMinimum, effectiveMaximum);
    // Whole cells are counted from the zero line both ways, so it always falls on a grid line; the
    // rest of a partial cell at either end is dropped by the integer division.
    layout.cellsUp = (layout.zeroLineY - plot.top) / metrics.cellHeight;
    layout.cellsDown = (plot.bottom - layout.zeroLineY) / metrics.cellHeight;
    layout.cellsX = plot.width() / metrics.cellWidth;
    if (layout.cellsY() <= 0 || layout.cellsX <= 0) {
        return false;
    }
    start = std::max(start, kLowestRangeTime);
    end = std::max(end, kLowestRangeTime);
    // Spreads the leftover pixels over the cells so the grid fills the plot area exactly: 355
    // pixels wide with 10-pixel cells gives 35 cells of about 10.14 pixels.
    layout.pixelsPerCellY = static_cast<double>(plot.height()) / layout.cellsY();
    layout.pixelsPerCellX = static_cast<double>(plot.width()) / layout.cellsX;
    layout.valuePerCell = (effectiveMaximum - valueMinimum) / layout.cellsY();
    // The zoom cut shortens the window, so a zoomed render spreads fewer days over the same cells.
    layout.daysPerCell = (end - start - zoomCut) / layout.cellsX;
    return true;
}

std::vector<GridLine> gridRows(const GraphLayout& layout) {
    std::vector<GridLine> rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, layout.cellsY())));
    // Starts at 1 because the zero line itself is not a grid row; every tenth row carries a label
    // of i cells' worth of value.
    for (int i = 1; i <= layout.cellsUp; ++i) {
        rows.push_back({layout.zeroLineY - pixelTrunc(i * layout.pixelsPerCellY),
                        i % kCellsPerLabel == 0, i * layout.valuePerCell});
    }
    for (int i = 1; i <= layout.cellsDown; ++i) {
        rows.push_back({layout.zeroLineY + pixelTrunc(i * layout.pixelsPerCellY),
                        i % kCellsPerLabel == 0, -(i * layout.valuePerCell)});
    }
    return rows;
}

std::vector<GridLine> gridColumns(const GraphLayout& layout, double windowBegin) {
    std::vector<GridLine> columns;
    columns.reserve(static_cast<std::size_t>(std::max(0, layout.cellsX + 1)));
    // j = 0 is column L; labelled columns are j = 0, 10, 20 and so on.
    for (int j = 0; j <= layout.cellsX; ++j) {
        const double time = windowBegin + j * layout.daysPerCell;
        columns.push_back({layout.plot.left + pixelTrunc(j * layout.pixelsPerCellX),
                           j % kCellsPerLabel == 0, std::max(time, kLowestLabelTime)});
    }
    return columns;
}

} // namespace kv840
