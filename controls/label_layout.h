#pragma once

#include "text_origin.h"

// Placement of a label's text inside its box by the label's alignment bits.

namespace kv840 {

// Alignment bits of CXLabel; no bit means left / top.
namespace label_align {
inline constexpr int kHCenter = 1;
inline constexpr int kRight = 2;
inline constexpr int kVCenter = 4;
inline constexpr int kBottom = 8;
inline constexpr int kDefault = kHCenter | kVCenter;
} // namespace label_align

// Top-left corner of a textWidth x textHeight block in a boxWidth x boxHeight box. Centring
// wins over right / bottom when both bits are set. Text larger than the box is centred or
// aligned all the same (it overflows on both sides or on the far side).
TextOrigin alignText(int boxWidth, int boxHeight, int textWidth, int textHeight, int alignment);

} // namespace kv840
