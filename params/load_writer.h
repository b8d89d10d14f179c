// Writes the load management window's commands to the device on a thread of
// its own, so that the window stays live while the device is slow or silent.
//
// Commands run one at a time in the order given. Each goes through
// WriteLoadRegister, the load-output write that kv840ctl uses, with the
// attempts of the retry setting; a command that fails on every attempt shows
// one error message with the reason of its last attempt (ioErrorText), and
// the next command goes out only after that message is closed, as if the
// window had waited for the device itself. Nothing is read back: the poller's
// next pass brings the new state to the panel.
//
// Lives on the user-interface thread, which must run an event loop: results
// come back to it queued.
#pragma once

#include "connection_observer.h"
#include "load_control.h"
#include "register_access.h"
#include "text_source.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kv840::params {

class LoadWriter {
public:
    // Called on the user-interface thread after a command has ended (after
    // its error message, when it failed).
    using Finished = std::function<void(const LoadCommand& command, bool written)>;

    // `registers`, `messages` and `texts` outlive the writer.
    LoadWriter(RegisterAccess& registers, UserMessages& messages, const TextSource& texts);
    // Takes no further attempt, waits for the one under way (at most one
    // answer time-out) and drops the commands still waiting.
    ~LoadWriter();
    LoadWriter(const LoadWriter&) = delete;
    LoadWriter& operator=(const LoadWriter&) = delete;

    void onFinished(Finished callback) { m_finished = std::move(callback); }

    // Queues a command with the device address and retry setting to use.
    void submit(const LoadCommand& command, const LinkSettings& link);
    // A command is under way or waiting.
    bool busy() const { return m_inFlight || !m_waiting.empty(); }

private:
    struct Job {
        LoadCommand command;
        LinkSettings link;
    };
    // What the thread shares with this object.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Job> job;
        std::atomic<bool> stop{false};
    };

    void dispatchNext();
    // `result` is WriteLoadRegister's; a failure is shown with its reason.
    void finished(const Job& job, int result, uint32_t deviceError);
    void run();

    RegisterAccess& m_registers;
    UserMessages& m_messages;
    const TextSource& m_texts;
    Finished m_finished;

    // User-interface thread only.
    std::deque<Job> m_waiting;
    bool m_inFlight = false;
    // Expires when this object goes, so that a message box that outlives it
    // (the connection closed while it was up) returns into nothing of it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    Shared m_shared;
    // Receives the thread's results; destroyed before anything they touch.
    QObject m_context;
    std::thread m_thread;
};

} // namespace kv840::params
