// Everything the graph holds and computes without drawing: the series and their value
// range, the view (GraphView: time range, zoom, scroll, cursor and zoom box) and the layout
// of the last render. No Qt here; CUltraGraph draws it and feeds it input.
#pragma once

#include "graph_layout.h"
#include "graph_series.h"
#include "graph_view.h"

#include <memory>
#include <string>
#include <vector>

namespace kv840 {

/// What the model asks of the picture behind it.
class IGraphCanvas {
public:
    virtual ~IGraphCanvas() = default;
    /// The off-screen picture exists (it is made at the first paint).
    virtual bool hasPicture() const = 0;
    /// Draws the picture from the model; called right after the layout was worked out anew
    /// and only when the plot area has whole cells.
    virtual void renderPicture() = 0;
    /// Asks for a paint: the picture copied to the screen plus the overlay.
    virtual void requestRepaint() = 0;
};

/// The graph's state and operations: the series here, the view in a GraphView the model
/// drives with the steps of its last layout. Operations that "require series" change nothing and
/// return false while the series list is empty. Operations that change the view end with
/// Redraw(true); without a canvas (or before its picture exists) that redraw does nothing,
/// so the layout keeps the numbers of the last render, as the zoom steps expect.
class GraphModel {
public:
    GraphModel() = default;
    GraphModel(const GraphModel&) = delete;
    GraphModel& operator=(const GraphModel&) = delete;

    /// Not owned; may be null. Must outlive the model or be reset first.
    void setCanvas(IGraphCanvas* canvas) { m_canvas = canvas; }

    // --- series ---------------------------------------------------------------------------

    /// Appends a series without points and returns its index.
    int AddSeries(std::uint32_t colour, std::int32_t visible = 1, std::string name = {});
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    /// The series at `index`, null outside the list. The host may change its visible flag
    /// and colour at any time and then calls Redraw(true).
    CUltraGraphDataArray* series(int index);
    const CUltraGraphDataArray* series(int index) const;

    /// Widens the value range by the value, then appends the point. Returns its index in the
    /// series, or -1 when `series` is outside the list.
    int AddPoint(int series, double time, double value);
    /// Replaces the points of `series` by `points` (shared, not copied) and widens the value
    /// range by their values: what ClearSeries and AddPoint for each point would do. False when
    /// `series` is outside the list.
    bool SetSeriesPoints(int series, CUltraGraphSharedPoints points);
    /// Drops the points of one series; an index outside the list does nothing.
    void ClearSeries(int series);
    /// Drops every point and resets the value range to 0 .. 1; zoom and scroll stay.
    void ClearAllPoints();
    /// Recomputes the value range from all points (hidden series too), then renders and
    /// repaints when `redraw` is set and a picture exists.
    void RecalcValueRange(bool redraw);
    /// Destroys every series.
    void DeleteAllSeries();

    // --- view -----------------------------------------------------------------------------

    /// Sets the time range (OLE dates); zoom and scroll stay as they are.
    void SetTimeRange(double start, double end);
    bool ZoomIn();
    bool ZoomOut();
    bool ZoomReset();
    bool ScrollLeft();
    bool ScrollRight();
    /// Centres the window on `time` and puts the cursor there; false for a time outside the
    /// range (or no series).
    bool GoToTime(double time);
    bool ToggleCursor();
    bool ToggleZoomMode();
    /// Works out the layout and renders the picture; false when there is no picture yet.
    bool Redraw(bool repaint);

    // --- the picture's size and resolution --------------------------------------------------

    void setDpi(GraphDpi dpi) { m_metrics = GraphMetrics(dpi); }
    const GraphMetrics& metrics() const { return m_metrics; }
    /// The client area is `width` x `height` pixels: the plot area follows from the margins.
    void setClientSize(int width, int height);
    int clientWidth() const { return m_clientWidth; }
    int clientHeight() const { return m_clientHeight; }
    const PlotArea& plotArea() const { return m_plot; }

    /// The work of a render before drawing: the layout, then the picture when the plot area
    /// has cells. Used by Redraw and by the first paint.
    void render();
    const GraphLayout& layout() const { return m_layout; }
    /// The plot area had whole cells at the last render.
    bool layoutDrawable() const { return m_drawable; }
    /// The mapping of the last render with the current zoom and scroll.
    GraphMap map() const { return GraphMap(m_layout, windowBegin()); }
    /// The times the plot area shows at the last render's scale.
    GraphSpan visibleSpan() const { return m_view.visibleSpan(m_layout); }

    // --- state ----------------------------------------------------------------------------

    double valueMinimum() const { return m_valueMin; }
    double valueMaximum() const { return m_valueMax; }
    /// When above 0 it stands for the value maximum in drawing and read-out.
    int manualMaximum() const { return m_manualMax; }
    void setManualMaximum(int maximum) { m_manualMax = maximum; }
    double effectiveMaximum() const { return m_manualMax > 0 ? m_manualMax : m_valueMax; }
    const GraphView& view() const { return m_view; }
    double timeStart() const { return m_view.timeStart(); }
    double timeEnd() const { return m_view.timeEnd(); }
    double zoomCut() const { return m_view.zoomCut(); }
    double scrollOffset() const { return m_view.scrollOffset(); }
    /// Start of the visible window: start + zoom cut + scroll offset.
    double windowBegin() const { return m_view.windowBegin(); }
    int mode() const { return m_view.mode(); }
    bool cursorShown() const { return m_view.cursorShown(); }
    GraphPoint cursorPoint() const { return m_view.cursorPoint(); }
    /// The cross and read-out are drawn: cursor shown and its point inside the plot area.
    bool cursorVisible() const { return m_view.cursorVisible(m_plot); }
    GraphPoint selectionAnchor() const { return m_view.selectionAnchor(); }
    GraphPoint selectionEnd() const { return m_view.selectionEnd(); }

    /// Time and value under the cursor point.
    struct Readout {
        double time = 0.0;
        double value = 0.0;
    };
    Readout readout() const;

    // --- mouse ----------------------------------------------------------------------------

    enum class WheelKeys { OnlyCtrl, OnlyShift, Other };
    /// A wheel turn; `forward` away from the user.
    void wheel(bool forward, WheelKeys keys);
    void leftButtonDown(GraphPoint at);
    /// The mouse moved with only the left button held.
    void leftDrag(GraphPoint at);
    void leftButtonUp(GraphPoint at);
    void rightButtonUp(GraphPoint at);
    /// A zoom box from column `x1` to `x2` ends: the window shows exactly its span.
    void applyZoomBox(int x1, int x2);

private:
    bool hasSeries() const { return !m_series.empty(); }
    void widenRange(double value);
    void repaint();
    /// Renders anew when the view moved; false when the operation did not apply.
    bool applied(GraphView::Change change);
    void follow(GraphView::Effect effect);

    IGraphCanvas* m_canvas = nullptr;
    std::vector<std::unique_ptr<CUltraGraphDataArray>> m_series;

    double m_valueMin = 0.0; ///< never above 0
    double m_valueMax = 1.0; ///< never below 1
    int m_manualMax = 0;
    GraphView m_view;

    GraphMetrics m_metrics;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    PlotArea m_plot;
    GraphLayout m_layout;
    bool m_drawable = false;
};

} // namespace kv840
