// The program's one colour encoding: a 32-bit value with red in bits 0..7,
// green in 8..15 and blue in 16..23, as the settings file, the event list and
// the painted controls keep their colours.
#pragma once

#include <QColor>
#include <cstdint>

namespace kv840 {

constexpr int32_t rgbColour(int red, int green, int blue) {
    return static_cast<int32_t>(static_cast<uint32_t>(red & 0xFF) |
                                (static_cast<uint32_t>(green & 0xFF) << 8) |
                                (static_cast<uint32_t>(blue & 0xFF) << 16));
}
constexpr int colourRed(int32_t color) {
    return color & 0xFF;
}
constexpr int colourGreen(int32_t color) {
    return (color >> 8) & 0xFF;
}
constexpr int colourBlue(int32_t color) {
    return (color >> 16) & 0xFF;
}

inline QColor colourFromRef(uint32_t ref) {
    const auto value = static_cast<int32_t>(ref);
    return QColor(colourRed(value), colourGreen(value), colourBlue(value));
}
inline uint32_t colourToRef(const QColor& colour) {
    return static_cast<uint32_t>(rgbColour(colour.red(), colour.green(), colour.blue()));
}

} // namespace kv840
