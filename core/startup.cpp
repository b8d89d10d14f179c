#include "startup.h"

#include "lum_io.h"
#include "text_source.h"

namespace kv840 {

StartupResult runStartupChecks(CAppSettings& settings, CLanguage& language,
                               SingleInstanceLock& lock, const std::string& lockDirectory,
                               UserMessages& messages) {
    // Row 0 is the product name in both languages, so the caption is right
    // before the language is known.
    if (settings.LoadSettings() != 0) {
        messages.showMessage(QString::fromLatin1(kSettingsFailedText),
                             language.text(row::kProductName), MessageIcon::Error);
        return StartupResult::SettingsFailed;
    }
    language.chooseLanguage(settings.win_language);
    if (!mayRunThisCopy(lock, lockDirectory, settings.win_multicopy)) {
        messages.showMessage(language.text(row::kSecondCopy), language.text(row::kProductName),
                             MessageIcon::Error);
        return StartupResult::SecondCopy;
    }
    return StartupResult::Run;
}

bool ioLibraryVersionOk() {
    return DLL_GetVersion() == LUM_IO_VERSION;
}

} // namespace kv840
