#include "db_logger.h"

#include "logger_row.h"
#include "measurement_db.h"

#include <algorithm>
#include <limits>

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
// worker waits until the user has closed it, but gives up at a stop request,
// so that disconnecting is never held up by an open message box.
class DBLoggerThread::Messages final : public DBMessages {
public:
    Messages(DBLoggerObserver& observer, const WorkerSlot& slot)
        : m_observer(observer), m_slot(slot) {}

    void showDatabaseMessage(const DBMessage& message) override {
        auto ack = std::make_shared<MessageAck>();
        m_observer.loggerMessage(message, ack);
        ack->wait([this] { return !keepRunning(m_slot); }, kMessageCheck);
    }

private:
    DBLoggerObserver& m_observer;
    const WorkerSlot& m_slot;
};

DBLoggerThread::DBLoggerThread(const CAppSettings& settings, const LiveState& live,
                               const TextSource& texts, DBLoggerObserver& observer, Clock& clock)
    : m_settings(settings), m_live(live), m_texts(texts), m_observer(observer), m_clock(clock) {}

WorkerBody DBLoggerThread::body() {
    return [this](WorkerSlot& slot) { run(slot); };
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

    Messages messages(m_observer, slot);
    CMeasurementDB db(m_texts, messages);
    const QString path = m_settings.db_new_path;
    bool usable = db.SetPath(path);
    if (usable) {
        usable = db.Open(true) == db::kOk && db.OpenTable(true) == db::kOk;
    }
    if (usable) {
        setCurrentPath(db.GetFullPath());
        logRows(slot, db);
        setCurrentPath({});
    } else {
        m_observer.loggerStateChanged(notice(LoggerState::Error));
        while (keepRunning(slot)) {
            slot.sleepFor(kFailureStep);
        }
    }
    db.Close();
    m_observer.loggerStateChanged(notice(LoggerState::Off));
}

void DBLoggerThread::logRows(WorkerSlot& slot, CMeasurementDB& db) {
    QStringList names;
    for (const DBColumnDef& column : db.columns()) {
        names.append(column.name);
    }
    bool firstOfRun = true;
    while (keepRunning(slot)) {
        const uint32_t start = m_clock.tickMs();
        const uint32_t period = periodMs();

        LoggerRowInput input;
        input.poll = m_live.pollTable.snapshot();
        input.eventMask = m_live.eventMask.load();
        input.deviceId = m_live.deviceId.load();
        input.firmware = m_live.firmware.load();
        input.now = m_clock.localNow();
        input.firstOfRun = firstOfRun;
        firstOfRun = false;

        const int result = db.AddRow(names, buildLoggerRow(input));
        m_observer.loggerRowStored(result, result == db::kOk ? db.lastRowId() : 0);

        // Elapsed time by unsigned difference: a deadline compared with the
        // tick count would, where the count wraps around, cut a period short
        // or hold the next row back until the count came round again.
        do {
            m_clock.sleepMs(kWaitStepMs);
        } while (keepRunning(slot) && m_clock.tickMs() - start < period);
    }
}

} // namespace kv840
