/*
 * Builds a GraphAppearance from stored settings; markers, which the settings do not carry, keep
 * the struct default.
 */
#include "graph_appearance.h"

#include "app_settings.h"

namespace kv840 {

GraphAppearance GraphAppearance::fromSettings(const CAppSettings& s) {
    // Keeps the low 24 colour bits and drops the top byte.
    const auto colour = [](std::int32_t ref) {
        return static_cast<std::uint32_t>(ref) & 0xffffffu;
    };
    GraphAppearance a;
    a.lineWidth = s.db_grp_height;
    a.verticalGrid = s.db_grp_enablex != 0;
    a.horizontalGrid = s.db_grp_enabley != 0;
    a.background = colour(s.db_grp_color_bk);
    a.text = colour(s.db_grp_color_text);
    a.lines = colour(s.db_grp_color_line);
    a.cursor = colour(s.db_grp_color_cursor);
    return a;
}

} // namespace kv840
