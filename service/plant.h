// The running plant: a LinkPoller per link, a DeviceLogger per device and,
// with an [mqtt] section, one PlantPublisher, wired together. Every sample of
// a device goes to its log and, as a DeviceState, to the broker; the log
// never waits for the broker (a broker that is away costs no row).
//
// apply() starts a configuration and later brings the running plant to a new
// one (SIGHUP): a link whose settings changed restarts with its devices, a
// device added, removed or changed starts or stops alone, and everything else
// goes on untouched.
#pragma once

#include "device_logger.h"
#include "link_poller.h"
#include "plant_publisher.h"
#include "service_config.h"
#include "text_source.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kv840::service {

class Plant final : private PollerObserver {
public:
    using Report = std::function<void(const std::string& text)>;

    // `texts` outlives the plant. `report` takes one line for the operator,
    // from any thread (one at a time); `hostName` makes the default MQTT
    // client id.
    Plant(const TextSource& texts, Report report, std::string hostName);
    ~Plant() override; // stop()
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;

    // Brings the plant to `config` (a checked one). False, with `error`, when
    // the MQTT options cannot be made (an unreadable password file): nothing
    // is changed then.
    bool apply(const ServiceConfig& config, std::string& error);
    // Stops every poller (cutting their requests), then every logger (each
    // finishing the row it writes), then the publisher.
    void stop();

    // A write to a device's register, run by its link's poller between
    // passes (see LinkPoller::queueWrite). False for an unknown device. Any
    // thread; waits while apply() or stop() runs. `done` must not call back
    // into the plant: a stop calls it on the stopping thread.
    bool queueWrite(const std::string& device, uint16_t reg, int value, LinkPoller::WriteDone done);
    std::optional<DeviceCounters> counters(const std::string& device) const;

private:
    struct Outputs; // a device's log, looked up by its poller's thread

    void deviceSample(const std::string& device, const LiveSample& sample) override;
    void deviceUnidentified(const std::string& device) override;
    void pollerReport(const std::string& text) override;

    bool applyMqtt(const ServiceConfig& config, std::string& error);
    void startDevice(const DeviceConfig& device);
    void stopDevice(const std::string& name);
    std::shared_ptr<mqtt::PlantPublisher> publisher() const;

    const TextSource& m_texts;
    Report m_report;
    std::string m_hostName;

    // Held by apply() and stop() throughout, and by the readers of the two
    // members below on other threads.
    mutable std::mutex m_structureMutex;
    ServiceConfig m_config;                                       // what runs now
    std::map<std::string, std::unique_ptr<LinkPoller>> m_pollers; // by link name

    // The pollers' threads look a device's log up here, so that one can go
    // while they run.
    mutable std::mutex m_outputsMutex;
    std::map<std::string, std::shared_ptr<DeviceLogger>> m_loggers; // under m_outputsMutex

    mutable std::mutex m_publisherMutex;
    std::shared_ptr<mqtt::PlantPublisher> m_publisher; // under m_publisherMutex
    std::optional<mqtt::PlantOptions> m_mqttOptions;   // under m_structureMutex
};

} // namespace kv840::service
