// Where the program keeps its files.
#pragma once

#include <QString>

namespace kv840 {

/// Name of the settings file and of its one section.
inline constexpr char kSettingsFileName[] = "settings.ini";
inline constexpr char kSettingsSection[] = "SETTINGS";

/// Default database file, relative to the data directory.
inline constexpr char kDatabaseDirName[] = "Database";
inline constexpr char kDatabaseFileName[] = "KV840_db.mdb";

/// Name of the per-user directory used when the program's own directory is read-only.
inline constexpr char kUserDirName[] = "KV-840";

/// Directory of the running program file (QCoreApplication's when one exists, else the
/// target of /proc/self/exe). Empty when neither can be found.
QString programDirectory();

/// Full path of the running program file; empty when it cannot be found.
QString programFilePath();

/// True when files can be created in `dir` (it exists and is writable to this user).
bool isDirectoryWritable(const QString& dir);

/// "settings.ini" beside the program when `programDir` is writable (the portable layout),
/// else $XDG_CONFIG_HOME/KV-840/settings.ini (~/.config when the variable is unset).
QString defaultSettingsPath(const QString& programDir = programDirectory());

/// The database file used when "db_new_path" is empty: "Database/KV840_db.mdb" beside the
/// program when `programDir` is writable, else $XDG_DATA_HOME/KV-840/Database/KV840_db.mdb
/// (~/.local/share when the variable is unset). The directory may not exist yet.
QString defaultDatabasePath(const QString& programDir = programDirectory());

/// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset).
QString defaultAutostartDirectory();

} // namespace kv840
