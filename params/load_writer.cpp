#include "load_writer.h"

#include "io_error_text.h"
#include "lum_io.h"

#include <QMetaObject>

namespace kv840::params {
namespace {

// The writer's way to the device: once the writer is going, every further
// attempt fails at once, so that closing the window waits for one request at
// most rather than for all the attempts of a silent device.
class StoppableRegisters final : public RegisterAccess {
public:
    StoppableRegisters(RegisterAccess& registers, const std::atomic<bool>& stop)
        : m_registers(registers), m_stop(stop) {}

    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override {
        if (m_stop.load()) {
            return LUM_ERR_IO;
        }
        return m_registers.read03(address, firstRegister, count, buffer, bufferSize);
    }
    int write06(uint32_t address, uint32_t reg, int value) override {
        if (m_stop.load()) {
            return LUM_ERR_IO;
        }
        return m_registers.write06(address, reg, value);
    }
    uint32_t deviceError() override { return m_registers.deviceError(); }

private:
    RegisterAccess& m_registers;
    const std::atomic<bool>& m_stop;
};

} // namespace

LoadWriter::LoadWriter(RegisterAccess& registers, UserMessages& messages, const TextSource& texts)
    : m_registers(registers), m_messages(messages), m_texts(texts) {}

LoadWriter::~LoadWriter() {
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.stop.store(true);
    }
    m_shared.wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoadWriter::submit(const LoadCommand& command, const LinkSettings& link) {
    m_waiting.push_back({command, link});
    if (!m_inFlight) {
        dispatchNext();
    }
}

void LoadWriter::dispatchNext() {
    if (m_waiting.empty()) {
        return;
    }
    const Job job = m_waiting.front();
    m_waiting.pop_front();
    m_inFlight = true;
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
    }
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.job = job;
    }
    m_shared.wake.notify_all();
}

void LoadWriter::run() {
    StoppableRegisters registers(m_registers, m_shared.stop);
    std::unique_lock lock(m_shared.mutex);
    for (;;) {
        m_shared.wake.wait(lock, [this] { return m_shared.stop.load() || m_shared.job; });
        if (m_shared.stop.load()) {
            return;
        }
        const Job job = *m_shared.job;
        m_shared.job.reset();
        lock.unlock();
        const int result =
            WriteLoadRegister(registers, job.link, job.command.channel, job.command.value);
        // Taken at once: the poller's next request may replace it.
        const uint32_t deviceError = result == LUM_ERR_EXCEPTION ? registers.deviceError() : 0;
        QMetaObject::invokeMethod(
            &m_context, [this, job, result, deviceError] { finished(job, result, deviceError); },
            Qt::QueuedConnection);
        lock.lock();
    }
}

void LoadWriter::finished(const Job& job, int result, uint32_t deviceError) {
    m_inFlight = false;
    const bool written = result == 0;
    if (!written) {
        const std::weak_ptr<int> alive = m_alive;
        m_messages.showMessage(m_texts.text(row::kLoadWriteFailed) + QStringLiteral("\r\n") +
                                   ioErrorText(m_texts, result, deviceError),
                               m_texts.text(row::kErrorCaption), MessageIcon::Error);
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
