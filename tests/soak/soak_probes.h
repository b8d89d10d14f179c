// What the soak run puts in the program's place: a reader that checks every
// answer against the register it was asked for, a connection observer with
// nobody to ask, and a logger observer that keeps the row ledger.
#pragma once

#include "connection_observer.h"
#include "db_logger.h"
#include "device_link.h"
#include "lum_io.h"
#include "recording_prompts.h"
#include "soak_checks.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kv840::soak {

// Reads through lum_io, as the program does, and compares every answer's
// data with the distinct values of the registers asked for.
class CheckingReader final : public DeviceLink {
public:
    LinkOpenResult open(const LinkOptions& options) override { return m_link.open(options); }
    void close() override { m_link.close(); }
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    int resync() override { return MODBUS_Resync(); }
    uint32_t resyncCount() override { return MODBUS_GetResyncCount(); }

    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> answered{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> mixUps{0};

private:
    LumIoLink m_link;
};

// Messages are recorded, printed and counted (none is expected); Yes is the
// answer to every question; pauses are slept.
class SoakObserver final : public test::RecordingPrompts<ConnectionObserver> {
public:
    SoakObserver();
    void pause(std::chrono::milliseconds duration) override;

    std::atomic<uint64_t> messages{0};
};

// The database logger's clock: the real one, noting when each row begins
// (the logger reads the local time once per row, as it takes the row's
// values) and how much longer than asked its waits took, which is the time
// the machine kept it from running.
class LoggerClock final : public Clock {
public:
    uint32_t tickMs() override;
    LocalDateTime localNow() override;
    void sleepMs(uint32_t ms) override;

    // Logger thread only, between localNow() and the row being stored.
    SteadyTime rowStart() const { return m_rowStart; }
    RowLedger::Duration oversleepBeforeRow() const { return m_oversleepBeforeRow; }

private:
    SteadyTime m_rowStart;
    RowLedger::Duration m_oversleep{0};
    RowLedger::Duration m_oversleepBeforeRow{0};
};

class LoggerWatch final : public DBLoggerObserver {
public:
    LoggerWatch(std::chrono::milliseconds period, const LoggerClock& clock)
        : m_clock(clock), m_ledger(period) {}

    void loggerStateChanged(const LoggerNotice& notice) override;
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) override;
    void loggerRowStored(int result, int64_t rowId) override;

    RowLedger::Figures figures(SteadyTime now) const;
    std::atomic<uint64_t> errors{0};   // the database could not be used
    std::atomic<uint64_t> messages{0}; // database messages shown
    std::atomic<int64_t> lastRowId{0};

private:
    const LoggerClock& m_clock;
    mutable std::mutex m_mutex;
    RowLedger m_ledger;
};

} // namespace kv840::soak
