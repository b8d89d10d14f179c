/*
 * Runs load-output writes one at a time on a worker thread while the user-interface thread keeps
 * the queue. submit appends a job, and dispatchNext posts the front job through m_work. On the
 * worker, write runs WriteLoadRegister through StoppableRegisters and signals written, and
 * finished receives that signal through m_context. finished shows any failure, then calls the
 * onFinished callback, then dispatches the next job. Weak copies of m_alive let finished see that
 * the writer was destroyed during the modal prompt or the callback, and then stop touching it.
 */
#include "load_writer.h"

#include "io_error_text.h"
#include "lum_io.h"

namespace kv840::params {
namespace {

// Stops every attempt once the request is cancelled; see LoadWriteWorker::write.
class StoppableRegisters final : public RegisterAccess {
public:
    StoppableRegisters(RegisterAccess& registers, const kv840::CancelFlag& cancel, int id)
        : m_registers(registers), m_cancel(cancel), m_id(id) {}

    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override {
        // Checked on every call, not once per command, because WriteLoadRegister may call these
        // several times under the retry setting. After cancellation each call returns LUM_ERR_IO
        // without reaching the device.
        if (m_cancel.cancelled(m_id)) {
            return LUM_ERR_IO;
        }
        return m_registers.read03(address, firstRegister, count, buffer, bufferSize);
    }
    int write06(uint32_t address, uint32_t reg, int value) override {
        if (m_cancel.cancelled(m_id)) {
            return LUM_ERR_IO;
        }
        return m_registers.write06(address, reg, value);
    }
    // Passed straight through, so that write can take the exception code of the request that was
    // refused.
    uint32_t deviceError() override { return m_registers.deviceError(); }

private:
    RegisterAccess& m_registers;
    const kv840::CancelFlag& m_cancel;
    const int m_id;
};

} // namespace

LoadWriteWorker::LoadWriteWorker(const kv840::CancelFlag& cancel, RegisterAccess& registers)
    : m_cancel(cancel), m_registers(registers) {
    // Registers the type by name so that written's uint32_t argument can be carried by a queued
    // connection.
    qRegisterMetaType<uint32_t>("uint32_t");
}

void LoadWriteWorker::write(int id, const LoadCommand& command, const LinkSettings& link) {
    StoppableRegisters registers(m_registers, m_cancel, id);
    const int result = WriteLoadRegister(registers, link, command.channel, command.value);
    // Read at once, before another request on the shared registers can replace the code. It is 0
    // for any result other than LUM_ERR_EXCEPTION.
    const uint32_t deviceError = result == LUM_ERR_EXCEPTION ? registers.deviceError() : 0;
    emit written(id, result, deviceError);
}

LoadWriter::LoadWriter(RegisterAccess& registers, Prompts& prompts, const TextSource& texts)
    : m_prompts(prompts), m_texts(texts), m_work(QStringLiteral("load writer"), registers) {
    QObject::connect(
        &m_work.worker(), &LoadWriteWorker::written, &m_context,
        [this](int id, int result, uint32_t deviceError) { finished(id, result, deviceError); });
}

LoadWriter::~LoadWriter() = default;

void LoadWriter::submit(const LoadCommand& command, const LinkSettings& link) {
    m_waiting.push_back({command, link});
    // An id of 0 means nothing is under way. Otherwise finished dispatches this job once the
    // current one has ended.
    if (m_inFlightId == 0) {
        dispatchNext();
    }
}

void LoadWriter::dispatchNext() {
    if (m_waiting.empty()) {
        return;
    }
    m_inFlight = m_waiting.front();
    m_waiting.pop_front();
    // The lambda captures its own copy of the job, so the worker never reads m_waiting or
    // m_inFlight.
    m_inFlightId = m_work.post([job = m_inFlight](LoadWriteWorker& worker, int id) {
        worker.write(id, job.command, job.link);
    });
}

void LoadWriter::finished(int id, int result, uint32_t deviceError) {
    // Drops an answer that belongs to a request other than the one in flight, or one that m_work
    // no longer treats as current.
    if (id != m_inFlightId || !m_work.isCurrent(id)) {
        return;
    }
    // The job is copied and the id cleared before the prompt and callback run. With the id at 0, a
    // submit made from inside them dispatches at once and overwrites m_inFlight, but the callback
    // still gets this job.
    const Job job = m_inFlight;
    m_inFlightId = 0;
    const bool written = result == 0;
    if (!written) {
        const std::weak_ptr<int> alive = m_alive;
        m_prompts.ask(nullptr,
                      messagePrompt(m_texts.text(row::kLoadWriteFailed) + QStringLiteral("\r\n") +
                                        ioErrorText(m_texts, result, deviceError),
                                    m_texts.text(row::kErrorCaption), MessageIcon::Error));
        // ask returns only when the message is closed. If the writer was destroyed meanwhile, no
        // member may be touched.
        if (alive.expired()) {
            return;
        }
    }
    if (m_finished) {
        const std::weak_ptr<int> alive = m_alive;
        // A copy: the callback may end the window, and this writer with it.
        const Finished callback = m_finished;
        callback(job.command, written);
        if (alive.expired()) {
            return;
        }
    }
    dispatchNext();
}

} // namespace kv840::params
