#include "params_worker.h"

#include <QMetaObject>
#include <optional>

namespace kv840::params {

class ParamsWorker::Host final : public LoopHost {
public:
    explicit Host(ParamsWorker& worker) : m_worker(worker) {}

    FailureAnswer askFailure(const QString& text, const QString& caption) override {
        return m_worker.ask(text, caption);
    }
    void cellUpdated(std::size_t index, const ParamCell& cell) override {
        ParamsWorker* worker = &m_worker;
        QMetaObject::invokeMethod(
            worker,
            [worker, index, cell] {
                if (worker->m_cellUpdated) {
                    worker->m_cellUpdated(index, cell);
                }
            },
            Qt::QueuedConnection);
    }
    bool stopRequested() override { return m_worker.m_shared->stop.load(); }

private:
    ParamsWorker& m_worker;
};

ParamsWorker::ParamsWorker(RegisterAccess& registers, const TextSource& texts, QObject* parent)
    : QObject(parent), m_registers(registers), m_texts(texts) {}

ParamsWorker::~ParamsWorker() {
    stop();
}

bool ParamsWorker::start(Job job, ParamCells cells, bool onlyChanged, const LinkSettings& link) {
    if (m_busy) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_shared->stop.store(false);
    m_busy = true;
    m_thread = std::thread([this, job, cells = std::move(cells), onlyChanged, link]() mutable {
        run(job, std::move(cells), onlyChanged, link);
    });
    return true;
}

void ParamsWorker::stop() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop.store(true);
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_busy = false;
}

void ParamsWorker::run(Job job, ParamCells cells, bool onlyChanged, LinkSettings link) {
    Host host(*this);
    const LoopResult result =
        job == Job::Read ? ReadAllParams(cells, m_registers, link, m_texts, host)
                         : WriteAllParams(cells, onlyChanged, m_registers, link, m_texts, host);
    if (m_shared->stop.load()) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, job, result] {
            if (m_thread.joinable()) {
                m_thread.join();
            }
            m_busy = false;
            if (m_finished) {
                // A copy: the callback may end the window and this worker with it.
                const Finished finished = m_finished;
                finished(job, result);
            }
        },
        Qt::QueuedConnection);
}

FailureAnswer ParamsWorker::ask(const QString& text, const QString& caption) {
    auto answer = std::make_shared<std::optional<FailureAnswer>>();
    const std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        this,
        [this, shared, answer, text, caption] {
            // Copies: the window, and this worker with it, may go while the
            // question is on screen; only `shared` is touched afterwards.
            const AskFailure askFailure = m_askFailure;
            const FailureAnswer given =
                askFailure ? askFailure(text, caption) : FailureAnswer::Cancel;
            {
                std::lock_guard lock(shared->mutex);
                *answer = given;
            }
            shared->wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    shared->wake.wait(lock, [&] { return answer->has_value() || shared->stop.load(); });
    return answer->value_or(FailureAnswer::Cancel);
}

} // namespace kv840::params
