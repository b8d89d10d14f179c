/*
 * Stands in for parts of the program during the soak run. CheckingReader counts every Modbus read
 * and compares each answer with the distinct register values. SoakObserver answers questions Yes
 * and counts messages. LoggerClock passes the logger's clock calls on to the system clock, noting
 * when each row starts and how far its waits overran. LoggerWatch turns logger notices into
 * RowLedger calls, reading each row's start and oversleep from that clock. Counters are atomics
 * and the ledger sits behind a mutex, so the run can read them from another thread than the one
 * updating them.
 */
#include "soak_probes.h"

#include "lum_io.h"
#include "measurement_db.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace kv840::soak {

namespace {
constexpr uint64_t kMixUpsPrinted = 20;
}

int CheckingReader::read03(uint32_t address, uint32_t firstRegister, uint32_t count,
                           uint8_t* buffer, uint32_t bufferSize) {
    // A read that returns 0 or less is counted as failed, passed on unchanged and never compared.
    requests.fetch_add(1);
    const int result = MODBUS_Read03(address, firstRegister, count, buffer, bufferSize);
    if (result <= 0) {
        failed.fetch_add(1);
        return result;
    }
    answered.fetch_add(1);
    if (!answerMatches(firstRegister, count, buffer, result)) {
        // fetch_add returns the count before this mix-up, so every mix-up is counted but only the
        // first 20 are printed, each with at most 10 bytes.
        if (mixUps.fetch_add(1) < kMixUpsPrinted) {
            std::printf("MIX-UP: read of %u register(s) from %u got %d bytes:", count,
                        firstRegister, result);
            for (int i = 0; i < result && i < 10; ++i) {
                std::printf(" %02X", buffer[i]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    // The answer goes back as it was received, mix-up or not.
    return result;
}

SoakObserver::SoakObserver() {
    // A standing Yes for yes/no prompts; any other prompt counts as a message.
    standing[PromptButtons::YesNo] = PromptAnswer::Yes;
    onAsk = [this](const Prompt& prompt) {
        const bool question = prompt.buttons == PromptButtons::YesNo;
        if (!question) {
            messages.fetch_add(1);
        }
        std::printf("%s: %s / %s\n", question ? "question (answered Yes)" : "message",
                    prompt.caption.toUtf8().constData(), prompt.text.toUtf8().constData());
        std::fflush(stdout);
    };
}

void SoakObserver::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

uint32_t LoggerClock::tickMs() {
    return SystemClock::instance().tickMs();
}

LocalDateTime LoggerClock::localNow() {
    // Called once per row as the row's values are taken. It marks the row's start, hands the
    // oversleep gathered since the previous row to this row, and starts the next tally from 0.
    m_rowStart = std::chrono::steady_clock::now();
    m_oversleepBeforeRow = m_oversleep;
    m_oversleep = RowLedger::Duration{0};
    return SystemClock::instance().localNow();
}

void LoggerClock::sleepMs(uint32_t ms) {
    const SteadyTime before = std::chrono::steady_clock::now();
    SystemClock::instance().sleepMs(ms);
    const auto over = std::chrono::steady_clock::now() - before - std::chrono::milliseconds(ms);
    // Keeps the largest overrun of a single wait, not the sum of all of them.
    m_oversleep = std::max(m_oversleep, over);
}

void LoggerWatch::loggerStateChanged(const LoggerNotice& notice) {
    const SteadyTime now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    switch (notice.state) {
    case LoggerState::Active:
        m_ledger.runStarted(now);
        break;
    case LoggerState::Error:
        errors.fetch_add(1);
        break;
    case LoggerState::Off:
        m_ledger.runEnded(now);
        break;
    }
}

void LoggerWatch::loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) {
    messages.fetch_add(1);
    std::printf("database message %d: %s\n", message.textRow, message.text.toUtf8().constData());
    std::fflush(stdout);
    ack->acknowledge();
}

void LoggerWatch::loggerRowStored(int result, int64_t rowId) {
    const SteadyTime now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // The start and oversleep belong to the row just stored, as noted by LoggerClock on the logger
    // thread; the stored time is now. Only db::kOk counts as written; any other result is a failed
    // row.
    m_ledger.rowStored(m_clock.rowStart(), now, m_clock.oversleepBeforeRow(), result == db::kOk);
    if (result == db::kOk) {
        lastRowId.store(rowId);
    }
}

RowLedger::Figures LoggerWatch::figures(SteadyTime now) const {
    std::lock_guard lock(m_mutex);
    return m_ledger.figures(now);
}

} // namespace kv840::soak
