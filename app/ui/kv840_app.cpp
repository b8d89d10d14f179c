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
