// The series part of GraphRenderer: the reduced path with its marker stamp, and the full path.
#include "graph_renderer.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace kv840 {

namespace {

constexpr std::size_t kBatch = 2048;

QPen seriesPen(const QColor& colour, int width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A marker centred on (x, y): `size` wide and high, outlined with the pen, filled with the
// brush.
QRect markerRect(int x, int y, int size) {
    return QRect(x - size / 2, y - size / 2, size, size);
}

void toQPoints(const PixelPoint* first, std::size_t count, std::vector<QPoint>& out) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = QPoint(first[i].x, first[i].y);
    }
}

void drawLine(QPainter& p, const std::vector<QPoint>& points) {
    if (points.size() == 1) {
        // A lone point has no line through it; show it as a dot of the line's width.
        p.drawPoint(points.front());
    } else if (points.size() > 1) {
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
}

} // namespace

void GraphRenderer::drawReduced(QPainter& p, const QColor& colour, int penWidth, int markerSize,
                                bool markers) {
    if (m_path.empty()) {
        return;
    }
    const QPen pen = seriesPen(colour, penWidth);
    if (markers && !m_markers.empty()) {
        // Every marker looks the same, so it is drawn once and copied to each distinct pixel.
        const int side = markerSize + 2 * penWidth + 4;
        const int origin = side / 2;
        QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        {
            QPainter sp(&stamp);
            sp.setPen(pen);
            sp.setBrush(colour);
            sp.drawEllipse(markerRect(origin, origin, markerSize));
        }
        for (const PixelPoint& m : m_markers) {
            p.drawImage(m.x - origin, m.y - origin, stamp);
        }
    }
    p.setPen(pen);
    toQPoints(m_path.data(), m_path.size(), m_points);
    drawLine(p, m_points);
}

void GraphRenderer::drawFull(QPainter& p, const QColor& colour, int penWidth, int markerSize,
                             bool markers) {
    p.setPen(seriesPen(colour, penWidth));
    p.setBrush(colour);
    if (m_path.size() == 1) {
        toQPoints(m_path.data(), 1, m_points);
        if (markers) {
            p.drawEllipse(markerRect(m_points[0].x(), m_points[0].y(), markerSize));
        }
        drawLine(p, m_points);
        return;
    }
    // Each batch starts at the point the last one ended on, so the line runs on unbroken.
    for (std::size_t start = 0; start + 1 < m_path.size();) {
        const std::size_t end = std::min(start + kBatch, m_path.size());
        toQPoints(m_path.data() + start, end - start, m_points);
        if (markers) {
            for (const QPoint& point : m_points) {
                p.drawEllipse(markerRect(point.x(), point.y(), markerSize));
            }
        }
        drawLine(p, m_points);
        start = end - 1;
    }
    p.setBrush(Qt::NoBrush);
}

} // namespace kv840
