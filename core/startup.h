// The checks at program start that come before any window: settings, text
// language, single copy, I/O library version.
#pragma once

#include "app_settings.h"
#include "language.h"
#include "prompts.h"
#include "single_instance.h"

#include <string>

namespace kv840 {

enum class StartupResult {
    Run,
    SettingsFailed, // the settings could not be loaded (the user was told)
    SecondCopy,     // another copy runs and several copies are not allowed (the user was told)
};

// Loads the settings, takes the language from "win_language" and takes the
// single-instance lock in `lockDirectory` (honouring "win_multicopy"). On
// failure shows the message (over no window) and returns why the program must end; `lock`
// stays held for the program's lifetime on success.
StartupResult runStartupChecks(CAppSettings& settings, CLanguage& language,
                               SingleInstanceLock& lock, const std::string& lockDirectory,
                               Prompts& prompts);

// True when lum_io reports the interface version this program was built for.
bool ioLibraryVersionOk();

inline constexpr const char* kSettingsFailedText =
    "Error initialize settings. Program is terminated.";

} // namespace kv840
