#pragma once

#include "colour_ref.h"
#include "shading.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>

class QPainter;
class QPaintDevice;

// Small painting helpers shared by the owner-drawn controls (QtGui only).

namespace kv840 {

inline Rgb toRgb(const QColor& c) {
    return {c.red(), c.green(), c.blue()};
}
inline QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Horizontal line over columns [x0, x1) of row y, and vertical over rows [y0, y1) of column x;
// the far end is left out like the platform's line drawing, whichever way the line runs.
void hLine(QPainter& p, int x0, int x1, int y, const QColor& c);
void vLine(QPainter& p, int x, int y0, int y1, const QColor& c);

// Cylinder-like fills: dark shade at the two edges across the given direction, full colour in
// the middle.
void fillCylinderColumns(QPainter& p, const QRect& r, const QColor& c);
void fillCylinderRows(QPainter& p, const QRect& r, const QColor& c);

// "Arial" at the given point size converted with the device's vertical resolution, so that
// text on off-screen images matches the screen.
QFont pointFont(const QPaintDevice& device, int points, bool bold);
// "Arial" whose line (ascent + descent) is at most `points` tall at the device's vertical
// resolution: the size given as the height of a whole text cell.
QFont cellHeightFont(const QPaintDevice& device, int points, bool bold);

} // namespace kv840
