#pragma once

// Colour arithmetic shared by the owner-drawn controls. Pure C++ so the shading rules can be
// checked without a display.

namespace kv840 {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The shade used at the rim of tubes and lamps: each component at 70 %, rounded down.
constexpr Rgb darkShade(Rgb c) {
    return {c.r * 70 / 100, c.g * 70 / 100, c.b * 70 / 100};
}

// Colour of cell `index` of `count` cells across a cylinder: the dark shade at both ends, the
// full colour at cell count / 2, linear in between (one ramp per half). Out-of-range indices are
// clamped; a count below 1 yields the full colour.
Rgb cylinderShade(Rgb full, int index, int count);

} // namespace kv840
