#include "db_logger.h"

#include "event_list.h"
#include "measurement_db.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kv840 {

void MessageAck::acknowledge() {
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_doneChanged.notify_all();
}

bool MessageAck::acknowledged() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

// The logger's own message route: each message goes to the observer and the
// worker goes on at once. While a fault lasts it has been reported already,
// and the same failure every period is not worth another box.
class DBLoggerThread::Messages final : public DBMessages {
public:
    explicit Messages(DBLoggerObserver& observer) : m_observer(observer) {}

    void showDatabaseMessage(const DBMessage& message) override {
        if (!m_muted) {
            m_observer.loggerMessage(message, std::make_shared<MessageAck>());
        }
    }
    void setMuted(bool muted) { m_muted = muted; }
    // A message the logger gives of its own accord (a file replaced, logging
    // back), shown even while a fault's repeats are muted.
    void announce(const DBMessage& message) {
        m_observer.loggerMessage(message, std::make_shared<MessageAck>());
    }

private:
    DBLoggerObserver& m_observer;
    bool m_muted = false;
};

DBLoggerThread::DBLoggerThread(const CAppSettings& settings, const LiveState& live,
                               const TextSource& texts, DBLoggerObserver& observer, Clock& clock)
    : m_settings(settings), m_live(live), m_texts(texts), m_observer(observer), m_clock(clock) {}

DBLoggerThread::~DBLoggerThread() {
    stopSink();
}

bool DBLoggerThread::startSink() {
    if (m_settings.db_bEnable != 1) {
        return true;
    }
    {
        std::lock_guard lock(m_sampleMutex);
        m_sample.reset();
    }
    m_asSink.store(true);
    return startWorker(m_sinkSlot, body());
}

void DBLoggerThread::consumeSample(const LiveSample& sample) {
    // Other devices on the bus are not logged: the table has one device's columns.
    if (sample.deviceAddress != static_cast<uint32_t>(m_settings.modbus_adr)) {
        return;
    }
    std::lock_guard lock(m_sampleMutex);
    m_sample = sample;
}

void DBLoggerThread::stopSink() {
    stopWorker(m_sinkSlot);
    m_asSink.store(false);
    std::lock_guard lock(m_sampleMutex);
    m_sample.reset();
}

std::optional<LiveSample> DBLoggerThread::latestSample() const {
    std::lock_guard lock(m_sampleMutex);
    return m_sample;
}

WorkerBody DBLoggerThread::body() {
    return [this](WorkerSlot& slot) { run(slot); };
}

std::optional<DBLoggerThread::FileId> DBLoggerThread::fileId(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool DBLoggerThread::keepRunning(const WorkerSlot& slot) {
    return slot.running() == 1 && !slot.stopRequested();
}

LoggerNotice DBLoggerThread::notice(LoggerState state) const {
    LoggerNotice result;
    result.state = state;
    if (state == LoggerState::Off) {
        return result;
    }
    result.balloonTitle = m_texts.text(row::kDbTrayTitle);
    if (state == LoggerState::Active) {
        result.tip = m_texts.text(row::kDbTrayTitle);
        result.balloonText = m_texts.text(row::kDbTrayActive);
    } else {
        result.tip = m_texts.text(row::kDbTrayError);
        result.balloonText = m_texts.text(row::kDbTrayError);
    }
    return result;
}

uint32_t DBLoggerThread::periodMs() const {
    // Widened before multiplying: a huge value from the file must not wrap
    // into a short period.
    const int64_t seconds = std::max<int64_t>(m_settings.db_dwTime, 1);
    return static_cast<uint32_t>(
        std::min<int64_t>(seconds * 1000, std::numeric_limits<uint32_t>::max()));
}

QString DBLoggerThread::currentPath() const {
    std::lock_guard lock(m_pathMutex);
    return m_currentPath;
}

void DBLoggerThread::setCurrentPath(const QString& path) {
    std::lock_guard lock(m_pathMutex);
    m_currentPath = path;
}

void DBLoggerThread::run(WorkerSlot& slot) {
    slot.setRunning(1);
    m_observer.loggerStateChanged(notice(LoggerState::Active));

    Messages messages(m_observer);
    CMeasurementDB db(m_texts, messages);
    if (waitForFirstPass(slot)) {
        logRows(slot, db, messages);
    }
    db.Close();
    setCurrentPath({});
    m_observer.loggerStateChanged(notice(LoggerState::Off));
}

bool DBLoggerThread::waitForFirstPass(WorkerSlot& slot) {
    while (keepRunning(slot)) {
        if (m_asSink.load()) {
            const auto sample = latestSample();
            if (sample && (sample->tableRead || sample->linkLost)) {
                return true;
            }
        } else if (m_live.pollStatus.tableRead.load() != 0 ||
                   (m_live.eventMask.load() & event::kNoCommunication) != 0) {
            return true;
        }
        m_clock.sleepMs(m_waitStepMs);
    }
    return false;
}

LoggerRowInput DBLoggerThread::rowInput(bool firstOfRun) {
    LoggerRowInput input;
    if (const auto sample = latestSample()) {
        // One pass: values and events of one moment.
        input.poll = sample->values;
        input.eventMask = sample->eventMask;
        input.deviceId = sample->deviceId;
        input.firmware = sample->firmware;
    } else {
        // The table before the mask: the poller publishes a lost link in the
        // mask before the next pass can bring values again.
        input.poll = m_live.pollTable.snapshot();
        input.eventMask = m_live.eventMask.load();
        input.deviceId = m_live.deviceId.load();
        input.firmware = m_live.firmware.load();
    }
    input.now = m_clock.localNow();
    input.firstOfRun = firstOfRun;
    return input;
}

bool DBLoggerThread::openFile(CMeasurementDB& db, const QString& path, FileId& id) {
    if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
        db.Close();
        return false;
    }
    id = fileId(db.GetFullPath()).value_or(FileId{});
    setCurrentPath(db.GetFullPath());
    return true;
}

void DBLoggerThread::logRows(WorkerSlot& slot, CMeasurementDB& db, Messages& messages) {
    QStringList names;
    for (const DBColumnDef& column : db.columns()) {
        names.append(column.name);
    }
    const QString path = m_settings.db_new_path;
    FileId openId;
    bool firstOfRun = true; // the next row stored begins the run in its file
    bool failing = false;   // a fault was reported and no row has been stored since
    bool foldBack = false;  // the last try found the disk full
    while (keepRunning(slot)) {
        const uint32_t start = m_clock.tickMs();
        const uint32_t period = periodMs();
        messages.setMuted(failing);

        // A file deleted under an open connection takes every later row with
        // it: the path must still name the file being written.
        if (db.isOpen() && fileId(db.GetFullPath()) != openId) {
            const QString gone = db.GetFullPath();
            db.Close();
            setCurrentPath({});
            messages.announce(makeDBMessage(m_texts, row::kDbFileReplaced, {gone}));
            firstOfRun = true;
        }
        int result = db::kNotOpen;
        if (db.isOpen() || openFile(db, path, openId)) {
            if (foldBack) {
                // The write-ahead file grows to about 4 MB before it is folded
                // back; on a small disk that is the room the next row needs.
                db.connection().execute("PRAGMA wal_checkpoint(TRUNCATE)");
                foldBack = false;
            }
            result = db.AddRow(names, buildLoggerRow(rowInput(firstOfRun)));
            m_observer.loggerRowStored(result, result == db::kOk ? db.lastRowId() : 0);
            if (result == db::kOk) {
                firstOfRun = false;
            } else {
                foldBack = (db.connection().lastErrorCode() & 0xff) == SQLITE_FULL;
            }
        }

        if (result != db::kOk && !failing) {
            failing = true;
            m_observer.loggerStateChanged(notice(LoggerState::Error));
        } else if (result == db::kOk && failing) {
            failing = false;
            m_observer.loggerStateChanged(notice(LoggerState::Active));
            messages.announce(makeDBMessage(m_texts, row::kDbLoggingAgain, {db.GetFullPath()}));
        }
        waitPeriod(slot, start, period);
    }
}

void DBLoggerThread::waitPeriod(const WorkerSlot& slot, uint32_t start, uint32_t period) {
    // Elapsed time by unsigned difference: a deadline compared with the
    // tick count would, where the count wraps around, cut a period short
    // or hold the next row back until the count came round again.
    // Never past the period's end: a long step must not push every row late.
    do {
        const uint32_t elapsed = m_clock.tickMs() - start;
        const uint32_t left = elapsed < period ? period - elapsed : 0;
        m_clock.sleepMs(std::clamp(left, kWaitStepMs, m_waitStepMs));
    } while (keepRunning(slot) && m_clock.tickMs() - start < period);
}

} // namespace kv840
