// The main window as the connection core sees it. The connect and disconnect
// sequences run on a link worker thread (their pauses, the transport's connect
// and the identification block for seconds); every call that touches a widget
// is carried over to the user-interface thread and waited for, so the
// sequence keeps its order and the window keeps painting meanwhile.
#pragma once

#include "connection_observer.h"

#include <QObject>
#include <chrono>
#include <functional>

class CKV840Dlg;

namespace kv840 {

class MainWindowObserver final : public ConnectionObserver {
public:
    using PauseFunction = std::function<void(std::chrono::milliseconds)>;

    MainWindowObserver(CKV840Dlg& window, UserMessages& messages, PauseFunction pause);

    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override;
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                  bool defaultYes) override;

    void showProgressWindow(const QString& caption) override;
    void setProgressText(const QString& text) override;
    void destroyProgressWindow() override;
    // On the link worker: sleeps. On the user-interface thread: keeps
    // painting, takes no input.
    void pause(std::chrono::milliseconds duration) override;

    void setConnectButtonText(const QString& text) override;
    void setSettingsButtonEnabled(bool enabled) override;
    void setLoadManagementButtonEnabled(bool enabled) override;
    void showLinkIcon(LinkIcon icon) override;
    void setChannelCaption(int channel, const QString& text) override;
    void startTrends() override;
    void stopTrends() override;
    void destroyDialogWindow(DialogWindow which, const QString& title) override;
    void refreshDisplayNow() override;
    // The refresh runs on the window's own 20 ms timer; the ticks only tell
    // it that the display update worker is past its start-up delay.
    void displayTick() override;

private:
    // Runs `work` on the window's thread and returns when it has run.
    void onWindowThread(const std::function<void()>& work);

    CKV840Dlg& m_window;
    UserMessages& m_messages;
    PauseFunction m_pause;
};

} // namespace kv840
