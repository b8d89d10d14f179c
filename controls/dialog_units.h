// Dialog units: the measure the window layouts were designed in. One unit is a
// quarter of the dialog font's average character width across and an eighth of
// its height down, so a layout keeps its proportions with any font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace kv840 {

// A control's place in a layout, in dialog units.
struct DuRect {
    int x, y, width, height;
};

class DialogUnits {
public:
    // Base units of a font: average width of the Latin letters, line height.
    static DialogUnits forFont(const QFont& font);
    DialogUnits(int charWidth, int charHeight) : m_charWidth(charWidth), m_charHeight(charHeight) {}

    // Rounded like the platform's own conversion (MulDiv).
    int x(int units) const { return (units * m_charWidth + 2) / 4; }
    int y(int units) const { return (units * m_charHeight + 4) / 8; }
    QSize size(int width, int height) const { return {x(width), y(height)}; }
    // In pixels; `down` moves it by that many units (rows repeated down a window).
    QRect rect(const DuRect& r, int down = 0) const {
        return {x(r.x), y(r.y + down), x(r.width), y(r.height)};
    }

    int charWidth() const { return m_charWidth; }
    int charHeight() const { return m_charHeight; }

private:
    int m_charWidth;
    int m_charHeight;
};

// The main window's design size.
inline constexpr int kMainWindowWidthDu = 678;
inline constexpr int kMainWindowHeightDu = 434;

} // namespace kv840
