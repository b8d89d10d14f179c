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

#include "load_control.h"
#include "prompts.h"
#include "register_access.h"
#include "text_source.h"
#include "worker_thread.h"

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace kv840::params {

// The writer's side on its own thread: one command per request.
class LoadWriteWorker final : public QObject {
    Q_OBJECT

public:
    // `registers` outlives the worker and may be used from its thread.
    LoadWriteWorker(const kv840::CancelFlag& cancel, RegisterAccess& registers);

    // Worker's thread: writes `command` as request `id` and signals written.
    // Once the request is cancelled every further attempt fails at once, so
    // that closing the window waits for one request at most rather than for
    // all the attempts of a silent device.
    void write(int id, const LoadCommand& command, const LinkSettings& link);

signals:
    // `result` is WriteLoadRegister's; `deviceError` the device's exception
    // code when it refused (taken at once: the poller's next request may
    // replace it), else 0.
    void written(int id, int result, uint32_t deviceError);

private:
    const kv840::CancelFlag& m_cancel;
    RegisterAccess& m_registers;
};

class LoadWriter {
public:
    // Called on the user-interface thread after a command has ended (after
    // its error message, when it failed).
    using Finished = std::function<void(const LoadCommand& command, bool written)>;

    // `registers`, `prompts` and `texts` outlive the writer. A failed write is
    // reported with no owner window: `prompts` places it.
    LoadWriter(RegisterAccess& registers, Prompts& prompts, const TextSource& texts);
    // Takes no further attempt, waits for the one under way (at most one
    // answer time-out) and drops the commands still waiting.
    ~LoadWriter();
    LoadWriter(const LoadWriter&) = delete;
    LoadWriter& operator=(const LoadWriter&) = delete;

    void onFinished(Finished callback) { m_finished = std::move(callback); }

    // Queues a command with the device address and retry setting to use.
    void submit(const LoadCommand& command, const LinkSettings& link);
    // A command is under way or waiting.
    bool busy() const { return m_inFlightId != 0 || !m_waiting.empty(); }

private:
    struct Job {
        LoadCommand command;
        LinkSettings link;
    };

    void dispatchNext();
    // A failure is shown with its reason.
    void finished(int id, int result, uint32_t deviceError);

    Prompts& m_prompts;
    const TextSource& m_texts;
    Finished m_finished;

    // User-interface thread only: the commands not yet sent, and the one
    // under way with its request id (0 when none).
    std::deque<Job> m_waiting;
    Job m_inFlight{};
    int m_inFlightId = 0;
    // Expires when this object goes, so that a message box that outlives it
    // (the connection closed while it was up) returns into nothing of it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    // Receives the worker's answers; outlives the worker's thread.
    QObject m_context;
    // Last: its thread is joined first.
    kv840::WorkerThread<LoadWriteWorker> m_work;
};

} // namespace kv840::params
