#pragma once

namespace kv840 {

// Top-left corner of a text box, in the control's pixels.
struct TextOrigin {
    int x = 0;
    int y = 0;
    friend bool operator==(const TextOrigin&, const TextOrigin&) = default;
};

} // namespace kv840
