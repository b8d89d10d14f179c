#include "window_observer.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

namespace kv840 {

MainWindowObserver::MainWindowObserver(QObject& window, UserMessages& messages, PauseFunction pause)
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

} // namespace kv840
