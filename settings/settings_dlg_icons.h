// Pictures of the program settings dialog.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kv840 {

namespace settings_icons {

inline constexpr char kDialog[] = ":/kv840/icons/cmd_settings.svg";
inline constexpr char kConnection[] = ":/kv840/icons/cmd_connect.svg";
inline constexpr char kInterface[] = ":/kv840/settings_dialog/interface.svg";
inline constexpr char kDatabase[] = ":/kv840/icons/cmd_database.svg";
inline constexpr char kSystem[] = ":/kv840/settings_dialog/system.svg";
inline constexpr char kBrowse[] = ":/kv840/settings_dialog/browse.svg";

} // namespace settings_icons

/// Registers the dialog's pictures with the resource system; safe to call more than once.
void initSettingsDlgResources();

/// The SVG picture at `path` rendered square at `size` pixels; null when it is missing.
QPixmap settingsDlgPixmap(const char* path, int size);
QIcon settingsDlgIcon(const char* path, int size);

} // namespace kv840
