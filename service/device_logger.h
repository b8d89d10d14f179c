// The log of one device of the plant: the panel's database logger, headless,
// writing the device's samples into the device's own file (the panel's table
// and columns, so that its viewer opens the file; a row each logging period,
// committed whole or not at all; EVENT_START on the first row of a run).
// What goes wrong is reported as a line of text, for standard error.
#pragma once

#include "db_logger.h"
#include "service_config.h"
#include "text_source.h"

#include <functional>
#include <string>

namespace kv840::service {

class DeviceLogger final : private DBLoggerObserver {
public:
    using Report = std::function<void(const std::string& text)>;

    // A plant has a logger per device: each wakes ten times a second at most
    // while it waits, and sees a stop within that.
    static constexpr uint32_t kLoggerWaitStepMs = 100;

    // `texts` outlives the logger; `report` is called on the logger's thread.
    DeviceLogger(const DeviceConfig& device, const TextSource& texts, Report report);
    ~DeviceLogger() override;
    DeviceLogger(const DeviceLogger&) = delete;
    DeviceLogger& operator=(const DeviceLogger&) = delete;

    // Starts the logger's thread: its first row waits for the device's first
    // complete pass (or for its link to be judged lost).
    bool start();
    // Ends it; a row being written is finished first.
    void stop();
    // Any thread: the latest sample, which the next row takes.
    void consume(const LiveSample& sample) { m_logger.consumeSample(sample); }

    const DeviceConfig& config() const { return m_device; }

private:
    void loggerStateChanged(const LoggerNotice& notice) override;
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck> ack) override;

    DeviceConfig m_device;
    Report m_report;
    CAppSettings m_settings; // the logger's period, file and device address
    LiveState m_live;        // unused: a sink's rows come from its samples
    bool m_failing = false;  // the logger's thread only
    DBLoggerThread m_logger; // last: it runs on the members above
};

} // namespace kv840::service
