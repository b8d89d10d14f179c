/*
 * Logic behind CCoolButton that needs no widget: which face to draw, where the caption goes, and
 * two press and hover flags changed only through set, which reports whether either differed.
 */
#include "cool_button_model.h"

namespace kv840 {

CoolFace coolFace(bool enabled, bool pressed, bool hover, bool hasFocus) {
    if (!enabled) {
        return CoolFace::Disabled;
    }
    if (pressed) {
        return CoolFace::Pressed;
    }
    if (hover || hasFocus) {
        return CoolFace::Hover;
    }
    return CoolFace::Normal;
}

TextOrigin coolTextOrigin(int iconWidth, int iconHeight, int textWidth, int textHeight,
                          CoolFace face) {
    // Each half is truncated separately: a 101-pixel face and a 40-pixel caption give 50 - 20 =
    // 30.
    TextOrigin o{iconWidth / 2 - textWidth / 2, iconHeight / 2 - textHeight / 2};
    if (face == CoolFace::Pressed) {
        ++o.x;
        ++o.y;
    }
    return o;
}

bool CoolButtonState::set(bool pressed, bool hover) {
    // Repeating the same flags returns false, so such events cause no repaint.
    const bool changed = pressed != m_pressed || hover != m_hover;
    m_pressed = pressed;
    m_hover = hover;
    return changed;
}

bool CoolButtonState::mouseMove(bool inside, bool leftOnly) {
    return inside ? set(leftOnly, true) : set(false, false);
}

bool CoolButtonState::mouseLeave() {
    return set(false, false);
}

bool CoolButtonState::leftDown() {
    return set(true, true);
}

bool CoolButtonState::leftUp() {
    return set(false, false);
}

} // namespace kv840
