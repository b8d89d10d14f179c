/*
 * Computes where a label's text block starts inside its box from CXLabel's alignment bits. Without
 * either horizontal bit x stays at the left; without either vertical bit y stays at the top.
 */
#include "label_layout.h"

namespace kv840 {

TextOrigin alignText(int boxWidth, int boxHeight, int textWidth, int textHeight, int alignment) {
    TextOrigin o;
    if (alignment & label_align::kHCenter) {
        // Integer halving: a 100-wide box with 41-wide text gives x = 29; 40-wide text in a
        // 50-wide box gives -5.
        o.x = (boxWidth - textWidth) / 2;
    } else if (alignment & label_align::kRight) {
        o.x = boxWidth - textWidth;
    }
    if (alignment & label_align::kVCenter) {
        o.y = (boxHeight - textHeight) / 2;
    } else if (alignment & label_align::kBottom) {
        o.y = boxHeight - textHeight;
    }
    return o;
}

} // namespace kv840
