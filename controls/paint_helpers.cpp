/*
 * Provides painting helpers for the owner-drawn controls: one-pixel lines drawn as filled
 * rectangles, cylinder shading drawn one column or row at a time from cylinderShade, and Arial
 * fonts sized in pixels from the target device's vertical resolution, so images and the screen
 * agree.
 */
#include "paint_helpers.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv840 {

void hLine(QPainter& p, int x0, int x1, int y, const QColor& c) {
    // Ends are swapped and shifted so x1 is always left out: (2, 5) fills columns 2..4, while (5,
    // 2) fills columns 3..5.
    const int left = x0 <= x1 ? x0 : x1 + 1;
    const int right = x0 <= x1 ? x1 : x0 + 1;
    // Equal ends fill nothing.
    if (right > left) {
        p.fillRect(QRect(left, y, right - left, 1), c);
    }
}

void vLine(QPainter& p, int x, int y0, int y1, const QColor& c) {
    const int top = y0 <= y1 ? y0 : y1 + 1;
    const int bottom = y0 <= y1 ? y1 : y0 + 1;
    if (bottom > top) {
        p.fillRect(QRect(x, top, 1, bottom - top), c);
    }
}

void fillCylinderColumns(QPainter& p, const QRect& r, const QColor& c) {
    const Rgb full = toRgb(c);
    // Each one-pixel column gets the shade for its position i across the width.
    for (int i = 0; i < r.width(); ++i) {
        p.fillRect(QRect(r.left() + i, r.top(), 1, r.height()),
                   toQColor(cylinderShade(full, i, r.width())));
    }
}

void fillCylinderRows(QPainter& p, const QRect& r, const QColor& c) {
    const Rgb full = toRgb(c);
    for (int i = 0; i < r.height(); ++i) {
        p.fillRect(QRect(r.left(), r.top() + i, r.width(), 1),
                   toQColor(cylinderShade(full, i, r.height())));
    }
}

QFont pointFont(const QPaintDevice& device, int points, bool bold) {
    QFont f(QStringLiteral("Arial"));
    // A device that reports no resolution is taken as 96 dpi.
    const int dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 96;
    // 10 points at 96 dpi: 10 * 96 / 72 = 13.33, rounded to 13 pixels; never below 1.
    f.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    f.setBold(bold);
    return f;
}

QFont cellHeightFont(const QPaintDevice& device, int points, bool bold) {
    const int dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 96;
    // The cell height in pixels, found the same way as pointFont's size.
    const int cell = std::max(1, int(std::lround(points * dpi / 72.0)));
    QFont f(QStringLiteral("Arial"));
    f.setBold(bold);
    // The substitute fonts of Linux carry more space above and below the
    // letters than the font the sizes were chosen for; shrink until a line
    // fits the cell, or two rows of labels overflow their margin.
    for (int pixels = cell; pixels >= 1; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetrics(f, &device).height() <= cell) {
            break;
        }
    }
    return f;
}

} // namespace kv840
