#include "window_observer.h"

#include "kv840_dlg.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

namespace kv840 {

MainWindowObserver::MainWindowObserver(CKV840Dlg& window, UserMessages& messages,
                                       PauseFunction pause)
    : window_(window), messages_(messages), pause_(std::move(pause)) {}

void MainWindowObserver::onWindowThread(const std::function<void()>& work) {
    if (QThread::currentThread() == window_.thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(&window_, work, Qt::BlockingQueuedConnection);
}

void MainWindowObserver::showMessage(const QString& text, const QString& caption,
                                     MessageIcon icon) {
    onWindowThread([&] { messages_.showMessage(text, caption, icon); });
}

bool MainWindowObserver::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                  bool defaultYes) {
    bool yes = false;
    onWindowThread([&] { yes = messages_.askYesNo(text, caption, icon, defaultYes); });
    return yes;
}

void MainWindowObserver::showProgressWindow(const QString& caption) {
    onWindowThread([&] { window_.showProgress(caption); });
}

void MainWindowObserver::setProgressText(const QString& text) {
    onWindowThread([&] { window_.setProgressText(text); });
}

void MainWindowObserver::destroyProgressWindow() {
    onWindowThread([&] { window_.destroyProgress(); });
}

void MainWindowObserver::pause(std::chrono::milliseconds duration) {
    if (QThread::currentThread() != window_.thread()) {
        if (pause_) {
            pause_(duration);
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
    onWindowThread([&] { window_.setConnectButtonText(text); });
}

void MainWindowObserver::setSettingsButtonEnabled(bool enabled) {
    onWindowThread([&] { window_.setSettingsButtonEnabled(enabled); });
}

void MainWindowObserver::setLoadManagementButtonEnabled(bool enabled) {
    onWindowThread([&] { window_.setLoadManagementButtonEnabled(enabled); });
}

void MainWindowObserver::showLinkIcon(LinkIcon icon) {
    onWindowThread([&] { window_.showLinkIcon(icon); });
}

void MainWindowObserver::setChannelCaption(int channel, const QString& text) {
    onWindowThread([&] { window_.setChannelCaption(channel, text); });
}

void MainWindowObserver::startTrends() {
    onWindowThread([&] { window_.startTrends(); });
}

void MainWindowObserver::stopTrends() {
    onWindowThread([&] { window_.stopTrends(); });
}

void MainWindowObserver::destroyDialogWindow(DialogWindow which, const QString&) {
    onWindowThread([&] { window_.destroyDialogWindow(which); });
}

void MainWindowObserver::displayTick() {
    window_.displayTicking_.store(true);
}

void MainWindowObserver::refreshDisplayNow() {
    onWindowThread([&] { window_.RefreshChannels(); });
}

} // namespace kv840
