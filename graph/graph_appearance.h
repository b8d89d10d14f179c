// The graph's appearance as the settings record holds it.
#pragma once

#include <cstdint>

class CAppSettings;

namespace kv840 {

/// Line width, grid switches and colours of the graph (colours: red in bits 0-7, green 8-15,
/// blue 16-23). Point markers are not here: the render reads that switch from the record.
struct GraphAppearance {
    int lineWidth = 1;          ///< "db_grp_height", before scaling
    bool verticalGrid = true;   ///< "db_grp_enablex": dotted lines at the labelled times
    bool horizontalGrid = true; ///< "db_grp_enabley": dotted lines at the labelled values
    std::uint32_t background = 0;
    std::uint32_t text = 0;
    std::uint32_t lines = 0;  ///< axes and grid
    std::uint32_t cursor = 0; ///< cursor cross and zoom box

    static GraphAppearance fromSettings(const CAppSettings& settings);
    friend bool operator==(const GraphAppearance&, const GraphAppearance&) = default;
};

} // namespace kv840
