#pragma once

#include "text_origin.h"

// Hover / press tracking and face layout of CCoolButton.

namespace kv840 {

enum class CoolFace { Disabled, Pressed, Hover, Normal };

// Which face to draw: disabled before pressed before hover (or keyboard focus).
CoolFace coolFace(bool enabled, bool pressed, bool hover, bool hasFocus);

// Top-left of the caption, centred on the centre of the face icon; the pressed face moves it
// one pixel right and down.
TextOrigin coolTextOrigin(int iconWidth, int iconHeight, int textWidth, int textHeight,
                          CoolFace face);

// Mouse tracking. Every handler returns true when the state changed and the button must be
// repainted.
class CoolButtonState {
public:
    bool pressed() const { return m_pressed; }
    bool hover() const { return m_hover; }

    // Mouse moved to a point inside or outside the button; leftOnly = only the left button held.
    bool mouseMove(bool inside, bool leftOnly);
    bool mouseLeave();
    bool leftDown();
    bool leftUp();

private:
    bool set(bool pressed, bool hover);

    bool m_pressed = false;
    bool m_hover = false;
};

} // namespace kv840
