// The program's main window: the four channels, the command buttons, the
// connection clock with the link icon, the date and time, and the event list.
//
// It owns the live state the core shares between its threads and drives the
// core: the connection manager (whose sequences run on a link worker thread so
// that painting goes on), the 20 ms refresh (a timer on this thread that
// applies the core's refresh result and does no device I/O) and the one-second
// clock.
#pragma once

#include "channel_group.h"
#include "connection_manager.h"
#include "dialog_units.h"
#include "dialog_windows.h"
#include "event_list_view.h"
#include "language_texts.h"
#include "live_state.h"
#include "panel_model.h"
#include "progress_window.h"
#include "window_observer.h"

#include <QDialog>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CAppSettings;
class CLanguage;
class QLabel;
class QPushButton;
class QScrollArea;
class QThread;

namespace kv840 {
class QtMessagePresenter;
}

// What the window works with; every member left empty takes the program's own.
struct MainWindowEnv {
    CAppSettings* settings = nullptr;        // appSettings()
    const CLanguage* language = nullptr;     // lang()
    kv840::UserMessages* messages = nullptr; // message boxes over the window
    std::function<int()> ioVersion;          // lum_io's DLL_GetVersion
    // The connect and disconnect sequences' pauses, on the link worker; sleeps.
    kv840::MainWindowObserver::PauseFunction pause;
    QString programDirectory; // where the help files lie
};

class CKV840Dlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kLibraryVersion = 22;
    static constexpr std::chrono::milliseconds kRefreshPeriod{20};
    static constexpr std::chrono::milliseconds kClockPeriod{1000};

    explicit CKV840Dlg(const MainWindowEnv& env = {}, QWidget* parent = nullptr);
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
    // ends the window.
    void requestClose();
    // F1: the help file of the current language beside the program.
    void openHelp();

    bool isConnected() const { return live_.connected.load() != 0; }
    // A connect, disconnect or close sequence is running.
    bool isLinkBusy() const { return linkJob_ != nullptr; }
    kv840::LinkIcon shownLinkIcon() const { return linkIcon_; }
    CChannelGroup* channelGroup(int channel) const { return groups_[channel - 1]; }
    kv840::DialogWindows& dialogWindows() { return *dialogWindows_; }
    kv840::LiveState& liveState() { return live_; }
    // For the database logger to hand in its thread body.
    kv840::ConnectionManager& connection() { return *connection_; }
    kv840::CListErrors& events() { return events_; }
    // The design size in pixels of this window's font.
    QSize designSize() const { return designSize_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc and a stray reject() do not end the window.
    void reject() override {}

private:
    friend class kv840::MainWindowObserver;

    // Observer side, always on this thread.
    void showProgress(const QString& caption);
    void setProgressText(const QString& text);
    void destroyProgress();
    void setConnectButtonText(const QString& text);
    void setSettingsButtonEnabled(bool enabled);
    void setLoadManagementButtonEnabled(bool enabled);
    void showLinkIcon(kv840::LinkIcon icon);
    void setChannelCaption(int channel, const QString& text);
    void startTrends();
    void stopTrends();
    void destroyDialogWindow(kv840::DialogWindow which);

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
    void finishClose();

    CAppSettings& settings_;
    const CLanguage& language_;
    kv840::LanguageTexts texts_;
    std::unique_ptr<kv840::QtMessagePresenter> ownMessages_;
    kv840::UserMessages* messages_;
    std::function<int()> ioVersion_;
    QString programDir_;

    // Shared with the core's workers; the workers end before these go.
    kv840::LiveState live_;
    kv840::WorkerSlots workers_;
    kv840::CListErrors events_;
    std::unique_ptr<kv840::MainWindowObserver> observer_;
    std::unique_ptr<kv840::ConnectionManager> connection_;
    std::unique_ptr<kv840::PanelModel> panel_;

    kv840::DialogUnits units_;
    QSize designSize_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    std::array<CChannelGroup*, 4> groups_{};
    QPushButton* connectButton_ = nullptr;      // 1000
    QPushButton* deviceParamsButton_ = nullptr; // 1001
    QPushButton* settingsButton_ = nullptr;     // 1005
    QPushButton* exitButton_ = nullptr;         // 1017
    QPushButton* loadButton_ = nullptr;         // 1055
    QPushButton* aboutButton_ = nullptr;        // 1064
    QPushButton* databaseButton_ = nullptr;     // 1074
    QLabel* dateTime_ = nullptr;                // 1002
    QLabel* connectionTime_ = nullptr;          // 1003
    QLabel* connectionTimeLabel_ = nullptr;     // 1067
    QLabel* linkIconLabel_ = nullptr;           // 1068
    CEventListView* eventList_ = nullptr;       // 1063
    kv840::DialogWindows* dialogWindows_ = nullptr;
    kv840::ProgressHolder progress_;
    kv840::LinkIcon linkIcon_ = kv840::LinkIcon::Idle;

    QTimer refreshTimer_;
    QTimer clockTimer_;
    QThread* linkJob_ = nullptr;
    bool closing_ = false;
    // Raised by the display update worker's first tick, a second after
    // connecting, when the poller has been through the whole table once; the
    // refresh waits for it so that half-read values raise no events.
    std::atomic<bool> displayTicking_{false};
};
