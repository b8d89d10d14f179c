// The overlay part of GraphRenderer: zoom box, cursor cross and read-out box, drawn over a
// copy of the picture at every paint.
#include "graph_labels.h"
#include "graph_model.h"
#include "graph_renderer.h"
#include "paint_helpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRgb>
#include <algorithm>

namespace kv840 {

namespace {

constexpr int kReadoutPoints = 11;
constexpr int kDotOn = 3;
constexpr int kDotPeriod = 6;

// The colour as the bits of an RGB32 pixel, without its alpha byte.
QRgb rgbBits(std::uint32_t ref) {
    const QColor c = colourFromRef(ref);
    return qRgb(c.red(), c.green(), c.blue()) & 0xffffffu;
}

// Exclusive-or of the pixels of `r` (clipped to the image) with `mask`, in place: drawing the
// same thing twice gives the picture back.
void xorRect(QImage& image, QRect r, QRgb mask) {
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            line[x] ^= mask;
        }
    }
}

// The dotted inverting frame around the zoom box: every other pixel of its edge.
void focusFrame(QImage& image, const QRect& r, QRgb mask) {
    const auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) {
            xorRect(image, QRect(x, y, 1, 1), mask);
        }
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        if (r.bottom() != r.top()) {
            dot(x, r.bottom());
        }
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left()) {
            dot(r.right(), y);
        }
    }
}

// The read-out box: white, framed in the cursor colour, two lines of black bold text.
void drawReadout(QImage& frame, const GraphModel& model, const QColor& cursor) {
    const GraphModel::Readout r = model.readout();
    const ReadoutText text = readoutText(r.time, r.value);
    const QString timeLine = QString::fromLatin1(text.time.c_str());
    const QString valueLine = QString::fromLatin1(text.value.c_str());

    QPainter p(&frame);
    p.setFont(cellHeightFont(frame, kReadoutPoints, true));
    const QFontMetrics fm = p.fontMetrics();
    const int lineHeight = fm.height();
    const int width = std::max(fm.horizontalAdvance(timeLine), fm.horizontalAdvance(valueLine));
    const GraphPoint c = model.cursorPoint();
    const TextBox box = readoutBox(c.x, c.y, width, 2 * lineHeight, model.plotArea());
    const QRect rect(box.left, box.top, box.width, box.height);
    p.fillRect(rect, Qt::white);
    const int pen = model.metrics().cursorPenWidth;
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), pen), cursor);
    p.fillRect(QRect(rect.left(), rect.bottom() - pen + 1, rect.width(), pen), cursor);
    p.fillRect(QRect(rect.left(), rect.top(), pen, rect.height()), cursor);
    p.fillRect(QRect(rect.right() - pen + 1, rect.top(), pen, rect.height()), cursor);
    p.setPen(Qt::black);
    const int left = box.left + kReadoutPadding;
    const int top = box.top + kReadoutPadding;
    p.drawText(QRect(left, top, width, lineHeight), Qt::AlignLeft | Qt::AlignTop, timeLine);
    p.drawText(QRect(left, top + lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignTop,
               valueLine);
}

} // namespace

void GraphRenderer::drawOverlay(QImage& frame, const GraphModel& model,
                                const GraphAppearance& look) {
    const PlotArea& a = model.plotArea();
    const QRect plot(QPoint(a.left, a.top), QPoint(a.right - 1, a.bottom - 1));
    const QColor cursor = colourFromRef(look.cursor);
    if (model.mode() == kZoomDragging) {
        const GraphPoint s0 = model.selectionAnchor();
        const GraphPoint s1 = model.selectionEnd();
        // The box covers its corners' columns and rows up to, not including, the far ones.
        const QRect box(QPoint(std::min(s0.x, s1.x), std::min(s0.y, s1.y)),
                        QPoint(std::max(s0.x, s1.x) - 1, std::max(s0.y, s1.y) - 1));
        const QRect clipped = box.intersected(plot);
        if (!clipped.isEmpty()) {
            // Over the background the frame shows in the cursor colour; with both colours
            // alike it inverts, so that it never vanishes.
            const QRgb mask = rgbBits(look.cursor) ^ rgbBits(look.background);
            focusFrame(frame, clipped, mask != 0 ? mask : 0xffffffu);
        }
        return;
    }
    if (!model.cursorVisible()) {
        return;
    }
    const GraphPoint c = model.cursorPoint();
    const int w = model.metrics().cursorPenWidth;
    const QRgb mask = rgbBits(look.cursor);
    // Two separate exclusive-or lines, as the cross always was: where they meet, the picture
    // shows through again.
    for (int y = a.top; y < a.bottom; y += kDotPeriod * w) {
        xorRect(frame, QRect(c.x - w / 2, y, w, std::min(kDotOn * w, a.bottom - y)), mask);
    }
    for (int x = a.left; x < a.right; x += kDotPeriod * w) {
        xorRect(frame, QRect(x, c.y - w / 2, std::min(kDotOn * w, a.right - x), w), mask);
    }
    drawReadout(frame, model, cursor);
}

} // namespace kv840
