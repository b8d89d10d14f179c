/*
 * Holds the graph's time window and its mouse modes. The range runs from m_start to m_end.
 * m_zoomCut is how much width zooming has removed, and m_scroll shifts the window, whose beginning
 * the arithmetic here takes to be m_zoomCut + m_scroll after m_start. Zoom and scroll calls return
 * Refused when not zoomed, Unchanged at a limit, and Moved otherwise. The mouse handlers change
 * the cursor and the selection and return an Effect for the caller to carry out; leftButtonUp ends
 * a drag with ZoomToBox, which the caller answers with zoomToColumns.
 */
#include "graph_view.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

namespace {

// Half a labelled interval: zooming in by a whole step shifts the window by this much, so
// that its centre stays where it was.
double halfStep(const GraphLayout& layout) {
    return 5.0 * layout.daysPerCell;
}

} // namespace

void GraphView::setTimeRange(double start, double end) {
    m_start = start;
    m_end = end;
}

GraphSpan GraphView::visibleSpan(const GraphLayout& layout) const {
    const double begin = windowBegin();
    return {begin, begin + layout.cellsX * layout.daysPerCell};
}

GraphView::Change GraphView::zoomIn(const GraphLayout& layout) {
    const double step = layout.labelStep();
    const double width = std::fabs(m_end - m_start) - m_zoomCut;
    // For example, with a width of 1.0 day, a step of 0.25, cellsX = 10 and finest spacing 0.001,
    // the remaining 0.75 is at least 0.01, so zooming goes ahead. A NaN width is refused too.
    if (!(width > step) || width - step < layout.cellsX * kFinestDaysPerCell) {
        return Change::Unchanged;
    }
    m_zoomCut += step;
    // The cut grows by a full step while the scroll falls by half of it, so the beginning moves
    // right by half a step.
    m_scroll -= halfStep(layout);
    return Change::Moved;
}

GraphView::Change GraphView::zoomOut(const GraphLayout& layout) {
    if (!zoomed()) {
        return Change::Refused;
    }
    // The cut is clamped at zero. When the scroll is zero it stays zero.
    m_zoomCut = std::max(0.0, m_zoomCut - layout.labelStep());
    if (m_scroll != 0.0) {
        m_scroll += halfStep(layout);
    }
    return Change::Moved;
}

GraphView::Change GraphView::zoomReset() {
    if (!zoomed()) {
        return Change::Refused;
    }
    m_zoomCut = 0.0;
    m_scroll = 0.0;
    return Change::Moved;
}

GraphView::Change GraphView::scrollLeft(const GraphLayout& layout) {
    if (!zoomed()) {
        return Change::Refused;
    }
    // For example, with cut 0.5, scroll -0.1 and step 0.25, the room is 0.4, so the scroll becomes
    // -0.35. A later move takes only the 0.15 that is left.
    const double room = m_zoomCut + m_scroll; // how far the window begins after the start
    if (room <= 0.0) {
        return Change::Unchanged;
    }
    m_scroll -= std::min(layout.labelStep(), room);
    return Change::Moved;
}

GraphView::Change GraphView::scrollRight(const GraphLayout& layout) {
    if (!zoomed()) {
        return Change::Refused;
    }
    const double room = m_zoomCut - m_scroll;
    if (room <= 0.0) {
        return Change::Refused;
    }
    m_scroll += std::min(layout.labelStep(), room);
    return Change::Moved;
}

GraphView::Change GraphView::zoomToColumns(int x1, int x2, const PlotArea& plot,
                                           const GraphLayout& layout) {
    // Both columns are clamped to the plot. offset turns a column into days after m_start; for
    // example, plot.left = 50, 20 pixels and 0.1 day per cell, and no cut or scroll give 0.5 for x
    // = 150.
    const int lower = std::max(std::min(x1, x2), plot.left);
    const int upper = std::min(std::max(x1, x2), plot.right);
    const auto offset = [&](int x) {
        return (x - plot.left) / layout.pixelsPerCellX * layout.daysPerCell + m_zoomCut + m_scroll;
    };
    const double tLower = offset(lower);
    const double tUpper = offset(upper);
    if (!(tUpper - tLower > 0.0)) {
        return Change::Unchanged;
    }
    // The cut becomes the range width minus the selected span, and cut + scroll comes to tLower,
    // so the window starts at the box's left column.
    m_zoomCut = (m_end - m_start) - tUpper + tLower;
    m_scroll = tLower - m_zoomCut;
    return Change::Moved;
}

bool GraphView::centreOn(double time, const PlotArea& plot, const GraphLayout& layout) {
    // The cursor is reset even when the time is outside the range and false is returned.
    m_cursor = {0, 0};
    if (!(time >= m_start && time <= m_end)) {
        return false;
    }
    const int halfWidth = plot.width() / 2;
    double leftOfCentre = halfWidth / layout.pixelsPerCellX * layout.daysPerCell;
    // Before the first render the layout has no scale; centre on nothing rather than
    // poisoning the scroll offset with a division by zero.
    if (!std::isfinite(leftOfCentre)) {
        leftOfCentre = 0.0;
    }
    // Makes cut + scroll equal to time - m_start - leftOfCentre, so the time lands half the plot
    // width from the window's left.
    m_scroll = (time - m_start - m_zoomCut) - leftOfCentre;
    m_mode = kCursorMode;
    return true;
}

void GraphView::placeCursor(double time, const PlotArea& plot, const GraphLayout& layout) {
    // p is the time's pixel offset from the window beginning. The cursor goes to plot.left plus
    // pixelCeil(p), halfway down the plot.
    const double p = (time - windowBegin()) / layout.daysPerCell * layout.pixelsPerCellX;
    m_cursor.x = plot.left + pixelCeil(p);
    m_cursor.y = plot.height() / 2;
    m_cursorShown = true;
}

void GraphView::toggleCursor(const PlotArea& plot) {
    m_mode = kCursorMode;
    m_cursorShown = !m_cursorShown;
    // Cursor mode is always forced, and the cursor is placed at half the plot's width and height,
    // not offset by plot.left.
    m_cursor = {plot.width() / 2, plot.height() / 2};
}

void GraphView::toggleZoomMode() {
    // Cursor mode switches to armed, and any other mode, dragging included, switches back to
    // cursor mode. Both directions clear the cursor and the selection.
    m_mode = m_mode == kCursorMode ? kZoomArmed : kCursorMode;
    m_cursorShown = false;
    m_cursor = {0, 0};
    m_selAnchor = {0, 0};
    m_selEnd = {0, 0};
}

GraphView::Effect GraphView::leftButtonDown(GraphPoint at) {
    // After arming a drag, control falls through to the code below, which clears the cursor and
    // returns None.
    if (m_mode == kZoomArmed) {
        m_mode = kZoomDragging;
        m_selAnchor = at;
        m_selEnd = at;
        // The drag stays with the graph until the button is up: the platform sends every
        // move and the release to the widget that took the press.
    }
    if (m_mode == kCursorMode) {
        m_cursor = at;
        return Effect::Repaint;
    }
    m_cursor = {0, 0};
    return Effect::None;
}

GraphView::Effect GraphView::leftDrag(GraphPoint at) {
    if (m_mode == kZoomDragging) {
        m_selEnd = at;
        return Effect::Repaint;
    }
    if (m_mode == kCursorMode) {
        m_cursor = at;
        return Effect::Repaint;
    }
    m_cursor = {0, 0};
    return Effect::None;
}

GraphView::Effect GraphView::leftButtonUp(GraphPoint at) {
    if (m_mode != kZoomDragging) {
        return Effect::None;
    }
    m_selEnd = at;
    // Going back to armed lets the next press start a new box.
    m_mode = kZoomArmed;
    return Effect::ZoomToBox;
}

GraphView::Effect GraphView::rightButtonUp(GraphPoint at) {
    // Any mode ordered above kCursorMode gives ZoomOut with the cursor at the click. Cursor mode
    // only repaints.
    if (m_mode > kCursorMode) {
        m_cursor = at;
        return Effect::ZoomOut;
    }
    m_cursor = {0, 0};
    return Effect::Repaint;
}

} // namespace kv840
