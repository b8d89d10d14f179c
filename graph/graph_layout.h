// Pixel sizes, scale layout, grid positions and the data <-> pixel mapping of the graph.
// Plain arithmetic on doubles and integers; no Qt here.
#pragma once

#include <cmath>
#include <vector>

namespace kv840 {

/// Time ranges and windows never start before noon on 1 January 1900 ...
inline constexpr double kLowestRangeTime = 2.5;
/// ... and axis labels never show a time before 06:00 that day.
inline constexpr double kLowestLabelTime = 2.25;
/// Grid cells between two labelled grid lines, on both axes.
inline constexpr int kCellsPerLabel = 10;

/// `n` pixels designed at 96 dots per inch, on a screen of `dpi` dots per inch, rounded to
/// the nearest pixel.
int scaledPixels(int n, int dpi);

/// Converts a pixel computation to int the way the platform truncates toward zero, but
/// saturating at +-2^30 (NaN gives -2^30) so that wild data can never overflow.
int pixelTrunc(double v);

/// The column a time falls into when its position `v` counts from the plot's left edge: the
/// ceiling, saturating like pixelTrunc. A position within a millionth of a pixel of a whole
/// number is taken as that number first: a time that lies exactly on a column reaches here
/// as, say, 493.0000000036 after the division by the cell's days, and the bare ceiling would
/// move it one column (one or more seconds) later.
int pixelCeil(double v);

/// Screen resolution: horizontal for widths, vertical for heights.
struct GraphDpi {
    int x = 96;
    int y = 96;
    friend bool operator==(const GraphDpi&, const GraphDpi&) = default;
};

/// Every pixel size of the graph at one resolution.
struct GraphMetrics {
    explicit GraphMetrics(GraphDpi dpi = {});

    GraphDpi dpi;
    int cellWidth;  ///< grid cell, never below 1
    int cellHeight; ///< grid cell, never below 1
    int marginLeft;
    int marginRight;
    int marginTop;
    int marginBottom;
    int longTickX; ///< ticks on the value axis run across ...
    int shortTickX;
    int longTickY; ///< ... and those on the time axis run up
    int shortTickY;
    int labelGapX; ///< between a value label and the plot area
    int labelGapY; ///< between the plot area and a time label
    int cursorPenWidth;

    /// Pen width of a series drawn with the setting's line width (never below 1).
    int seriesPenWidth(int lineWidth) const;
    /// Diameter of a point marker at that line width.
    int markerSize(int lineWidth) const;
    /// Pixel height of a font of `points` points at the vertical resolution.
    int fontPixels(int points) const;
};

/// The plot area: rows T..B and columns L..R, both ends included in the mapping.
struct PlotArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    /// Left and top inclusive, right and bottom exclusive.
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const PlotArea&, const PlotArea&) = default;
};

/// A client area of that size less the margins.
PlotArea plotAreaFor(int clientWidth, int clientHeight, const GraphMetrics& metrics);

/// Row of value 0 for a value range from `valueMinimum` (<= 0) up to `effectiveMaximum`.
int zeroLineRow(const PlotArea& plot, double valueMinimum, double effectiveMaximum);

/// The scale numbers of one render.
struct GraphLayout {
    PlotArea plot;
    int zeroLineY = 0;
    int cellsUp = 0;
    int cellsDown = 0;
    int cellsX = 0;
    double pixelsPerCellX = 0.0;
    double pixelsPerCellY = 0.0;
    double daysPerCell = 0.0;
    double valuePerCell = 0.0;

    int cellsY() const { return cellsUp + cellsDown; }
    /// One labelled interval of the time axis, in days.
    double labelStep() const { return kCellsPerLabel * daysPerCell; }
};

/// What a render works out before it draws. `start` and `end` are the time range, raised to
/// kLowestRangeTime here once the grid has cells. Returns false, with only the zero line and
/// the cell counts updated, when the plot area has no whole cell in either direction; the
/// remaining numbers of `layout` then keep their last values.
bool computeLayout(GraphLayout& layout, const PlotArea& plot, const GraphMetrics& metrics,
                   double valueMinimum, double effectiveMaximum, double& start, double& end,
                   double zoomCut);

/// One tick or grid line: a row (value axis) or column (time axis), whether it carries a
/// label, and the label's value or time.
struct GridLine {
    int pos = 0;
    bool labelled = false;
    double label = 0.0;
    friend bool operator==(const GridLine&, const GridLine&) = default;
};

/// Rows above zero (i = 1 .. cells up) and then below zero (i = 1 .. cells down).
std::vector<GridLine> gridRows(const GraphLayout& layout);
/// Columns j = 0 .. cells X, both ends included; label times never below kLowestLabelTime.
std::vector<GridLine> gridColumns(const GraphLayout& layout, double windowBegin);

/// Data -> pixel mapping of one render: a time to a column of the plot area, a value to a
/// row. Cheap to copy; the series path builder calls it for every point.
///
/// The rules are stated as a division followed by a multiplication, cut to whole pixels.
/// Multiplying by the ratio instead is several times faster and lands within a few units in
/// the last place of the stated result, which decides the pixel except within a hair of a
/// whole number; there the stated arithmetic is done as well, so every point gets exactly the
/// pixel the rule gives.
class GraphMap {
public:
    GraphMap(const GraphLayout& layout, double windowBegin)
        : m_left(layout.plot.left), m_top(layout.plot.top), m_bottom(layout.plot.bottom),
          m_span(layout.plot.right - layout.plot.left), m_zero(layout.zeroLineY),
          m_windowBegin(windowBegin), m_daysPerCell(layout.daysPerCell),
          m_pixelsPerCellX(layout.pixelsPerCellX), m_valuePerCell(layout.valuePerCell),
          m_pixelsPerCellY(layout.pixelsPerCellY),
          m_pixelsPerDay(layout.pixelsPerCellX / layout.daysPerCell),
          m_pixelsPerValue(layout.pixelsPerCellY / layout.valuePerCell) {}

    /// Column of a point at `time`: (time - window begin) / days per cell x pixels per cell,
    /// rounded up to whole pixels, plus L. False when the column lies outside L..R (or the
    /// time cannot be mapped).
    bool column(double time, int& x) const {
        double p = (time - m_windowBegin) * m_pixelsPerDay;
        // Clearly outside (or not a number): no rounding detail can bring it back.
        if (!(p > -1.5 && p < m_span + 1.5)) {
            return false;
        }
        if (nearWhole(p)) {
            p = (time - m_windowBegin) / m_daysPerCell * m_pixelsPerCellX;
        }
        // ceil(p) in 0 .. R - L is exactly -1 < p <= R - L.
        if (!(p > -1.0 && p <= m_span)) {
            return false;
        }
        const int whole = static_cast<int>(p);
        x = m_left + whole + (p - whole > 0.0 ? 1 : 0);
        return true;
    }

    /// Row of `value`: the zero line less value / value per cell x pixels per cell cut toward
    /// zero, limited to T..B.
    int row(double value) const {
        double q = value * m_pixelsPerValue;
        // Rows beyond T or B are limited anyway; this also keeps the conversion in range.
        if (!(q < m_zero - m_top + 1.5)) {
            return q > 0.0 ? m_top : rowExact(value);
        }
        if (q <= -(m_bottom - m_zero) - 1.5) {
            return m_bottom;
        }
        if (nearWhole(q)) {
            q = value / m_valuePerCell * m_pixelsPerCellY;
        }
        const int y = m_zero - static_cast<int>(q);
        return y < m_top ? m_top : (y > m_bottom ? m_bottom : y);
    }

    double windowBegin() const { return m_windowBegin; }
    /// Later times never map to columns further left: the time axis has a positive scale.
    bool increasing() const {
        return m_daysPerCell > 0.0 && m_pixelsPerCellX > 0.0 && std::isfinite(m_pixelsPerDay);
    }

private:
    static bool nearWhole(double v) {
        const double f = v - static_cast<double>(static_cast<int>(v));
        return f < 1e-7 && f > -1e-7 ? true : (f > 1.0 - 1e-7 || f < -1.0 + 1e-7);
    }

    int rowExact(double value) const {
        const int y = m_zero - pixelTrunc(value / m_valuePerCell * m_pixelsPerCellY);
        return y < m_top ? m_top : (y > m_bottom ? m_bottom : y);
    }

    int m_left;
    int m_top;
    int m_bottom;
    int m_span;
    int m_zero;
    double m_windowBegin;
    double m_daysPerCell;
    double m_pixelsPerCellX;
    double m_valuePerCell;
    double m_pixelsPerCellY;
    double m_pixelsPerDay;
    double m_pixelsPerValue;
};

} // namespace kv840
