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

/// Name of the per-user directories (under $XDG_CONFIG_HOME and $XDG_DATA_HOME) of an
/// installed program.
inline constexpr char kUserDirName[] = "KV-840";

/// Directory of the running program file (QCoreApplication's when one exists, else the
/// target of /proc/self/exe). Empty when neither can be found.
QString programDirectory();

/// Full path of the running program file; empty when it cannot be found.
QString programFilePath();

/// Where a program directory keeps its files. A portable copy (the demo's directory, a copy
/// on a stick, `cmake --install --prefix DIR`) keeps them beside itself; an installed one
/// keeps them in the home of whoever runs it, whether or not that user may write into the
/// program's directory (root may write anywhere, and must not litter /usr).
enum class ProgramLayout { Portable, Installed };

/// True in a build made for a package (the KV840_INSTALLED build option): its programs are
/// installed wherever they run from.
extern const bool kBuiltForPackage;

/// The layout of `programDir`: Installed when `builtForPackage`, when the directory lies
/// under /usr, or when it is the package's private directory ".../lib/kv840" (an unpacked
/// package tree wherever it lies); else Portable.
ProgramLayout programLayout(const QString& programDir = programDirectory(),
                            bool builtForPackage = kBuiltForPackage);

/// True when files can be created in `dir` (it exists and is writable to this user).
bool isDirectoryWritable(const QString& dir);

/// True when the program keeps its files beside itself in `programDir`: a portable copy
/// whose directory this user may write into. A read-only portable copy falls back to the
/// user's home like an installed one.
bool keepsFilesBesideProgram(const QString& programDir = programDirectory());

/// "settings.ini" beside the program when keepsFilesBesideProgram(programDir), else
/// $XDG_CONFIG_HOME/KV-840/settings.ini (~/.config when the variable is unset).
QString defaultSettingsPath(const QString& programDir = programDirectory());

/// The directory that relative data paths (the database's) start from: `programDir` when
/// keepsFilesBesideProgram(programDir), else $XDG_DATA_HOME/KV-840 (~/.local/share when the
/// variable is unset). It may not exist yet.
QString defaultDataDirectory(const QString& programDir = programDirectory());

/// The database file used when "db_new_path" is empty: "Database/KV840_db.mdb" in
/// defaultDataDirectory(programDir). The directory may not exist yet.
QString defaultDatabasePath(const QString& programDir = programDirectory());

/// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset).
QString defaultAutostartDirectory();

} // namespace kv840
