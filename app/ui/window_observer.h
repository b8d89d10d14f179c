// The main window as the connection runs it: message boxes over the window
// and the sequences' pauses. The connect and disconnect sequences run on a
// link worker thread (their pauses, the transport's connect and the
// identification block for seconds); a message is carried over to the
// user-interface thread and waited for, since the user must answer it first.
// What the window shows of the connection comes from its published state, not
// from here.
#pragma once

#include "connection_observer.h"

#include <QObject>
#include <chrono>
#include <functional>

namespace kv840 {

class MainWindowObserver final : public ConnectionObserver {
public:
    using PauseFunction = std::function<void(std::chrono::milliseconds)>;

    // `window`: the object whose thread shows the messages.
    MainWindowObserver(QObject& window, Prompts& prompts, PauseFunction pause);

    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override;
    // On the link worker: sleeps. On the user-interface thread: keeps
    // painting, takes no input.
    void pause(std::chrono::milliseconds duration) override;

private:
    // Runs `work` on the window's thread and returns when it has run.
    void onWindowThread(const std::function<void()>& work);

    QObject& m_window;
    Prompts& m_prompts;
    PauseFunction m_pause;
};

} // namespace kv840
