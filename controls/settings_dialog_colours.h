// The interface colours of the program's dialogs as the settings record holds them.
#pragma once

#include "app_settings.h"
#include "colour_ref.h"
#include "dialog_style.h"

namespace kv840 {

inline DialogColours dialogColoursOf(const CAppSettings& settings) {
    return {colourFromRef(static_cast<uint32_t>(settings.gdi_color_bk)),
            colourFromRef(static_cast<uint32_t>(settings.gdi_color_text))};
}

} // namespace kv840
