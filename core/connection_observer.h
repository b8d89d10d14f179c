// How the application core talks to whatever shows it: the main window in the
// program, a recording fake in the tests, a console in the probe. Every call
// comes from the thread that called into the core, except displayTick, which
// comes from the display update worker.
#pragma once

#include "channel_refresh.h"
#include "message_icon.h"

#include <QString>
#include <chrono>

namespace kv840 {

// A message box. Blocks until the user closes it.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void showMessage(const QString& text, const QString& caption, MessageIcon icon) = 0;
    // Yes/No question; true for Yes. `defaultYes` false preselects No.
    virtual bool askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                          bool defaultYes) = 0;
};

// Windows of the program that run beside the main window with a worker slot.
enum class DialogWindow { DeviceParameters, LoadManagement, DatabaseViewer };

class ConnectionObserver : public UserMessages {
public:
    // The progress window: (re)created with a caption and an empty text line,
    // its text changed and repainted at once, destroyed.
    virtual void showProgressWindow(const QString& caption) = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual void destroyProgressWindow() = 0;

    // The connect and disconnect sequences' pauses, also the 100 ms steps of
    // waiting for the logger to end. The window keeps painting and serving
    // queued calls from workers while it waits (a worker may be asking the
    // user something); tests need not wait at all.
    virtual void pause(std::chrono::milliseconds duration) = 0;

    virtual void setConnectButtonText(const QString& text) = 0;
    virtual void setSettingsButtonEnabled(bool enabled) = 0;
    virtual void setLoadManagementButtonEnabled(bool enabled) = 0;
    virtual void showLinkIcon(LinkIcon icon) = 0;
    virtual void setChannelCaption(int channel, const QString& text) = 0;
    virtual void startTrends() = 0;
    virtual void stopTrends() = 0;

    // Destroys the open window of `which` (its title is `title`).
    virtual void destroyDialogWindow(DialogWindow which, const QString& title) = 0;

    // Runs the main window's refresh once, now.
    virtual void refreshDisplayNow() = 0;

    // Every 20 ms while connected, on the display update thread. The window
    // hands the refresh to its own thread, skipping it while a modal dialog
    // of the main window is open. Must not wait for the user-interface
    // thread: disconnecting stops this worker from that thread.
    virtual void displayTick() = 0;
};

// For a connection run without a window (the command-line tool, long test
// runs): every window call does nothing; the messages and questions are left
// to the subclass, which may also take over a pause or the display tick.
class WindowlessObserver : public ConnectionObserver {
public:
    void showProgressWindow(const QString&) override {}
    void setProgressText(const QString&) override {}
    void destroyProgressWindow() override {}
    void pause(std::chrono::milliseconds) override {}
    void setConnectButtonText(const QString&) override {}
    void setSettingsButtonEnabled(bool) override {}
    void setLoadManagementButtonEnabled(bool) override {}
    void showLinkIcon(LinkIcon) override {}
    void setChannelCaption(int, const QString&) override {}
    void startTrends() override {}
    void stopTrends() override {}
    void destroyDialogWindow(DialogWindow, const QString&) override {}
    void refreshDisplayNow() override {}
    void displayTick() override {}
};

} // namespace kv840
