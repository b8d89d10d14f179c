#include "window_observer.h"

#include "kv840_dlg.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

namespace kv840 {

MainWindowObserver::MainWindowObserver(CKV840Dlg& window, UserMessages& messages,
                                       PauseFunction pause)
    : m_window(window), m_messages(messages), m_pause(std::move(pause)) {}

void MainWindowObserver::onWindowThread(const std::function<void()>& work) {
    if (QThread::currentThread() == m_window.thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(&m_window, work, Qt::BlockingQueuedConnection);
}

void MainWindowObserver::showMessage(const QString& text, const QString& caption,
                                     MessageIcon icon) {
    onWindowThread([&] { m_messages.showMessage(text, caption, icon); });
}

bool MainWindowObserver::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                  bool defaultYes) {
    bool yes = false;
    onWindowThread([&] { yes = m_messages.askYesNo(text, caption, icon, defaultYes); });
    return yes;
}

void MainWindowObserver::showProgressWindow(const QString& caption) {
    onWindowThread([&] { m_window.showProgress(caption); });
}

void MainWindowObserver::setProgressText(const QString& text) {
    onWindowThread([&] { m_window.setProgressText(text); });
}

void MainWindowObserver::destroyProgressWindow() {
    onWindowThread([&] { m_window.destroyProgress(); });
}

void MainWindowObserver::pause(std::chrono::milliseconds duration) {
    if (QThread::currentThread() != m_window.thread()) {
        if (m_pause) {
            m_pause(duration);
        } else {
            std::this_thread::sleep_for(duration);
        }
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void MainWindowObserver::setConnectButtonText(const QString& text) {
    onWindowThread([&] { m_window.setConnectButtonText(text); });
}

void MainWindowObserver::setSettingsButtonEnabled(bool enabled) {
    onWindowThread([&] { m_window.setSettingsButtonEnabled(enabled); });
}

void MainWindowObserver::setLoadManagementButtonEnabled(bool enabled) {
    onWindowThread([&] { m_window.setLoadManagementButtonEnabled(enabled); });
}

void MainWindowObserver::showLinkIcon(LinkIcon icon) {
    onWindowThread([&] { m_window.showLinkIcon(icon); });
}

void MainWindowObserver::setChannelCaption(int channel, const QString& text) {
    onWindowThread([&] { m_window.setChannelCaption(channel, text); });
}

void MainWindowObserver::startTrends() {
    onWindowThread([&] { m_window.startTrends(); });
}

void MainWindowObserver::stopTrends() {
    onWindowThread([&] { m_window.stopTrends(); });
}

void MainWindowObserver::destroyDialogWindow(DialogWindow which, const QString&) {
    onWindowThread([&] { m_window.destroyDialogWindow(which); });
}

void MainWindowObserver::displayTick() {
    m_window.m_displayTicking.store(true);
}

void MainWindowObserver::refreshDisplayNow() {
    onWindowThread([&] { m_window.RefreshChannels(); });
}

} // namespace kv840
