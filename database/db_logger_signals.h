// The logger's observer as Qt signals. Emitted on the logger's thread; a
// receiver on the user-interface thread connects with Qt::QueuedConnection
// (or the default automatic connection), so the tray and the message box are
// updated on that thread while the worker goes on.
#pragma once

#include "db_logger.h"

#include <QMetaType>
#include <QObject>
#include <memory>

Q_DECLARE_METATYPE(kv840::LoggerNotice)
Q_DECLARE_METATYPE(kv840::DBMessage)
Q_DECLARE_METATYPE(std::shared_ptr<kv840::MessageAck>)

namespace kv840 {

class DBLoggerSignals final : public QObject, public DBLoggerObserver {
    Q_OBJECT

public:
    explicit DBLoggerSignals(QObject* parent = nullptr);

    void loggerStateChanged(const LoggerNotice& notice) override;
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) override;
    void loggerRowStored(int result, int64_t rowId) override;

signals:
    void stateChanged(const kv840::LoggerNotice& notice);
    void messageRaised(const kv840::DBMessage& message, std::shared_ptr<kv840::MessageAck> ack);
    void rowStored(int result, qint64 rowId);
};

} // namespace kv840
