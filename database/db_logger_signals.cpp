/*
 * Turns the logger's three observer callbacks into Qt signals, one each, so that receivers on
 * other threads get them through queued connections; the constructor registers the argument types
 * those connections need to copy.
 */
#include "db_logger_signals.h"

namespace kv840 {

DBLoggerSignals::DBLoggerSignals(QObject* parent) : QObject(parent) {
    // Queued connections copy their arguments and need the types registered.
    qRegisterMetaType<LoggerNotice>();
    qRegisterMetaType<DBMessage>();
    qRegisterMetaType<std::shared_ptr<MessageAck>>();
}

void DBLoggerSignals::loggerStateChanged(const LoggerNotice& notice) {
    emit stateChanged(notice);
}

void DBLoggerSignals::loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) {
    emit messageRaised(message, std::move(ack));
}

void DBLoggerSignals::loggerRowStored(int result, int64_t rowId) {
    emit rowStored(result, static_cast<qint64>(rowId));
}

} // namespace kv840
