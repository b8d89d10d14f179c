#include "graph_model.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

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
    m_start = start;
    m_end = end;
}

bool GraphModel::ZoomIn() {
    if (!hasSeries()) {
        return false;
    }
    if (std::fabs(m_end - m_start) - m_zoomCut > step()) {
        m_zoomCut += step();
        m_scroll -= halfStep();
        Redraw(true);
    }
    return true;
}

bool GraphModel::ZoomOut() {
    if (!hasSeries() || m_zoomCut == 0.0) {
        return false;
    }
    m_zoomCut = std::max(0.0, m_zoomCut - step());
    if (m_scroll != 0.0) {
        m_scroll += halfStep();
    }
    Redraw(true);
    return true;
}

bool GraphModel::ZoomReset() {
    if (!hasSeries() || m_zoomCut == 0.0) {
        return false;
    }
    m_zoomCut = 0.0;
    m_scroll = 0.0;
    Redraw(true);
    return true;
}

bool GraphModel::ScrollLeft() {
    if (!hasSeries() || m_zoomCut == 0.0) {
        return false;
    }
    const double room = m_zoomCut + m_scroll; // how far the window begins after the start
    if (room <= 0.0) {
        return true;
    }
    m_scroll -= std::min(step(), room);
    Redraw(true);
    return true;
}

bool GraphModel::ScrollRight() {
    if (!hasSeries() || m_zoomCut == 0.0) {
        return false;
    }
    const double room = m_zoomCut - m_scroll;
    if (room <= 0.0) {
        return false;
    }
    m_scroll += std::min(step(), room);
    Redraw(true);
    return true;
}

bool GraphModel::GoToTime(double time) {
    if (!hasSeries()) {
        return false;
    }
    m_cursor = {0, 0};
    repaint();
    if (!(time >= m_start && time <= m_end)) {
        return false;
    }
    const int halfWidth = m_plot.width() / 2;
    double leftOfCentre = halfWidth / m_layout.pixelsPerCellX * m_layout.daysPerCell;
    // Before the first render the layout has no scale; centre on nothing rather than
    // poisoning the scroll offset with a division by zero.
    if (!std::isfinite(leftOfCentre)) {
        leftOfCentre = 0.0;
    }
    m_scroll = (time - m_start - m_zoomCut) - leftOfCentre;
    m_mode = kCursorMode;
    Redraw(false);
    const double p = (time - windowBegin()) / m_layout.daysPerCell * m_layout.pixelsPerCellX;
    m_cursor.x = m_plot.left + pixelCeil(p);
    m_cursor.y = m_plot.height() / 2;
    m_cursorShown = true;
    repaint();
    return true;
}

bool GraphModel::ToggleCursor() {
    if (!hasSeries()) {
        return false;
    }
    m_mode = kCursorMode;
    m_cursorShown = !m_cursorShown;
    m_cursor = {m_plot.width() / 2, m_plot.height() / 2};
    repaint();
    return true;
}

bool GraphModel::ToggleZoomMode() {
    if (!hasSeries()) {
        return false;
    }
    m_mode = m_mode == kCursorMode ? kZoomArmed : kCursorMode;
    m_cursorShown = false;
    m_cursor = {0, 0};
    m_selAnchor = {0, 0};
    m_selEnd = {0, 0};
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

void GraphModel::render() {
    m_drawable = computeLayout(m_layout, m_plot, m_metrics, m_valueMin, effectiveMaximum(), m_start,
                               m_end, m_zoomCut);
    if (m_drawable && m_canvas) {
        m_canvas->renderPicture();
    }
}

GraphModel::Readout GraphModel::readout() const {
    const int zero = zeroLineRow(m_plot, m_valueMin, effectiveMaximum());
    Readout r;
    r.value = (zero - m_cursor.y) / m_layout.pixelsPerCellY * m_layout.valuePerCell;
    r.time =
        (m_cursor.x - m_plot.left) / m_layout.pixelsPerCellX * m_layout.daysPerCell + windowBegin();
    return r;
}

void GraphModel::repaint() {
    if (m_canvas) {
        m_canvas->requestRepaint();
    }
}

void GraphModel::wheel(bool forward, WheelKeys keys) {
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

void GraphModel::leftButtonDown(GraphPoint at) {
    if (m_mode == kZoomArmed) {
        m_mode = kZoomDragging;
        m_selAnchor = at;
        m_selEnd = at;
        // The drag stays with the graph until the button is up: the platform sends every
        // move and the release to the widget that took the press.
    }
    if (m_mode == kCursorMode) {
        m_cursor = at;
        repaint();
    } else {
        m_cursor = {0, 0};
    }
}

void GraphModel::leftDrag(GraphPoint at) {
    if (m_mode == kZoomDragging) {
        m_selEnd = at;
        repaint();
    } else if (m_mode == kCursorMode) {
        m_cursor = at;
        repaint();
    } else {
        m_cursor = {0, 0};
    }
}

void GraphModel::leftButtonUp(GraphPoint at) {
    if (m_mode != kZoomDragging) {
        return;
    }
    m_selEnd = at;
    m_mode = kZoomArmed;
    applyZoomBox(m_selAnchor.x, m_selEnd.x);
}

void GraphModel::rightButtonUp(GraphPoint at) {
    if (m_mode > kCursorMode) {
        m_cursor = at;
        ZoomOut();
    } else {
        m_cursor = {0, 0};
        repaint();
    }
}

void GraphModel::applyZoomBox(int x1, int x2) {
    const int lower = std::max(std::min(x1, x2), m_plot.left);
    const int upper = std::min(std::max(x1, x2), m_plot.right);
    const auto offset = [&](int x) {
        return (x - m_plot.left) / m_layout.pixelsPerCellX * m_layout.daysPerCell + m_zoomCut +
               m_scroll;
    };
    const double tLower = offset(lower);
    const double tUpper = offset(upper);
    if (tUpper - tLower > 0.0) {
        m_zoomCut = (m_end - m_start) - tUpper + tLower;
        m_scroll = tLower - m_zoomCut;
        Redraw(true);
    } else {
        repaint();
    }
}

} // namespace kv840
