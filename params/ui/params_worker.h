// Runs read all and write all off the parameters window's thread, so that
// the window stays painted and the main window live while 66 requests go out.
// Lives on a WorkerThread owned by the window: a job comes in by queued call
// of run() with the request id the WorkerThread gave it; the loop works on a
// copy of the cells, and each cell it changes, each question it puts and its
// end go back by signal carrying that id.
//
// A cancelled job ends before its next cell, and a question it is waiting on
// is answered Cancel. Its end is still signalled; the window drops it by id.
#pragma once

#include "param_loops.h"
#include "worker_thread.h"

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace kv840::params {

class ParamsWorker final : public QObject {
    Q_OBJECT

public:
    enum class Job { Read, Write };
    Q_ENUM(Job)

    // `registers` and `texts` outlive the worker and may be used from its thread.
    ParamsWorker(const kv840::CancelFlag& cancel, RegisterAccess& registers,
                 const TextSource& texts, QObject* parent = nullptr);
    ~ParamsWorker() override;

    // Worker's thread: runs `job` on `cells` as request `id`.
    void run(int id, Job job, ParamCells cells, bool onlyChanged, LinkSettings link);

    // Worker's thread: runs `work` (a parameter file read or written) as
    // request `id`. Files go through this thread too: a large file must not
    // freeze the window, and one thread per window is enough.
    void runFileJob(int id, const std::function<void()>& work);

    // Any thread: the answer to request `id`'s failureQuestion. An answer
    // for a request that is not waiting is dropped.
    void answerFailure(int id, FailureAnswer answer);

signals:
    void cellUpdated(int id, std::size_t index, const kv840::params::ParamCell& cell);
    // The loop waits for answerFailure(id, ...) or for the request's cancel.
    void failureQuestion(int id, const QString& text, const QString& caption);
    void finished(int id, kv840::params::ParamsWorker::Job job,
                  const kv840::params::LoopResult& result);
    void fileJobDone(int id);

private:
    class Host;

    const kv840::CancelFlag& m_cancel;
    RegisterAccess& m_registers;
    const TextSource& m_texts;
    // Under m_cancel's lock: the request waiting for an answer, and the answer.
    int m_askingId = 0;
    std::optional<FailureAnswer> m_answer;
};

} // namespace kv840::params
