/*
 * Hands the connection's prompts to the window's thread and blocks the caller until the user
 * answers; pauses sleep off that thread and spin a local event loop on it.
 */
#include "window_observer.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

namespace kv840 {

MainWindowObserver::MainWindowObserver(QObject& window, Prompts& prompts, PauseFunction pause)
    : m_window(window), m_prompts(prompts), m_pause(std::move(pause)) {}

void MainWindowObserver::onWindowThread(const std::function<void()>& work) {
    // On the window's own thread the work runs directly, since a blocking queued call to its own
    // thread would deadlock.
    if (QThread::currentThread() == m_window.thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(&m_window, work, Qt::BlockingQueuedConnection);
}

PromptAnswer MainWindowObserver::ask(QWidget* owner, const Prompt& prompt) {
    // The negative answer stays if the prompt never runs.
    PromptAnswer answer = negativeAnswer(prompt.buttons);
    onWindowThread([&] { answer = m_prompts.ask(owner, prompt); });
    return answer;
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
