/*
 * Sets up and tears down the rig for the main window tests. The constructor fixes the answers and
 * settings before anything runs. start() brings up the simulator, copies its port into the
 * settings and only then builds the core and the window. connect() and waitIdle() let Qt process
 * events until the window's link is no longer busy. The destructor ends a live connection before
 * destroying the window, then stops the simulator.
 */
#include "window_test_support.h"

#include "lum_io.h"

#include <QTest>
#include <thread>

namespace kv840::test {

WindowRig::WindowRig() {
    // Yes/No questions get Yes unless a test overwrites this entry.
    prompts.standing[PromptButtons::YesNo] = PromptAnswer::Yes;
    language.chooseLanguage(kLanguageEnglish);
    settings.setDefaults();
    settings.setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    settings.setAutostartDirectory(dir.filePath(QStringLiteral("autostart")));
    settings.com_name = QStringLiteral("TCP/IP");
    settings.tcp_adr = QStringLiteral("127.0.0.1");
    settings.modbus_timeout = 100;
    settings.modbus_lost_connect = 2;
    settings.win_fullscreen = 0;
    settings.win_autoconn = 0;
    sim.setThermalModelRunning(false);
}

WindowRig::~WindowRig() {
    if (window) {
        // OnConnect on a connected, idle window starts the disconnect, and waitIdle lets it finish
        // before the window is destroyed.
        if (window->isConnected() && !window->isLinkBusy()) {
            window->OnConnect();
        }
        waitIdle();
        window.reset();
    }
    sim.stop();
    TCP_Close();
}

bool WindowRig::start() {
    if (!sim.startTcp()) {
        return false;
    }
    // The port is known only once the simulator has started, so the core built next from these
    // settings must come after this line.
    settings.tcp_port = sim.tcpPort();
    core = std::make_unique<PanelCore>(settings, language);
    kv840::MainWindowEnv env;
    env.prompts = &prompts;
    env.ioVersion = [] { return 22; };
    // A fifth of each pause: the order of the steps is what matters here.
    env.pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d / 5); };
    env.programDirectory = dir.path();
    env.loggerSignals = withLogger ? &loggerSignals : nullptr;
    window = std::make_unique<CKV840Dlg>(*core, env);
    if (!window->OnInitDialog()) {
        return false;
    }
    window->show();
    return true;
}

bool WindowRig::connect() {
    window->OnConnect();
    return QTest::qWaitFor([this] { return !window->isLinkBusy(); }, 30000) &&
           window->isConnected();
}

bool WindowRig::waitIdle(int timeoutMs) {
    return QTest::qWaitFor([this] { return !window->isLinkBusy(); }, timeoutMs);
}

} // namespace kv840::test
