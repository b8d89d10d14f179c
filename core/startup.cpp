/*
 * Runs the start-up checks in a fixed order. Settings come first, because the language and the
 * multi-copy choice are read from them. Also compares the version lum_io reports with the one the
 * program was built against.
 */
#include "startup.h"

#include "lum_io.h"
#include "text_source.h"

namespace kv840 {

StartupResult runStartupChecks(CAppSettings& settings, CLanguage& language,
                               SingleInstanceLock& lock, const std::string& lockDirectory,
                               Prompts& prompts) {
    // Row 0 is the product name in both languages, so the caption is right
    // before the language is known.
    if (settings.LoadSettings() != 0) {
        prompts.ask(nullptr, messagePrompt(QString::fromLatin1(kSettingsFailedText),
                                           language.text(row::kProductName), MessageIcon::Error));
        return StartupResult::SettingsFailed;
    }
    // The language is chosen before the second-copy check, so that check's message appears in the
    // user's language.
    language.chooseLanguage(settings.win_language);
    if (!mayRunThisCopy(lock, lockDirectory, settings.win_multicopy)) {
        prompts.ask(nullptr, messagePrompt(language.text(row::kSecondCopy),
                                           language.text(row::kProductName), MessageIcon::Error));
        return StartupResult::SecondCopy;
    }
    return StartupResult::Run;
}

bool ioLibraryVersionOk() {
    return DLL_GetVersion() == LUM_IO_VERSION;
}

} // namespace kv840
