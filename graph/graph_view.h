// Which part of the time range the graph shows and what the left button does: zoom, scroll,
// the read-out cursor and the zoom box. No series and no Qt here; the steps come from the
// layout of the last render, handed in by the caller.
#pragma once

#include "graph_layout.h"

namespace kv840 {

/// 0 = cursor mode, 1 = zoom box armed, 2 = zoom box being dragged.
enum GraphMode : int { kCursorMode = 0, kZoomArmed = 1, kZoomDragging = 2 };

struct GraphPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

/// The finest scale zooming in goes to: one second per grid cell, so that the labels ten cells
/// apart still differ. Each step cuts a quarter of a window of 40 cells, so without a floor
/// the window would shrink toward nothing.
inline constexpr double kFinestDaysPerCell = 1.0 / 86400.0;

/// A span of time as OLE dates, `begin` <= `end` for any span the view gives.
struct GraphSpan {
    double begin = 0.0;
    double end = 0.0;
    friend bool operator==(const GraphSpan&, const GraphSpan&) = default;
};

/// The view over a time range. The shown window starts at start + zoom cut + scroll offset
/// and is (end - start) - zoom cut wide; zooming and scrolling keep it inside the range.
/// Points (cursor, zoom box) are client pixels; the cursor may leave the plot area while it
/// is dragged, and is drawn only while inside it.
///
/// The operations say what became of them, so that the graph knows whether to render anew
/// (the window moved), only repaint the overlay, or do nothing.
class GraphView {
public:
    enum class Change {
        Refused,   ///< the operation does not apply in this state
        Unchanged, ///< it applies, but the window is already where it would go
        Moved,     ///< the window moved: render anew
    };
    /// What a mouse event asks of the graph.
    enum class Effect { None, Repaint, ZoomToBox, ZoomOut };

    // --- range and window -----------------------------------------------------------------

    /// Zoom and scroll stay as they are.
    void setTimeRange(double start, double end);
    double timeStart() const { return m_start; }
    double timeEnd() const { return m_end; }
    double zoomCut() const { return m_zoomCut; }
    double scrollOffset() const { return m_scroll; }
    bool zoomed() const { return m_zoomCut != 0.0; }
    double windowBegin() const { return m_start + m_zoomCut + m_scroll; }
    /// The times the plot area shows at the scale of `layout`.
    GraphSpan visibleSpan(const GraphLayout& layout) const;

    /// Cuts one label step of `layout` out of the window, keeping its centre; Unchanged once
    /// the window is down to one step, when the cut would leave less than kFinestDaysPerCell
    /// per grid cell, or when the range has no span.
    Change zoomIn(const GraphLayout& layout);
    /// Gives back one label step, never more than was cut; Refused when not zoomed.
    Change zoomOut(const GraphLayout& layout);
    /// Back to the whole range; Refused when not zoomed.
    Change zoomReset();
    /// One label step toward the start, at most to the start itself: Unchanged there,
    /// Refused when not zoomed.
    Change scrollLeft(const GraphLayout& layout);
    /// One label step toward the end, at most to the end: Refused there or when not zoomed.
    Change scrollRight(const GraphLayout& layout);
    /// The window shows exactly columns `x1` .. `x2` (either order, limited to `plot`) at the
    /// scale of `layout`; Unchanged for a box without width.
    Change zoomToColumns(int x1, int x2, const PlotArea& plot, const GraphLayout& layout);

    // --- cursor and mode ------------------------------------------------------------------

    int mode() const { return m_mode; }
    bool cursorShown() const { return m_cursorShown; }
    GraphPoint cursorPoint() const { return m_cursor; }
    /// Cursor shown and its point inside `plot`.
    bool cursorVisible(const PlotArea& plot) const {
        return m_cursorShown && plot.contains(m_cursor.x, m_cursor.y);
    }
    GraphPoint selectionAnchor() const { return m_selAnchor; }
    GraphPoint selectionEnd() const { return m_selEnd; }

    /// Centres the window on `time` and puts the shown cursor on its column, half-way down;
    /// false, with the cursor put away, for a time outside the range or not a number.
    bool goTo(double time, const PlotArea& plot, const GraphLayout& layout) {
        if (!centreOn(time, plot, layout)) {
            return false;
        }
        placeCursor(time, plot, layout);
        return true;
    }
    /// goTo in two halves, for a graph that renders in between (a render may raise the range
    /// start): the window centred and cursor mode on, the cursor put away either way ...
    bool centreOn(double time, const PlotArea& plot, const GraphLayout& layout);
    /// ... then the cursor shown on the column of `time`, half-way down the plot.
    void placeCursor(double time, const PlotArea& plot, const GraphLayout& layout);
    /// Back to cursor mode with the cursor shown (or hidden again) mid-way into `plot`.
    void toggleCursor(const PlotArea& plot);
    /// Between cursor mode and an armed zoom box; either way the cursor and box go.
    void toggleZoomMode();

    // --- mouse ----------------------------------------------------------------------------

    Effect leftButtonDown(GraphPoint at);
    /// The mouse moved with only the left button held.
    Effect leftDrag(GraphPoint at);
    /// Ends a zoom box drag: the caller then zooms to the columns of the selection
    /// (ZoomToBox).
    Effect leftButtonUp(GraphPoint at);
    /// In a zoom mode the point becomes the cursor and the graph zooms out a step.
    Effect rightButtonUp(GraphPoint at);

private:
    double m_start = 0.0;
    double m_end = 0.0;
    double m_zoomCut = 0.0; ///< days cut out of the time range, 0 = not zoomed
    double m_scroll = 0.0;  ///< days the window is shifted by
    int m_mode = kCursorMode;
    bool m_cursorShown = false;
    GraphPoint m_cursor;
    GraphPoint m_selAnchor;
    GraphPoint m_selEnd;
};

} // namespace kv840
