// Helpers of the main window tests: message boxes answered by the test, and
// a window wired to a simulator running in this process.
#pragma once

#include "app_settings.h"
#include "db_logger_signals.h"
#include "kv840_dlg.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "panel_core.h"
#include "recording_prompts.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kv840::test {

// A simulator on loopback TCP with its thermal model stopped, settings in a
// temporary directory pointing at it, English texts, and a main window over
// them with its pauses shortened.
struct WindowRig {
    WindowRig();
    ~WindowRig();

    // Makes and initialises the window (shown); false when the simulator could not start.
    bool start();
    // Starts a connect and waits until it has ended connected.
    bool connect();
    // Starts a disconnect (or a failing connect) and waits until the sequence ended.
    bool waitIdle(int timeoutMs = 30000);

    QTemporaryDir dir;
    kv840sim::Simulator sim;
    CAppSettings settings;
    CLanguage language;
    // Every message box recorded; questions answered Yes unless a test says otherwise.
    RecordingPrompts<> prompts;
    // The logger's signals, handed to the window when `withLogger` is set
    // before start(): the window then shows the logger's state.
    bool withLogger = false;
    DBLoggerSignals loggerSignals;
    std::unique_ptr<PanelCore> core;
    std::unique_ptr<CKV840Dlg> window;
};

} // namespace kv840::test
