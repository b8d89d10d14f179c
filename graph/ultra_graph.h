// The database viewer's graph: series over time with scales, grid, zoom, scroll and a
// read-out cursor.
#pragma once

#include "graph_appearance.h"
#include "graph_model.h"
#include "graph_renderer.h"

#include <QCursor>
#include <QImage>
#include <QWidget>
#include <optional>

class CUltraEdit;

/// A painter and input handler over kv840::GraphModel. The picture of axes, grid, labels and
/// series is rendered off screen only when data, view or appearance change; a paint copies it
/// and draws the zoom box or the cursor cross with its read-out over it.
///
/// The graph works in device pixels: on a screen scaled by the platform the picture is drawn
/// at full resolution and every pixel size scales with the resulting dots per inch.
///
/// Filling it (the viewer): AddSeries() five times, SetTimeRange(), SetSeriesPoints() per series
/// (or AddPoint() per point), RecalcValueRange(true) or Redraw(true). The host may change a series'
/// colour and visible flag at any time (setSeriesColour(), setSeriesVisible()) and then calls
/// Redraw(true).
class CUltraGraph : public QWidget, private kv840::IGraphCanvas {
    Q_OBJECT

public:
    /// Starts with the default appearance; the host hands over its own with setAppearance().
    explicit CUltraGraph(QWidget* parent = nullptr);
    ~CUltraGraph() override;

    // --- series -------------------------------------------------------------------------
    int AddSeries(std::uint32_t colour, std::int32_t visible = 1, std::string name = {}) {
        return m_model.AddSeries(colour, visible, std::move(name));
    }
    int seriesCount() const { return m_model.seriesCount(); }
    const CUltraGraphDataArray* series(int index) const { return m_model.series(index); }
    /// Both do nothing for an index outside the list.
    void setSeriesColour(int index, std::uint32_t colour);
    void setSeriesVisible(int index, bool visible);
    int AddPoint(int series, double time, double value) {
        return m_model.AddPoint(series, time, value);
    }
    /// A series' points at once, shared rather than copied (see GraphModel::SetSeriesPoints).
    bool SetSeriesPoints(int series, CUltraGraphSharedPoints points) {
        return m_model.SetSeriesPoints(series, std::move(points));
    }
    void ClearSeries(int series) { m_model.ClearSeries(series); }
    void ClearAllPoints() { m_model.ClearAllPoints(); }
    void RecalcValueRange(bool redraw) { m_model.RecalcValueRange(redraw); }
    void DeleteAllSeries() { m_model.DeleteAllSeries(); }

    // --- view ---------------------------------------------------------------------------
    void SetTimeRange(double start, double end) { m_model.SetTimeRange(start, end); }
    bool ZoomIn() { return m_model.ZoomIn(); }
    bool ZoomOut() { return m_model.ZoomOut(); }
    bool ZoomReset() { return m_model.ZoomReset(); }
    bool ScrollLeft() { return m_model.ScrollLeft(); }
    bool ScrollRight() { return m_model.ScrollRight(); }
    bool GoToTime(double time) { return m_model.GoToTime(time); }
    bool ToggleCursor() { return m_model.ToggleCursor(); }
    bool ToggleZoomMode() { return m_model.ToggleZoomMode(); }
    /// Shows the manual maximum box with the value maximum, or hides it and returns to the
    /// automatic maximum; then redraws.
    bool ToggleMaxEdit();
    /// Renders the picture anew; false while it does not exist yet (before the first paint).
    bool Redraw(bool repaint) { return m_model.Redraw(repaint); }

    /// Line width, grid and marker switches and the four colours; the host calls Redraw(true)
    /// afterwards.
    void setAppearance(const kv840::GraphAppearance& look) { m_look = look; }

    // --- for hosts and tests ------------------------------------------------------------
    const kv840::GraphModel& model() const { return m_model; }
    const kv840::GraphAppearance& appearance() const { return m_look; }
    CUltraEdit* maximumBox() const { return m_maxEdit; }
    /// The rendered picture (device pixels); null before the first paint.
    const QImage& picture() const { return m_picture; }
    /// The picture as the widget shows it without the cursor and the zoom box, which belong
    /// to the pointer rather than to the data: what saving and printing take. Rendered first
    /// when the widget has not painted yet; null for a widget without area.
    QImage shownPicture();
    /// Paints that picture with `p` in its pixel coordinates as lines and text rather than
    /// pixels (GraphRenderer::paint); the caller's transform fits it to the device.
    void paintPicture(QPainter& p);
    /// How often the picture was rendered.
    int renderCount() const { return m_renderCount; }
    /// Fixes the resolution instead of taking the screen's; nullopt returns to the screen's.
    void setDpi(std::optional<kv840::GraphDpi> dpi);
    void setSeriesPath(kv840::SeriesPath path) { m_renderer.setSeriesPath(path); }

    QSize sizeHint() const override { return {600, 240}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hasPicture() const override { return !m_picture.isNull(); }
    void renderPicture() override;
    void requestRepaint() override;

    void ensurePicture();
    void placeMaximumBox();
    void maximumEntered();
    void updateCursorShape();
    kv840::GraphDpi effectiveDpi() const;
    kv840::GraphPoint devicePoint(const QPointF& logical) const;

    kv840::GraphModel m_model;
    kv840::GraphRenderer m_renderer;
    kv840::GraphAppearance m_look;
    std::optional<kv840::GraphDpi> m_dpiOverride;
    QImage m_picture;
    QCursor m_zoomCursor;
    CUltraEdit* m_maxEdit = nullptr;
    int m_renderCount = 0;
};
