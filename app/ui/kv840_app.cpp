#include "kv840_app.h"

#include "app_settings.h"
#include "db_logger.h"
#include "db_logger_signals.h"
#include "kv840_dlg.h"
#include "kv840_icons.h"
#include "language.h"
#include "message_box.h"
#include "panel_core.h"
#include "panel_publisher.h"
#include "qt_translations.h"
#include "single_instance.h"
#include "startup.h"
#include "welcome_dlg.h"
#include "window_factories.h"

#include <QApplication>
#include <QEventLoop>
#include <QTranslator>
#include <memory>

namespace {

// Runs the main window until it ends, as exec() would, but without making it
// modal: a modal main window would block every window opened beside it (the
// device parameters, load management and database windows).
void runBesideOtherWindows(QDialog& window) {
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    if (window.isVisible()) {
        loop.exec();
    }
}

// The settings store's warnings (start at log-on cannot be set up) as the
// program's own warning boxes.
// Installed on the settings record for its own lifetime only, so the global
// record never keeps a pointer to it.
class SettingsWarnings final : public kv840::SettingsNotifier {
public:
    SettingsWarnings(CAppSettings& settings, kv840::Prompts& prompts, CLanguage& language)
        : m_settings(settings), m_prompts(prompts), m_language(language) {
        m_settings.setNotifier(this);
    }
    ~SettingsWarnings() override { m_settings.setNotifier(nullptr); }
    SettingsWarnings(const SettingsWarnings&) = delete;
    SettingsWarnings& operator=(const SettingsWarnings&) = delete;
    void warn(int textRow, int captionRow) override {
        m_prompts.ask(nullptr, kv840::messagePrompt(kv840::messageBoxText(m_language.text(textRow)),
                                                    m_language.text(captionRow),
                                                    kv840::MessageIcon::Warning));
    }

private:
    CAppSettings& m_settings;
    kv840::Prompts& m_prompts;
    CLanguage& m_language;
};

} // namespace

CKV840App::CKV840App(kv840::AppEnv env) : m_env(std::move(env)) {}

CKV840App::~CKV840App() = default;

bool CKV840App::InitInstance() {
    kv840::OwnerMessages boxes;
    kv840::Prompts& prompts = m_env.prompts != nullptr ? *m_env.prompts : boxes;
    CAppSettings& settings = appSettings();
    CLanguage& language = lang();

    // Held for the program's lifetime; released when this returns.
    kv840::SingleInstanceLock instanceLock;
    const std::string lockDirectory = m_env.lockDirectory.isEmpty()
                                          ? kv840::SingleInstanceLock::defaultDirectory()
                                          : m_env.lockDirectory.toStdString();
    switch (kv840::runStartupChecks(settings, language, instanceLock, lockDirectory, prompts)) {
    case kv840::StartupResult::SettingsFailed:
        m_outcome = Outcome::SettingsFailed;
        return false;
    case kv840::StartupResult::SecondCopy:
        m_outcome = Outcome::SecondCopy;
        return false;
    case kv840::StartupResult::Run:
        break;
    }

    // Saving the settings (the settings dialog, the save at exit) may have to
    // tell the user that the log-on start entry could not be changed.
    const SettingsWarnings warnings(settings, prompts, language);

    // Qt's own dialogs and standard buttons speak the program's language; the
    // translator lives until the windows are gone.
    const std::unique_ptr<QTranslator> qtTexts = kv840::loadQtTranslations(language.language());
    kv840::initResources();
    if (m_env.splashTime.count() > 0) {
        CWelcomeDlg splash(language.language(), m_env.splashTime);
        splash.exec();
    }

    {
        // The core outlives every window made from it; the logger is a sink of
        // its connection, which the main window stops as it goes.
        kv840::PanelCore core(settings, language);
        kv840::DBLoggerSignals loggerSignals;
        kv840::DBLoggerThread logger(settings, core.live(), core.texts(), loggerSignals);
        core.connection().addSink(logger);
        // Publishes the device over MQTT while "mqtt_bEnable" is set when the
        // connection starts; idle otherwise.
        kv840::mqtt::PanelPublisherSink publisher(settings, core.clock());
        core.connection().addSink(publisher);
        core.setLoggerPathSource([&logger] { return logger.currentPath(); });
        kv840::MainWindowEnv windowEnv;
        windowEnv.prompts = m_env.prompts;
        windowEnv.loggerSignals = &loggerSignals;
        windowEnv.ioVersion = m_env.ioVersion;
        CKV840Dlg window(core, windowEnv);
        kv840::registerWindowFactories(core, window.dialogWindows());
        if (!window.OnInitDialog()) {
            m_outcome = Outcome::LibraryVersion;
            return false;
        }
        if (m_env.runMainWindow) {
            m_env.runMainWindow(window);
        } else {
            runBesideOtherWindows(window);
        }
    }

    settings.SaveSettings();
    m_outcome = Outcome::Ran;
    return false;
}
