/*
 * Runs the read and write loops on the worker's thread and passes their progress out as signals
 * carrying the request id. The nested Host is the loop's callback: it forwards each updated cell,
 * reports whether its request was cancelled, and turns a failure question into a blocking wait on
 * the shared cancel flag. The wait ends when answerFailure(), called from another thread, stores
 * an answer under the same lock, or when the request is cancelled.
 */
#include "params_worker.h"

namespace kv840::params {

class ParamsWorker::Host final : public LoopHost {
public:
    Host(ParamsWorker& worker, int id) : m_worker(worker), m_id(id) {}

    FailureAnswer askFailure(const QString& text, const QString& caption) override {
        ParamsWorker& w = m_worker;
        // Done under the lock before the signal goes out, so an answer that arrives right after
        // the signal finds m_askingId set and is kept.
        w.m_cancel.update([&] {
            w.m_askingId = m_id;
            w.m_answer.reset();
        });
        emit w.failureQuestion(m_id, text, caption);
        // A cancel (the window closing, perhaps while the question is on
        // screen) wakes the wait too: the loop then ends as on Cancel.
        const bool answered = w.m_cancel.waitUntil(m_id, [&] { return w.m_answer.has_value(); });
        // Stays Cancel when the wait ended by a cancel rather than an answer.
        FailureAnswer answer = FailureAnswer::Cancel;
        w.m_cancel.update([&] {
            if (answered) {
                answer = *w.m_answer;
            }
            // Cleared so that a late answer for this id is dropped by answerFailure().
            w.m_askingId = 0;
            w.m_answer.reset();
        });
        return answer;
    }
    void cellUpdated(std::size_t index, const ParamCell& cell) override {
        emit m_worker.cellUpdated(m_id, index, cell);
    }
    bool stopRequested() override { return m_worker.m_cancel.cancelled(m_id); }

private:
    ParamsWorker& m_worker;
    const int m_id;
};

ParamsWorker::ParamsWorker(const kv840::CancelFlag& cancel, RegisterAccess& registers,
                           const TextSource& texts, QObject* parent)
    : QObject(parent), m_cancel(cancel), m_registers(registers), m_texts(texts) {
    // Registered so that these types can travel through queued signal connections to the window's
    // thread.
    qRegisterMetaType<std::size_t>("std::size_t");
    qRegisterMetaType<ParamCell>();
    qRegisterMetaType<LoopResult>();
    qRegisterMetaType<Job>();
}

ParamsWorker::~ParamsWorker() = default;

void ParamsWorker::run(int id, Job job, ParamCells cells, bool onlyChanged, LinkSettings link) {
    Host host(*this, id);
    const LoopResult result =
        job == Job::Read ? ReadAllParams(cells, m_registers, link, m_texts, host)
                         : WriteAllParams(cells, onlyChanged, m_registers, link, m_texts, host);
    emit finished(id, job, result);
}

void ParamsWorker::runFileJob(int id, const std::function<void()>& work) {
    work();
    emit fileJobDone(id);
}

void ParamsWorker::answerFailure(int id, FailureAnswer answer) {
    m_cancel.update([&] {
        // Id 0 is the idle value of m_askingId, so it is never taken as a waiting request.
        if (m_askingId == id && id != 0) {
            m_answer = answer;
        }
    });
}

} // namespace kv840::params
