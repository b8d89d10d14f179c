// The series part of GraphRenderer: the reduced path with its marker stamp, and the full path.
#include "graph_renderer.h"

#include <QImage>
#include <QPainter>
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

// One-pixel lines written into an RGB32 picture: each segment from its start up to, not
// including, its end (Bresenham), then the last point. Which pixels a segment takes depends
// only on its two ends, so any two paths made of the same segments plus vertical runs
// covering the same rows give the same pixels.
class ThinLine {
public:
    ThinLine(QImage& picture, const QColor& colour)
        : m_bits(reinterpret_cast<QRgb*>(picture.bits())),
          m_stride(picture.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))),
          m_width(picture.width()), m_height(picture.height()), m_colour(colour.rgb()) {}

    void draw(const PixelPoint* points, std::size_t count) {
        for (std::size_t i = 1; i < count; ++i) {
            segment(points[i - 1], points[i]);
        }
        if (count > 0) {
            plot(points[count - 1].x, points[count - 1].y);
        }
    }

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    void plot(int x, int y) {
        if (inside(x, y)) {
            m_bits[y * m_stride + x] = m_colour;
        }
    }

    void segment(PixelPoint a, PixelPoint b) {
        if (a.x == b.x && inside(a.x, a.y) && inside(b.x, b.y)) {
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
};

void toQPoints(const PixelPoint* first, std::size_t count, std::vector<QPoint>& out) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = QPoint(first[i].x, first[i].y);
    }
}

// A line through `count` points in the series colour: one pixel wide written directly, wider
// through the platform's stroker (a lone point becomes a dot of the line's width).
void drawLine(QImage& picture, const PixelPoint* points, std::size_t count, const QColor& colour,
              int penWidth, std::vector<QPoint>& buffer) {
    if (count == 0) {
        return;
    }
    if (penWidth <= 1) {
        ThinLine(picture, colour).draw(points, count);
        return;
    }
    toQPoints(points, count, buffer);
    QPainter p(&picture);
    p.setPen(seriesPen(colour, penWidth));
    if (count == 1) {
        p.drawPoint(buffer.front());
    } else {
        p.drawPolyline(buffer.data(), static_cast<int>(count));
    }
}

} // namespace

void GraphRenderer::drawReduced(QImage& picture, const QColor& colour, int penWidth, int markerSize,
                                bool markers) {
    if (m_path.empty()) {
        return;
    }
    if (markers && !m_markers.empty()) {
        // Every marker looks the same, so it is drawn once and copied to each distinct pixel.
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
        QPainter p(&picture);
        for (const PixelPoint& m : m_markers) {
            p.drawImage(m.x - origin, m.y - origin, stamp);
        }
    }
    drawLine(picture, m_path.data(), m_path.size(), colour, penWidth, m_points);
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
        drawLine(picture, m_path.data() + start, end - start, colour, penWidth, m_points);
        start = end - 1;
    } while (start + 1 < m_path.size());
}

} // namespace kv840
