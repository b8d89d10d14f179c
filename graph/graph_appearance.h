// How the graph looks: a plain value the host builds from its own settings and hands over.
#pragma once

#include <cstdint>

namespace kv840 {

/// Line width, grid and marker switches and colours of the graph (colours: red in bits 0-7,
/// green 8-15, blue 16-23). The defaults are the dark look the viewer ships with.
struct GraphAppearance {
    int lineWidth = 1;          ///< series pen before scaling; below 1 draws 1
    bool verticalGrid = true;   ///< dotted lines at the labelled times
    bool horizontalGrid = true; ///< dotted lines at the labelled values
    bool markers = false;       ///< a marker on every point
    std::uint32_t background = 0x002000u;
    std::uint32_t text = 0xc0c000u;
    std::uint32_t lines = 0xc0c0c0u;  ///< axes and grid
    std::uint32_t cursor = 0x00ff00u; ///< cursor cross and zoom box

    friend bool operator==(const GraphAppearance&, const GraphAppearance&) = default;
};

} // namespace kv840
