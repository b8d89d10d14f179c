#include "db_logger.h"

#include "logger_row.h"
#include "measurement_db.h"

#include <algorithm>
#include <limits>

namespace kv840 {

void MessageAck::acknowledge() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    doneChanged_.notify_all();
}

bool MessageAck::acknowledged() const {
    std::lock_guard lock(mutex_);
    return done_;
}

// The logger's own message route: each message goes to the observer and the
// worker waits until the user has closed it, but gives up at a stop request,
// so that disconnecting is never held up by an open message box.
class DBLoggerThread::Messages final : public DBMessages {
public:
    Messages(DBLoggerObserver& observer, const WorkerSlot& slot)
        : observer_(observer), slot_(slot) {}

    void showDatabaseMessage(const DBMessage& message) override {
        auto ack = std::make_shared<MessageAck>();
        observer_.loggerMessage(message, ack);
        ack->wait([this] { return !keepRunning(slot_); }, kMessageCheck);
    }

private:
    DBLoggerObserver& observer_;
    const WorkerSlot& slot_;
};

DBLoggerThread::DBLoggerThread(const CAppSettings& settings, const LiveState& live,
                               const TextSource& texts, DBLoggerObserver& observer, Clock& clock)
    : settings_(settings), live_(live), texts_(texts), observer_(observer), clock_(clock) {}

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
    result.balloonTitle = texts_.text(row::kDbTrayTitle);
    if (state == LoggerState::Active) {
        result.tip = texts_.text(row::kDbTrayTitle);
        result.balloonText = texts_.text(row::kDbTrayActive);
    } else {
        result.tip = texts_.text(row::kDbTrayError);
        result.balloonText = texts_.text(row::kDbTrayError);
    }
    return result;
}

uint32_t DBLoggerThread::periodMs() const {
    // Widened before multiplying: a huge value from the file must not wrap
    // into a short period.
    const int64_t seconds = std::max<int64_t>(settings_.db_dwTime, 1);
    return static_cast<uint32_t>(
        std::min<int64_t>(seconds * 1000, std::numeric_limits<uint32_t>::max()));
}

void DBLoggerThread::run(WorkerSlot& slot) {
    slot.setRunning(1);
    observer_.loggerStateChanged(notice(LoggerState::Active));

    Messages messages(observer_, slot);
    CMeasurementDB db(texts_, messages);
    const QString path = settings_.db_new_path;
    bool usable = db.SetPath(path);
    if (usable) {
        usable = db.Open(true) == db::kOk && db.OpenTable(true) == db::kOk;
    }
    if (usable) {
        logRows(slot, db);
    } else {
        observer_.loggerStateChanged(notice(LoggerState::Error));
        while (keepRunning(slot)) {
            slot.sleepFor(kFailureStep);
        }
    }
    db.Close();
    observer_.loggerStateChanged(notice(LoggerState::Off));
}

void DBLoggerThread::logRows(WorkerSlot& slot, CMeasurementDB& db) {
    QStringList names;
    for (const DBColumnDef& column : db.columns()) {
        names.append(column.name);
    }
    bool firstOfRun = true;
    while (keepRunning(slot)) {
        const uint32_t start = clock_.tickMs();
        const uint32_t period = periodMs();

        LoggerRowInput input;
        input.poll = live_.pollTable.snapshot();
        input.eventMask = live_.eventMask.load();
        input.deviceId = live_.deviceId.load();
        input.firmware = live_.firmware.load();
        input.now = clock_.localNow();
        input.firstOfRun = firstOfRun;
        firstOfRun = false;

        const int result = db.AddRow(names, buildLoggerRow(input));
        observer_.loggerRowStored(result, result == db::kOk ? db.lastRowId() : 0);

        // Elapsed time by unsigned difference: a deadline compared with the
        // tick count would, where the count wraps around, cut a period short
        // or hold the next row back until the count came round again.
        do {
            clock_.sleepMs(kWaitStepMs);
        } while (keepRunning(slot) && clock_.tickMs() - start < period);
    }
}

} // namespace kv840
