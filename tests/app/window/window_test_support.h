// Fakes and helpers of the main window tests: message boxes answered by the
// test, and a window wired to a simulator running in this process.
#pragma once

#include "app_settings.h"
#include "connection_observer.h"
#include "db_logger_signals.h"
#include "kv840_dlg.h"
#include "kv840sim/simulator.h"
#include "language.h"
#include "panel_core.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kv840::test {

// Records every message box; answers questions with `answerYes`. Called on
// the user-interface thread only.
class RecordingMessages final : public UserMessages {
public:
    struct Entry {
        QString text;
        QString caption;
        MessageIcon icon;
        bool question;
        bool defaultYes;
    };

    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override {
        entries.push_back({text, caption, icon, false, false});
    }
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                  bool defaultYes) override {
        entries.push_back({text, caption, icon, true, defaultYes});
        return answerYes;
    }

    std::vector<Entry> entries;
    bool answerYes = true;
};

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
    RecordingMessages messages;
    // The logger's signals, handed to the window when `withLogger` is set
    // before start(): the window then shows the logger's state.
    bool withLogger = false;
    DBLoggerSignals loggerSignals;
    std::unique_ptr<PanelCore> core;
    std::unique_ptr<CKV840Dlg> window;
};

} // namespace kv840::test
