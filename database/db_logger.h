// DBLoggerThread: the database logging worker. While the panel is connected
// and "db_bEnable" is 1, it appends one row of live values to the measurement
// table every "db_dwTime" seconds.
//
// It is a sink of the connection's live samples: registered with the
// connection, it is started with every connection that polls (when
// "db_bEnable" is 1 then), fed the main device's samples and stopped with the
// connection. Its rows take the latest sample it was fed; run on its own
// (body() in a slot of the caller's, as the tests and tools do) it reads the
// live state instead. It raises the running flag first thing, waits until
// the poller has read every register once (or the link is declared lost), so
// that the first row holds the device's values and not a fresh table's zeros,
// then writes rows into the file named by "db_new_path" (read once per run;
// empty = the default file), opened or created as needed. Each period runs
// from the start of one row to the start of the next, with "db_dwTime" read
// afresh every period. The first row of every run, and of every file it goes
// on in, carries "EVENT_START".
//
// Nothing a fault does stops it: a file that cannot be opened or made, a row
// that cannot be stored (a lock held by another program, a full disk) is
// reported once, the state turns to Error and the row of every later period
// is tried without waiting for anyone; the first row stored again turns the
// state back to Active with a message saying so. After a full disk the
// write-ahead file is folded back into the database before the next try, as
// it may hold the space the row needs. When the path no longer names the open
// file (the file or its folder deleted, another file put in its place), it
// says so once and goes on in a new file at the path.
//
// It ends when its running flag drops or a stop is requested; waiting for the
// next period it sees that within one 5 ms step.
//
// The worker never touches a window: its state (active, error, off) and the
// database's messages go to a DBLoggerObserver, which hands them to the
// user-interface thread (DBLoggerSignals does so by queued signals).
#pragma once

#include "app_settings.h"
#include "clock.h"
#include "db_messages.h"
#include "live_sample.h"
#include "live_state.h"
#include "logger_row.h"
#include "text_source.h"
#include "worker_slot.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kv840 {

class CMeasurementDB;

enum class LoggerState {
    Active, // logging (the tray's "logging active" icon)
    Error,  // the database cannot be used; nothing is written
    Off,    // the worker has ended (no tray icon)
};

// What the notification area shows for a state.
struct LoggerNotice {
    LoggerState state = LoggerState::Off;
    QString tip;          // row 146 while active, row 148 on error; empty when off
    QString balloonTitle; // row 146; empty when off
    QString balloonText;  // row 147 while active, row 148 on error; empty when off
};

// The user-interface side's answer to a message of the logger: acknowledge()
// when the user has closed it. Shared between the two threads.
class MessageAck {
public:
    void acknowledge();
    bool acknowledged() const;
    // Waits until acknowledged or until `giveUp()` holds, looking every `step`.
    // True when acknowledged.
    template <typename GiveUp>
    bool wait(GiveUp giveUp, std::chrono::milliseconds step) {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (giveUp()) {
                return false;
            }
            m_doneChanged.wait_for(lock, step);
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
};

class DBLoggerObserver {
public:
    virtual ~DBLoggerObserver() = default;
    // Every call comes on the logger's thread and must return without waiting
    // for the user-interface thread (which may be waiting for the logger).
    virtual void loggerStateChanged(const LoggerNotice& notice) = 0;
    // A message of the database layer; `ack` is acknowledged once the user
    // has closed it. The logger does not wait for that: an unattended panel
    // goes on logging while the message waits for a click.
    virtual void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) = 0;
    // After every attempt to store a row: AddRow's result and, on success,
    // the rowid of the row, which is committed by then.
    virtual void loggerRowStored(int result, int64_t rowId) {
        (void)result;
        (void)rowId;
    }
};

class DBLoggerThread final : public LiveSampleSink {
public:
    // Everything given here must outlive every run of the worker.
    DBLoggerThread(const CAppSettings& settings, const LiveState& live, const TextSource& texts,
                   DBLoggerObserver& observer, Clock& clock = SystemClock::instance());
    DBLoggerThread(const DBLoggerThread&) = delete;
    DBLoggerThread& operator=(const DBLoggerThread&) = delete;
    ~DBLoggerThread() override;

    // The sink: starts the worker in its own slot when "db_bEnable" is 1
    // (otherwise does nothing and succeeds), keeps the latest sample of the
    // device at "modbus_adr" for the rows, stops the worker and waits for it.
    bool startSink() override;
    void consumeSample(const LiveSample& sample) override;
    void stopSink() override;
    // The sink's worker is running.
    bool sinkRunning() const { return m_sinkSlot.running() == 1; }

    // The worker: one run from start to end, on the slot's thread.
    void run(WorkerSlot& slot);
    // run() as a worker body in a slot of the caller's (tests and tools; the program starts
    // it as a sink).
    WorkerBody body();

    // The full path of the file the worker is writing, empty while it is not
    // logging (not running, or its file could not be used). Any thread.
    QString currentPath() const;

    static constexpr uint32_t kWaitStepMs = 5;

    // The longest single sleep of the worker's waits (for the first pass, for
    // the next period), kWaitStepMs unless set; a stop is seen within it. A
    // process with many loggers sets more, so that their waits do not wake
    // the machine a few hundred times a second each. Before the worker starts.
    void setWaitStep(uint32_t ms) { m_waitStepMs = std::max(ms, kWaitStepMs); }

private:
    class Messages;
    struct FileId {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const FileId&) const = default;
    };

    // The device and inode `path` names now; none when it names nothing.
    static std::optional<FileId> fileId(const QString& path);
    LoggerNotice notice(LoggerState state) const;
    static bool keepRunning(const WorkerSlot& slot);
    // The period in milliseconds, read now; at least one second.
    uint32_t periodMs() const;
    // Waits until the poller has read the whole table once or the link is lost; false when
    // stopped meanwhile.
    bool waitForFirstPass(WorkerSlot& slot);
    void logRows(WorkerSlot& slot, CMeasurementDB& db, Messages& messages);
    // Opens or creates the file at `path` with its table; false (reported) when it cannot be used.
    bool openFile(CMeasurementDB& db, const QString& path, FileId& id);
    LoggerRowInput rowInput(bool firstOfRun);
    std::optional<LiveSample> latestSample() const;
    void setCurrentPath(const QString& path);
    // Sleeps in steps until `period` ms have passed since `start` or the worker is to stop.
    void waitPeriod(const WorkerSlot& slot, uint32_t start, uint32_t period);

    const CAppSettings& m_settings;
    const LiveState& m_live;
    const TextSource& m_texts;
    DBLoggerObserver& m_observer;
    Clock& m_clock;

    uint32_t m_waitStepMs = kWaitStepMs;

    mutable std::mutex m_pathMutex;
    QString m_currentPath; // guarded by m_pathMutex; set only while rows are being written

    mutable std::mutex m_sampleMutex;
    std::optional<LiveSample> m_sample; // guarded by m_sampleMutex; none outside a sink run
    // Started as a sink: rows come from samples only, never from the live state.
    std::atomic<bool> m_asSink{false};
    // Last: its destructor ends a worker still running on the members above.
    WorkerSlot m_sinkSlot;
};

} // namespace kv840
