// The series part of GraphRenderer: the reduced path with its marker stamp, and the full path.
#include "graph_model.h"
#include "graph_renderer.h"
#include "paint_helpers.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cstdlib>

namespace kv840 {

namespace {

// Points drawn per call in the full path, the line running on across the batches.
constexpr std::size_t kBatch = 2048;

QPen seriesPen(const QColor& colour, int width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A marker centred on (x, y): `size` wide and high, outlined with the pen, filled with the
// brush.
QRect markerRect(int x, int y, int size) {
    return QRect(x - size / 2, y - size / 2, size, size);
}

// The pixels a pen tip or marker covers around a point, row by row, as offsets from it.
struct Span {
    int dy;
    int dx0;
    int dx1; // included
};
using Shape = std::vector<Span>;

// A round pen tip `width` pixels across.
Shape roundTip(int width) {
    Shape shape;
    const int origin = width / 2;
    const double centre = (width - 1) / 2.0;
    const double radius2 = width * width / 4.0 + 1e-9;
    for (int i = 0; i < width; ++i) {
        int first = -1;
        int last = -1;
        for (int j = 0; j < width; ++j) {
            if ((i - centre) * (i - centre) + (j - centre) * (j - centre) <= radius2) {
                first = first < 0 ? j : first;
                last = j;
            }
        }
        if (first >= 0) {
            shape.push_back({i - origin, first - origin, last - origin});
        }
    }
    return shape;
}

// The opaque pixels of `stamp` as offsets from (`originX`, `originY`).
Shape shapeOf(const QImage& stamp, int originX, int originY) {
    Shape shape;
    for (int y = 0; y < stamp.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(stamp.constScanLine(y));
        for (int x = 0; x < stamp.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < stamp.width() && qAlpha(line[x]) != 0) {
                ++x;
            }
            shape.push_back({y - originY, first - originX, x - 1 - originX});
        }
    }
    return shape;
}

// Series lines written straight into an RGB32 picture. The one-pixel line runs segment by
// segment from each start up to, not including, its end (Bresenham), then takes the last
// point; a wider line puts the pen's round tip on every pixel of that one-pixel line. Which
// pixels a segment takes depends only on its two ends, so two paths made of the same
// segments between columns, and of vertical runs covering the same rows, give the same
// pixels at any width.
class PixelWriter {
public:
    PixelWriter(QImage& picture, const QColor& colour, const Shape* tip)
        : m_bits(reinterpret_cast<QRgb*>(picture.bits())),
          m_stride(picture.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))),
          m_width(picture.width()), m_height(picture.height()), m_colour(colour.rgb()), m_tip(tip) {
    }

    void line(const PixelPoint* points, std::size_t count) {
        for (std::size_t i = 1; i < count; ++i) {
            segment(points[i - 1], points[i]);
        }
        if (count > 0) {
            plot(points[count - 1].x, points[count - 1].y);
        }
    }

    void stamp(const Shape& shape, int x, int y) {
        for (const Span& s : shape) {
            const int row = y + s.dy;
            if (row < 0 || row >= m_height) {
                continue;
            }
            QRgb* line = m_bits + row * m_stride;
            const int from = std::max(0, x + s.dx0);
            const int to = std::min(m_width - 1, x + s.dx1);
            for (int column = from; column <= to; ++column) {
                line[column] = m_colour;
            }
        }
    }

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    void plot(int x, int y) {
        if (m_tip) {
            stamp(*m_tip, x, y);
        } else if (inside(x, y)) {
            m_bits[y * m_stride + x] = m_colour;
        }
    }

    void segment(PixelPoint a, PixelPoint b) {
        if (a.x == b.x && !m_tip && inside(a.x, a.y) && inside(b.x, b.y)) {
            // Vertical runs are most of a long series: one column, no stepping decisions.
            const int step = a.y < b.y ? 1 : -1;
            for (int y = a.y; y != b.y; y += step) {
                m_bits[y * m_stride + a.x] = m_colour;
            }
            return;
        }
        const int dx = std::abs(b.x - a.x);
        const int dy = -std::abs(b.y - a.y);
        const int sx = a.x < b.x ? 1 : -1;
        const int sy = a.y < b.y ? 1 : -1;
        int err = dx + dy;
        int x = a.x;
        int y = a.y;
        while (x != b.x || y != b.y) {
            plot(x, y);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

    QRgb* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
    QRgb m_colour;
    const Shape* m_tip;
};

// A line through `count` points; a lone point shows as the pen's tip.
void drawLine(QImage& picture, const PixelPoint* points, std::size_t count, const QColor& colour,
              int penWidth) {
    if (penWidth <= 1) {
        PixelWriter(picture, colour, nullptr).line(points, count);
        return;
    }
    const Shape tip = roundTip(penWidth);
    PixelWriter(picture, colour, &tip).line(points, count);
}

} // namespace

void GraphRenderer::drawReduced(QImage& picture, const QColor& colour, int penWidth, int markerSize,
                                bool markers) {
    if (m_path.empty()) {
        return;
    }
    if (markers && !m_markers.empty()) {
        // Every marker looks the same: drawn once, its pixels are copied to each distinct
        // point.
        const int side = markerSize + 2 * penWidth + 4;
        const int origin = side / 2;
        QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        {
            QPainter sp(&stamp);
            sp.setPen(seriesPen(colour, penWidth));
            sp.setBrush(colour);
            sp.drawEllipse(markerRect(origin, origin, markerSize));
        }
        const Shape marker = shapeOf(stamp, origin, origin);
        PixelWriter writer(picture, colour, nullptr);
        for (const PixelPoint& m : m_markers) {
            writer.stamp(marker, m.x, m.y);
        }
    }
    drawLine(picture, m_path.data(), m_path.size(), colour, penWidth);
}

void GraphRenderer::drawFull(QImage& picture, const QColor& colour, int penWidth, int markerSize,
                             bool markers) {
    if (m_path.empty()) {
        return;
    }
    // Each batch starts at the point the last one ended on, so the line runs on unbroken.
    std::size_t start = 0;
    do {
        const std::size_t end = std::min(start + kBatch, m_path.size());
        if (markers) {
            QPainter p(&picture);
            p.setPen(seriesPen(colour, penWidth));
            p.setBrush(colour);
            for (std::size_t i = start; i < end; ++i) {
                p.drawEllipse(markerRect(m_path[i].x, m_path[i].y, markerSize));
            }
        }
        drawLine(picture, m_path.data() + start, end - start, colour, penWidth);
        start = end - 1;
    } while (start + 1 < m_path.size());
}

void GraphRenderer::strokeSeries(QPainter& p, const GraphModel& model,
                                 const GraphAppearance& look) {
    const GraphMap map = model.map();
    const GraphMetrics& m = model.metrics();
    const int penWidth = m.seriesPenWidth(look.lineWidth);
    const int markerSize = m.markerSize(look.lineWidth);
    // A pixel of the picture is the square from (x, y) to (x + 1, y + 1): lines run through the
    // centres, where the pixel writer puts them.
    const auto centre = [](const PixelPoint& point) {
        return QPointF(point.x + 0.5, point.y + 0.5);
    };
    p.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF line;
    for (int i = 0; i < model.seriesCount(); ++i) {
        const CUltraGraphDataArray* s = model.series(i);
        if (!s || !s->visible || s->empty()) {
            continue;
        }
        const QColor colour = colourFromRef(s->colour);
        reducedPath(s->points(), map, m_path, s->timesAscending());
        if (m_path.empty()) {
            continue;
        }
        p.setPen(seriesPen(colour, penWidth));
        if (look.markers) {
            markerPositions(s->points(), map, m_markers);
            p.setBrush(colour);
            for (const PixelPoint& marker : m_markers) {
                p.drawEllipse(centre(marker), markerSize / 2.0, markerSize / 2.0);
            }
        }
        p.setBrush(Qt::NoBrush);
        if (m_path.size() == 1) {
            // A lone point shows as the pen's tip, as on the picture.
            p.drawPoint(centre(m_path.front()));
            continue;
        }
        line.clear();
        line.reserve(static_cast<qsizetype>(m_path.size()));
        for (const PixelPoint& point : m_path) {
            line.append(centre(point));
        }
        p.drawPolyline(line);
    }
}

} // namespace kv840
