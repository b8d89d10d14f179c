/*
 * Holds the series, the value range, the view and the last layout, and turns host and mouse calls
 * into changes of them. Adding points only ever widens the value range; RecalcValueRange rebuilds
 * it from scratch. View operations ask the GraphView for a Change and redraw only when it reports
 * Moved; mouse handlers pass the view's Effect on to follow. render works out the layout and
 * writes the possibly raised time range back to the view before the canvas draws. setClientSize
 * reads the current metrics, so setDpi must come before it for the margins to match.
 */
#include "graph_model.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

// The new series is last, so its index is the count less one.
int GraphModel::AddSeries(std::uint32_t colour, std::int32_t visible, std::string name) {
    m_series.push_back(std::make_unique<CUltraGraphDataArray>(colour, visible, std::move(name)));
    return seriesCount() - 1;
}

CUltraGraphDataArray* GraphModel::series(int index) {
    return index >= 0 && index < seriesCount() ? m_series[static_cast<std::size_t>(index)].get()
                                               : nullptr;
}

const CUltraGraphDataArray* GraphModel::series(int index) const {
    return index >= 0 && index < seriesCount() ? m_series[static_cast<std::size_t>(index)].get()
                                               : nullptr;
}

// Only ever widens: with the minimum at most 0 and the maximum at least 1, a value below the
// minimum cannot also exceed the maximum, so the else branch loses nothing. A value of -3 on the
// range 0 .. 1 gives -3 .. 1.
void GraphModel::widenRange(double value) {
    // A value that is not a finite number would leave no scale to draw.
    if (!std::isfinite(value)) {
        return;
    }
    if (value < m_valueMin) {
        m_valueMin = value;
    } else if (value > m_valueMax) {
        m_valueMax = value;
    }
}

int GraphModel::AddPoint(int index, double time, double value) {
    widenRange(value);
    CUltraGraphDataArray* s = series(index);
    if (!s) {
        return -1;
    }
    return static_cast<int>(s->append(time, value));
}

bool GraphModel::SetSeriesPoints(int index, CUltraGraphSharedPoints points) {
    CUltraGraphDataArray* s = series(index);
    if (!s) {
        return false;
    }
    s->adopt(std::move(points));
    // No bounds come back for an empty point set, and the range then stays as it was; low and high
    // alone suffice because widenRange only keeps extremes.
    if (const auto bounds = s->valueBounds()) {
        widenRange(bounds->low);
        widenRange(bounds->high);
    }
    return true;
}

// The value range is left as it is; only RecalcValueRange narrows it.
void GraphModel::ClearSeries(int index) {
    if (CUltraGraphDataArray* s = series(index)) {
        s->clear();
    }
}

void GraphModel::ClearAllPoints() {
    for (auto& s : m_series) {
        s->clear();
    }
    m_valueMin = 0.0;
    m_valueMax = 1.0;
}

void GraphModel::RecalcValueRange(bool redraw) {
    // Resetting first drops the extremes of points that are gone before the remaining series widen
    // it again.
    m_valueMin = 0.0;
    m_valueMax = 1.0;
    // The rule keeps the lowest value below 0 and the highest above 1 whatever the order of
    // the points, so each series' own bounds give the same result as walking every point.
    for (const auto& s : m_series) {
        if (const auto bounds = s->valueBounds()) {
            widenRange(bounds->low);
            widenRange(bounds->high);
        }
    }
    if (redraw) {
        Redraw(true);
    }
}

void GraphModel::DeleteAllSeries() {
    m_series.clear();
}

void GraphModel::SetTimeRange(double start, double end) {
    m_view.setTimeRange(start, end);
}

// Every change other than Refused counts as applied, but only Moved renders the picture anew.
bool GraphModel::applied(GraphView::Change change) {
    if (change == GraphView::Change::Moved) {
        Redraw(true);
    }
    return change != GraphView::Change::Refused;
}

bool GraphModel::ZoomIn() {
    // The && skips the view entirely while there are no series.
    return hasSeries() && applied(m_view.zoomIn(m_layout));
}

bool GraphModel::ZoomOut() {
    return hasSeries() && applied(m_view.zoomOut(m_layout));
}

bool GraphModel::ZoomReset() {
    return hasSeries() && applied(m_view.zoomReset());
}

bool GraphModel::ScrollLeft() {
    return hasSeries() && applied(m_view.scrollLeft(m_layout));
}

bool GraphModel::ScrollRight() {
    return hasSeries() && applied(m_view.scrollRight(m_layout));
}

bool GraphModel::GoToTime(double time) {
    if (!hasSeries()) {
        return false;
    }
    // The screen is repainted whether or not the time lies inside the range.
    const bool inside = m_view.centreOn(time, m_plot, m_layout);
    repaint();
    if (!inside) {
        return false;
    }
    // The render may raise the range start; the cursor's column follows from the result.
    Redraw(false);
    m_view.placeCursor(time, m_plot, m_layout);
    repaint();
    return true;
}

bool GraphModel::ToggleCursor() {
    if (!hasSeries()) {
        return false;
    }
    m_view.toggleCursor(m_plot);
    repaint();
    return true;
}

bool GraphModel::ToggleZoomMode() {
    if (!hasSeries()) {
        return false;
    }
    m_view.toggleZoomMode();
    repaint();
    return true;
}

bool GraphModel::Redraw(bool repaintToo) {
    if (!m_canvas || !m_canvas->hasPicture()) {
        return false;
    }
    render();
    if (repaintToo) {
        m_canvas->requestRepaint();
    }
    return true;
}

void GraphModel::setClientSize(int width, int height) {
    m_clientWidth = width;
    m_clientHeight = height;
    m_plot = plotAreaFor(width, height, m_metrics);
}

// computeLayout raises start and end only when the plot area has whole cells; otherwise the view
// gets its own range back unchanged.
void GraphModel::render() {
    double start = m_view.timeStart();
    double end = m_view.timeEnd();
    m_drawable = computeLayout(m_layout, m_plot, m_metrics, m_valueMin, effectiveMaximum(), start,
                               end, m_view.zoomCut());
    m_view.setTimeRange(start, end);
    if (m_drawable && m_canvas) {
        m_canvas->renderPicture();
    }
}

GraphModel::Readout GraphModel::readout() const {
    // The zero line comes from the current value range rather than the layout, so a range changed
    // since the last render already moves the read-out.
    const int zero = zeroLineRow(m_plot, m_valueMin, effectiveMaximum());
    const GraphPoint cursor = m_view.cursorPoint();
    Readout r;
    // The inverse of the mapping without its rounding: zero line at 200, cursor at 150, 5 pixels
    // and 0.1 per cell give 50 / 5 * 0.1 = 1.0.
    r.value = (zero - cursor.y) / m_layout.pixelsPerCellY * m_layout.valuePerCell;
    // Cursor 100 pixels right of L with 10 pixels and 0.01 days per cell gives 0.1 days after the
    // window begin.
    r.time =
        (cursor.x - m_plot.left) / m_layout.pixelsPerCellX * m_layout.daysPerCell + windowBegin();
    return r;
}

void GraphModel::repaint() {
    if (m_canvas) {
        m_canvas->requestRepaint();
    }
}

void GraphModel::wheel(bool forward, WheelKeys keys) {
    // A forward turn zooms in with only Ctrl and scrolls left with only Shift; any other key
    // combination does nothing, and the results are not used.
    switch (keys) {
    case WheelKeys::OnlyCtrl:
        forward ? ZoomIn() : ZoomOut();
        break;
    case WheelKeys::OnlyShift:
        forward ? ScrollLeft() : ScrollRight();
        break;
    case WheelKeys::Other:
        break;
    }
}

void GraphModel::follow(GraphView::Effect effect) {
    switch (effect) {
    case GraphView::Effect::None:
        break;
    case GraphView::Effect::Repaint:
        repaint();
        break;
    case GraphView::Effect::ZoomToBox:
        // The zoom box spans the columns of the selection's anchor and end; their rows play no
        // part.
        applyZoomBox(m_view.selectionAnchor().x, m_view.selectionEnd().x);
        break;
    case GraphView::Effect::ZoomOut:
        ZoomOut();
        break;
    }
}

void GraphModel::leftButtonDown(GraphPoint at) {
    follow(m_view.leftButtonDown(at));
}

void GraphModel::leftDrag(GraphPoint at) {
    follow(m_view.leftDrag(at));
}

void GraphModel::leftButtonUp(GraphPoint at) {
    follow(m_view.leftButtonUp(at));
}

void GraphModel::rightButtonUp(GraphPoint at) {
    follow(m_view.rightButtonUp(at));
}

void GraphModel::applyZoomBox(int x1, int x2) {
    // Any outcome other than Moved repaints without rendering the picture anew.
    if (m_view.zoomToColumns(x1, x2, m_plot, m_layout) == GraphView::Change::Moved) {
        Redraw(true);
    } else {
        repaint();
    }
}

} // namespace kv840
