// Draws the graph's picture and its overlay into images (QtGui only, no widgets).
#pragma once

#include "graph_appearance.h"
#include "graph_path.h"

#include <QPoint>
#include <QSize>
#include <vector>

class QColor;
class QFont;
class QImage;
class QPainter;
class QRect;

namespace kv840 {

class GraphModel;
struct GridLine;

/// How series reach the picture. Reduced draws, per pixel column, only the first, lowest,
/// highest and last point of the line and each distinct marker once; Full draws every point
/// in batches of 2048. Both give the same line at every width: lines are drawn segment by
/// segment from each start up to, not including, the end, plus the last point (a wider pen's
/// round tip on each of those pixels), so a column's segments cover exactly its lowest to
/// highest row in any order. Markers of the full path are drawn one by one by the platform.
/// Full is kept for comparison.
enum class SeriesPath { Reduced, Full };

/// Renders the picture of a graph: background, frame, zero line, ticks, grid, labels and
/// series, from the model's layout of this render. Keeps its point buffers between renders,
/// so that a render takes no memory once the buffers have grown.
class GraphRenderer {
public:
    void setSeriesPath(SeriesPath path) { m_seriesPath = path; }
    SeriesPath seriesPath() const { return m_seriesPath; }

    /// An image for the picture of a client area of `size` pixels at the model's resolution
    /// (its dots per inch set to match, so that fonts get their point size).
    static QImage makePicture(QSize size, const GraphModel& model);

    /// Draws into `picture` (made by makePicture). Does nothing when the model's last layout
    /// had no whole cell: the picture keeps what it showed.
    void render(QImage& picture, const GraphModel& model, const GraphAppearance& look);

    /// Paints the same picture with `p` on any device (an SVG generator, a printer) in the
    /// picture's pixel coordinates of the model's last layout, `model.clientWidth()` x
    /// `model.clientHeight()`: background, frame, axes and labels as render() draws them, each
    /// series as polylines through its reduced path and its markers as circles, so that the
    /// device keeps lines rather than pixels. The painter's transform maps those coordinates
    /// onto the device. Does nothing when the model's last layout had no whole cell.
    void paint(QPainter& p, const GraphModel& model, const GraphAppearance& look);

    /// Draws the zoom box or the cursor cross with its read-out box over a copy of the
    /// picture.
    static void drawOverlay(QImage& frame, const GraphModel& model, const GraphAppearance& look);

private:
    // Background, frame, zero line and both axes over `area`, labels in `font`.
    void drawFrame(QPainter& p, const QRect& area, const QFont& font, const GraphModel& model,
                   const GraphAppearance& look);
    void drawValueAxis(QPainter& p, const GraphModel& model, const GraphAppearance& look);
    void drawTimeAxis(QPainter& p, const GraphModel& model, const GraphAppearance& look);
    void drawSeries(QImage& picture, const GraphModel& model, const GraphAppearance& look);
    void drawReduced(QImage& picture, const QColor& colour, int penWidth, int markerSize,
                     bool markers);
    void drawFull(QImage& picture, const QColor& colour, int penWidth, int markerSize,
                  bool markers);
    void strokeSeries(QPainter& p, const GraphModel& model, const GraphAppearance& look);

    SeriesPath m_seriesPath = SeriesPath::Reduced;
    std::vector<PixelPoint> m_path;
    std::vector<PixelPoint> m_markers;
};

} // namespace kv840
