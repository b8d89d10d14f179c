#include "kv840_app.h"

#include "app_settings.h"
#include "kv840_dlg.h"
#include "kv840_icons.h"
#include "language.h"
#include "message_presenter.h"
#include "single_instance.h"
#include "startup.h"
#include "welcome_dlg.h"

#include <QApplication>

namespace {

// The settings store's warnings (start at log-on cannot be set up) as the
// program's own warning boxes.
// Installed on the settings record for its own lifetime only, so the global
// record never keeps a pointer to it.
class SettingsWarnings final : public ISettingsNotifier {
public:
    SettingsWarnings(CAppSettings& settings, kv840::UserMessages& messages, CLanguage& language)
        : settings_(settings), messages_(messages), language_(language) {
        settings_.setNotifier(this);
    }
    ~SettingsWarnings() override { settings_.setNotifier(nullptr); }
    SettingsWarnings(const SettingsWarnings&) = delete;
    SettingsWarnings& operator=(const SettingsWarnings&) = delete;
    void warn(int textRow, int captionRow) override {
        messages_.showMessage(kv840::messageText(language_.text(textRow)),
                              language_.text(captionRow), kv840::MessageIcon::Warning);
    }

private:
    CAppSettings& settings_;
    kv840::UserMessages& messages_;
    CLanguage& language_;
};

} // namespace

CKV840App::CKV840App(AppEnv env) : env_(std::move(env)) {}

CKV840App::~CKV840App() = default;

bool CKV840App::InitInstance() {
    kv840::QtMessagePresenter boxes;
    kv840::UserMessages& messages = env_.messages != nullptr ? *env_.messages : boxes;
    CAppSettings& settings = appSettings();
    CLanguage& language = lang();

    // Held for the program's lifetime; released when this returns.
    kv840::SingleInstanceLock instanceLock;
    const std::string lockDirectory = env_.lockDirectory.isEmpty()
                                          ? kv840::SingleInstanceLock::defaultDirectory()
                                          : env_.lockDirectory.toStdString();
    switch (kv840::runStartupChecks(settings, language, instanceLock, lockDirectory, messages)) {
    case kv840::StartupResult::SettingsFailed:
        outcome_ = Outcome::SettingsFailed;
        return false;
    case kv840::StartupResult::SecondCopy:
        outcome_ = Outcome::SecondCopy;
        return false;
    case kv840::StartupResult::Run:
        break;
    }

    // Saving the settings (the settings dialog, the save at exit) may have to
    // tell the user that the log-on start entry could not be changed.
    const SettingsWarnings warnings(settings, messages, language);

    kv840::initResources();
    if (env_.splashTime.count() > 0) {
        CWelcomeDlg splash(language.language(), env_.splashTime);
        splash.exec();
    }

    {
        MainWindowEnv windowEnv;
        windowEnv.settings = &settings;
        windowEnv.language = &language;
        windowEnv.messages = env_.messages;
        windowEnv.ioVersion = env_.ioVersion;
        CKV840Dlg window(windowEnv);
        if (!window.OnInitDialog()) {
            outcome_ = Outcome::LibraryVersion;
            return false;
        }
        if (env_.runMainWindow) {
            env_.runMainWindow(window);
        } else {
            window.exec();
        }
    }

    settings.SaveSettings();
    outcome_ = Outcome::Ran;
    return false;
}
