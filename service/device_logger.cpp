/*
 * Runs the database logger headless for one device: a private settings block carries the device's
 * period, file and address, start and stop drive the logger's thread, and the two observer
 * callbacks turn the logger's state changes and messages into single report lines.
 */
#include "device_logger.h"

namespace kv840::service {

DeviceLogger::DeviceLogger(const DeviceConfig& device, const TextSource& texts, Report report)
    : m_device(device), m_report(std::move(report)), m_logger(m_settings, m_live, texts, *this) {
    m_settings.setDefaults();
    m_settings.db_bEnable = 1;
    m_settings.db_dwTime = device.periodSeconds;
    m_settings.db_new_path = QString::fromStdString(device.logFile);
    m_settings.modbus_adr = device.address;
    m_logger.setWaitStep(kLoggerWaitStepMs);
}

DeviceLogger::~DeviceLogger() {
    stop();
}

bool DeviceLogger::start() {
    return m_logger.startSink();
}

void DeviceLogger::stop() {
    m_logger.stopSink();
}

void DeviceLogger::loggerStateChanged(const LoggerNotice& notice) {
    // The database's own message says what went wrong; this says what follows.
    if (notice.state == LoggerState::Error && !m_failing) {
        m_failing = true;
        m_report("device " + m_device.name + ": rows cannot be stored in " + m_device.logFile +
                 "; the row of every period is tried again");
    } else if (notice.state == LoggerState::Active) {
        m_failing = false;
    }
}

void DeviceLogger::loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) {
    // Nobody clicks a service's messages away.
    ack->acknowledge();
    QString text = message.text;
    // Line breaks are flattened so that each message stays one report line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QChar('\n'), QChar(' '));
    m_report("device " + m_device.name + ": " + text.toStdString());
}

} // namespace kv840::service
