// The program's main window: the four channels, the command buttons, the
// connection clock with the link icon, the date and time, and the event list.
//
// It works on the program's core object (settings, live state, workers, event
// list, connection) and drives it: the connection sequences run on a link
// worker thread so that painting goes on, everything the window shows of the
// connection follows the state the connection publishes, the 20 ms refresh is
// a timer on this thread that paints the poller's latest values and events and
// does no device I/O, and the one-second clock.
#pragma once

#include "channel_group.h"
#include "connection_manager.h"
#include "connection_state.h"
#include "device_map.h"
#include "dialog_units.h"
#include "dialog_windows.h"
#include "event_list_view.h"
#include "link_job.h"
#include "panel_core.h"
#include "panel_model.h"
#include "progress_window.h"
#include "window_observer.h"
#include "worker_thread.h"

#include <QDialog>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CAppSettings;
class QLabel;
class QPushButton;
class QScrollArea;
class QThread;

namespace kv840 {
class DBLoggerSignals;
class DBLoggerTray;
class OwnerMessages;
} // namespace kv840

namespace kv840 {

// What the window works with besides the core; every member left empty takes
// the program's own.
struct MainWindowEnv {
    kv840::Prompts* prompts = nullptr; // message boxes over the window
    std::function<int()> ioVersion;    // lum_io's DLL_GetVersion
    // The connect and disconnect sequences' pauses, on the link worker; sleeps.
    kv840::MainWindowObserver::PauseFunction pause;
    QString programDirectory; // where the help files lie
    // The database logger's notices, shown in the notification area or beside
    // the link icon; none: the window shows no logging state.
    const kv840::DBLoggerSignals* loggerSignals = nullptr;
};

} // namespace kv840

class CKV840Dlg : public QDialog {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshPeriod{20};
    static constexpr std::chrono::milliseconds kClockPeriod{1000};

    explicit CKV840Dlg(kv840::PanelCore& core, const kv840::MainWindowEnv& env = {},
                       QWidget* parent = nullptr);
    ~CKV840Dlg() override;

    // Checks lum_io's version: when it is not 22, tells the user ("Error
    // lum_io.dll version.") and returns false, and the program must end.
    // Otherwise sets every control up, starts the clock and connects when
    // "win_autoconn" is 1.
    bool OnInitDialog();

    // Button 1000: connects when idle, disconnects when connected. The
    // sequence runs on the link worker; this returns at once.
    void OnConnect();
    void OnClockTick();
    // Applies one refresh of the core to the controls, now.
    void RefreshChannels();
    // The close box and Exit: asks first while connected (No keeps the window
    // and the connection), then disconnects, closes the database viewer and
    // ends the window. During a connect or disconnect it waits for its end.
    void requestClose();
    // F1: the help file of the current language beside the program.
    void openHelp();

    bool isConnected() const { return m_core.connected(); }
    // A connect, disconnect or close sequence is running.
    bool isLinkBusy() const { return m_linkRequest != 0; }
    kv840::LinkIcon shownLinkIcon() const { return m_linkIcon; }
    // The connection state the window shows now.
    kv840::ConnectionPhase shownPhase() const { return m_shownState.phase; }
    kv840::ChannelGroup* channelGroup(int channel) const { return m_groups[channel - 1]; }
    // Where the application object registers the other windows' factories.
    kv840::DialogWindows& dialogWindows() { return *m_dialogWindows; }
    // The design size in pixels of this window's font.
    QSize designSize() const { return m_designSize; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc and a stray reject() do not end the window.
    void reject() override {}

private:
    // Everything the window shows of the connection, from its published
    // state; on this thread.
    void applyConnectionState(const kv840::ConnectionState& state);
    void showConnectButton(bool disconnectNext);
    void showLinkIcon(kv840::LinkIcon icon);
    void startTrends();
    void stopTrends();

    void buildControls();
    QWidget* buildCommandPanel(QWidget* parent);
    QPushButton* makeButton(int id, const char* icon, QWidget* parent);
    void setTexts();
    void connectSignals();
    void applyColours();
    void applyRefresh(const kv840::RefreshResult& result);
    void onRefreshTimer();
    void onBarDoubleClicked(int channel);
    void openSettingsDialog();
    void openAboutDialog();
    // Runs `job` on the link worker; `done` gets its result on this thread.
    void runLinkJob(std::function<bool()> job, std::function<void(bool)> done = {});
    void onLinkJobFinished(int id, bool result);
    void finishClose();

    kv840::PanelCore& m_core;
    CAppSettings& m_settings;
    const kv840::TextSource& m_texts;
    std::unique_ptr<kv840::OwnerMessages> m_ownPrompts;
    kv840::Prompts* m_prompts;
    std::function<int()> m_ioVersion;
    QString m_programDir;

    std::unique_ptr<kv840::MainWindowObserver> m_observer;
    std::unique_ptr<kv840::DBLoggerTray> m_loggerTray;
    std::unique_ptr<kv840::PanelModel> m_panel;

    kv840::DialogUnits m_units;
    QSize m_designSize;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::array<kv840::ChannelGroup*, kv840::device::kChannelCount> m_groups{};
    QPushButton* m_connectButton = nullptr;      // 1000
    QPushButton* m_deviceParamsButton = nullptr; // 1001
    QPushButton* m_settingsButton = nullptr;     // 1005
    QPushButton* m_exitButton = nullptr;         // 1017
    QPushButton* m_loadButton = nullptr;         // 1055
    QPushButton* m_aboutButton = nullptr;        // 1064
    QPushButton* m_databaseButton = nullptr;     // 1074
    QLabel* m_dateTime = nullptr;                // 1002
    QLabel* m_connectionTime = nullptr;          // 1003
    QLabel* m_connectionTimeLabel = nullptr;     // 1067
    QLabel* m_linkIconLabel = nullptr;           // 1068
    kv840::EventListView* m_eventList = nullptr; // 1063
    kv840::DialogWindows* m_dialogWindows = nullptr;
    kv840::ProgressHolder m_progress;
    kv840::LinkIcon m_linkIcon = kv840::LinkIcon::Idle;

    QTimer m_refreshTimer;
    QTimer m_clockTimer;
    kv840::WorkerThread<kv840::LinkJobWorker> m_linkWork{QStringLiteral("link sequence")};
    int m_linkRequest = 0; // the sequence under way, 0 when none
    std::function<void(bool)> m_linkDone;
    bool m_closing = false;
    bool m_closeAfterLink = false; // a close came while a link sequence ran
    kv840::ConnectionState m_shownState;
    int m_stateSubscription = 0;
};
