// Runs read all and write all on a thread of their own, so that the
// parameters window stays painted and the main window live while 66 requests
// go out. The loop works on a copy of the cells; each cell it changes, its
// questions and its end come back to the user-interface thread queued.
#pragma once

#include "param_loops.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kv840::params {

class ParamsWorker final : public QObject {
    Q_OBJECT

public:
    enum class Job { Read, Write };

    // Called on the user-interface thread.
    using CellUpdated = std::function<void(std::size_t index, const ParamCell& cell)>;
    using AskFailure = std::function<FailureAnswer(const QString& text, const QString& caption)>;
    using Finished = std::function<void(Job job, const LoopResult& result)>;

    ParamsWorker(RegisterAccess& registers, const TextSource& texts, QObject* parent = nullptr);
    // Stops a running job (see stop()).
    ~ParamsWorker() override;

    void onCellUpdated(CellUpdated callback) { m_cellUpdated = std::move(callback); }
    void onAskFailure(AskFailure callback) { m_askFailure = std::move(callback); }
    void onFinished(Finished callback) { m_finished = std::move(callback); }

    // Starts a job on `cells` (a copy); false while one runs.
    bool start(Job job, ParamCells cells, bool onlyChanged, const LinkSettings& link);
    bool busy() const { return m_busy; }

    // Ends a running job before its next cell: a question waiting for its
    // answer gets Cancel. Waits for the thread, which may take the rest of the
    // request under way. The job's end is not reported.
    void stop();

private:
    class Host;
    // What a question still on screen needs after this worker is gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> stop{false};
    };

    void run(Job job, ParamCells cells, bool onlyChanged, LinkSettings link);
    FailureAnswer ask(const QString& text, const QString& caption);

    RegisterAccess& m_registers;
    const TextSource& m_texts;
    CellUpdated m_cellUpdated;
    AskFailure m_askFailure;
    Finished m_finished;

    bool m_busy = false; // user-interface thread only
    std::thread m_thread;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace kv840::params
