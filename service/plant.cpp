/*
 * Keeps the plant's running parts in line with a ServiceConfig: one LinkPoller per link, one
 * DeviceLogger per device and at most one MQTT PlantPublisher, and passes the pollers' samples to
 * them. apply holds m_structureMutex and changes only what differs from the previous
 * configuration, in a fixed order: the broker, then links that went or changed, then devices that
 * went or changed, then new links, then new or changed devices. m_structureMutex guards the
 * configuration and pollers, m_outputsMutex the loggers that poller threads read, and
 * m_publisherMutex the publisher pointer. Loggers and publishers are stopped only after their lock
 * is released.
 */
#include "plant.h"

#include "mqtt_options.h"
#include "sample_state.h"

#include <algorithm>

namespace kv840::service {

namespace {

// Any difference in the connection, retain or discovery settings calls for a new publisher; the
// device list is compared separately.
bool sameBroker(const mqtt::PlantOptions& a, const mqtt::PlantOptions& b) {
    const mqtt::PublisherOptions& x = a.broker;
    const mqtt::PublisherOptions& y = b.broker;
    return x.host == y.host && x.port == y.port && x.clientId == y.clientId && x.user == y.user &&
           x.password == y.password && x.tls == y.tls && x.caFile == y.caFile &&
           x.keepaliveSeconds == y.keepaliveSeconds && x.topicPrefix == y.topicPrefix &&
           x.qos == y.qos && a.retainState == b.retainState && a.discovery == b.discovery;
}

// The pointer is into `config`, valid only while that configuration lives unchanged.
const DeviceConfig* findDevice(const ServiceConfig& config, const std::string& name) {
    const auto it = std::find_if(config.devices.begin(), config.devices.end(),
                                 [&](const DeviceConfig& d) { return d.name == name; });
    return it == config.devices.end() ? nullptr : &*it;
}

} // namespace

Plant::Plant(const TextSource& texts, Report report, std::string hostName)
    : m_texts(texts), m_report(std::move(report)), m_hostName(std::move(hostName)) {}

Plant::~Plant() {
    stop();
}

bool Plant::apply(const ServiceConfig& config, std::string& error) {
    const std::lock_guard structure(m_structureMutex);
    // The broker first: the one step that can fail, and it must fail before
    // anything else has changed.
    if (!applyMqtt(config, error)) {
        return false;
    }
    const ServiceConfig old = m_config;
    // applyMqtt ran before this assignment because it takes m_config as the previous
    // configuration.
    m_config = config;

    // Links that went or changed stop, with every device on them.
    for (auto it = m_pollers.begin(); it != m_pollers.end();) {
        const LinkConfig* now = config.findLink(it->first);
        if (now != nullptr && now->sameLink(it->second->config())) {
            ++it;
            continue;
        }
        // The poller's thread ends before its devices' loggers are stopped, so no sample from it
        // reaches them afterwards.
        it->second->stop();
        // The devices are looked up in the old configuration, since they are the ones this poller
        // served.
        for (const DeviceConfig& device : old.devices) {
            if (device.link == it->first) {
                stopDevice(device.name);
            }
        }
        m_report("link " + it->first + (now == nullptr ? ": removed" : ": settings changed"));
        it = m_pollers.erase(it);
    }
    // Devices that went or changed on the links that stay.
    for (const DeviceConfig& device : old.devices) {
        const auto poller = m_pollers.find(device.link);
        const DeviceConfig* now = findDevice(config, device.name);
        // Devices whose link poller was erased above already had their loggers stopped there.
        if (poller == m_pollers.end() || (now != nullptr && now->sameDevice(device))) {
            continue; // gone with its link, or unchanged
        }
        poller->second->removeDevice(device.name);
        stopDevice(device.name);
    }
    // New links, and the devices that are new or changed.
    for (const LinkConfig& link : config.links) {
        // A link still in m_pollers is unchanged; a changed one was erased above and starts anew
        // here.
        if (m_pollers.count(link.name) != 0) {
            continue;
        }
        PollerObserver& observer = *this;
        auto poller = std::make_unique<LinkPoller>(link, m_texts, observer);
        // A poller that cannot start is not kept, so its devices are skipped below; the next apply
        // tries the link again.
        if (!poller->start()) {
            m_report("link " + link.name + ": lum_io has no link context for it; not polled");
            continue;
        }
        m_pollers.emplace(link.name, std::move(poller));
    }
    for (const DeviceConfig& device : config.devices) {
        const DeviceConfig* before = findDevice(old, device.name);
        const auto poller = m_pollers.find(device.link);
        if (poller == m_pollers.end()) {
            continue;
        }
        // Example: a device unchanged on an unchanged link keeps running, while one on a restarted
        // link has lost its logger above and is started again.
        const bool running =
            before != nullptr && before->sameDevice(device) && m_loggers.count(device.name) != 0;
        if (running) {
            continue;
        }
        // The logger is in place before the poller can hand the device a sample.
        startDevice(device);
        poller->second->addDevice(device);
    }
    return true;
}

bool Plant::applyMqtt(const ServiceConfig& config, std::string& error) {
    if (!config.mqtt.enabled) {
        // The publisher is taken out under its lock and stopped outside it, so deviceSample never
        // waits on a stop.
        std::shared_ptr<mqtt::PlantPublisher> gone;
        {
            const std::lock_guard lock(m_publisherMutex);
            gone.swap(m_publisher);
        }
        if (gone) {
            gone->stop();
        }
        m_mqttOptions.reset();
        return true;
    }
    mqtt::PlantOptions options;
    std::vector<mqtt::PlantDevice> devices;
    if (!mqttPlantOptions(config, m_hostName, options, devices, error)) {
        return false;
    }
    std::shared_ptr<mqtt::PlantPublisher> current = publisher();
    if (current && m_mqttOptions && sameBroker(*m_mqttOptions, options)) {
        // The same broker: only the devices that went, came or changed.
        for (const DeviceConfig& device : m_config.devices) {
            const DeviceConfig* now = findDevice(config, device.name);
            // A device whose period changed is removed here and added back with its new period in
            // the loop below, e.g. a period going from 60 s to 30 s.
            if (now == nullptr || now->periodSeconds != device.periodSeconds) {
                current->removeDevice(device.name);
            }
        }
        for (const mqtt::PlantDevice& device : devices) {
            const DeviceConfig* before = findDevice(m_config, device.name);
            if (before == nullptr || std::chrono::seconds(before->periodSeconds) != device.period) {
                current->addDevice(device);
            }
        }
        return true;
    }
    // A different broker, or none yet: the fresh publisher must start before the old one is
    // touched, so a failing start leaves the running publisher and m_mqttOptions as they were.
    auto fresh = std::make_shared<mqtt::PlantPublisher>(options, devices, SystemClock::instance());
    fresh->publisher().setLogHandler(
        [this](const std::string& text) { m_report("MQTT: " + text); });
    if (!fresh->start()) {
        error = "MQTT: " + fresh->publisher().lastError();
        return false;
    }
    {
        const std::lock_guard lock(m_publisherMutex);
        current.swap(m_publisher);
        m_publisher = fresh;
    }
    if (current) {
        current->stop();
    }
    m_mqttOptions = options;
    return true;
}

void Plant::startDevice(const DeviceConfig& device) {
    // A logger that fails to start is still stored, so apply counts the device as running and does
    // not retry it until its configuration changes.
    auto logger = std::make_shared<DeviceLogger>(device, m_texts, m_report);
    if (!logger->start()) {
        m_report("device " + device.name + ": the logger cannot start; nothing is logged");
    }
    const std::lock_guard lock(m_outputsMutex);
    m_loggers[device.name] = std::move(logger);
}

// An unknown name is ignored, so stopping a device twice does nothing.
void Plant::stopDevice(const std::string& name) {
    std::shared_ptr<DeviceLogger> logger;
    {
        const std::lock_guard lock(m_outputsMutex);
        const auto it = m_loggers.find(name);
        if (it == m_loggers.end()) {
            return;
        }
        logger = std::move(it->second);
        m_loggers.erase(it);
    }
    logger->stop();
}

void Plant::stop() {
    const std::lock_guard structure(m_structureMutex);
    // Pollers go first, so no poller thread calls into a logger or publisher being stopped.
    for (auto& [name, poller] : m_pollers) {
        poller->stop();
    }
    m_pollers.clear();
    std::map<std::string, std::shared_ptr<DeviceLogger>> loggers;
    {
        const std::lock_guard lock(m_outputsMutex);
        loggers.swap(m_loggers);
    }
    for (auto& [name, logger] : loggers) {
        logger->stop();
    }
    std::shared_ptr<mqtt::PlantPublisher> gone;
    {
        const std::lock_guard lock(m_publisherMutex);
        gone.swap(m_publisher);
    }
    if (gone) {
        gone->stop();
    }
    // With an empty configuration, the next apply starts every link and device anew.
    m_config = ServiceConfig{};
    m_mqttOptions.reset();
}

bool Plant::queueWrite(const std::string& device, uint16_t reg, int value,
                       LinkPoller::WriteDone done) {
    const std::lock_guard structure(m_structureMutex);
    const DeviceConfig* config = findDevice(m_config, device);
    // False when the device is unknown or its link has no poller; done is not called then.
    if (config == nullptr) {
        return false;
    }
    const auto poller = m_pollers.find(config->link);
    return poller != m_pollers.end() &&
           poller->second->queueWrite(device, reg, value, std::move(done));
}

std::optional<DeviceCounters> Plant::counters(const std::string& device) const {
    const std::lock_guard structure(m_structureMutex);
    const DeviceConfig* config = findDevice(m_config, device);
    if (config == nullptr) {
        return std::nullopt;
    }
    const auto poller = m_pollers.find(config->link);
    if (poller == m_pollers.end()) {
        return std::nullopt;
    }
    return poller->second->counters(device);
}

std::shared_ptr<mqtt::PlantPublisher> Plant::publisher() const {
    const std::lock_guard lock(m_publisherMutex);
    return m_publisher;
}

// Runs on a poller's thread. The shared_ptr copy keeps the logger alive even if stopDevice removes
// it meanwhile.
void Plant::deviceSample(const std::string& device, const LiveSample& sample) {
    std::shared_ptr<DeviceLogger> logger;
    {
        const std::lock_guard lock(m_outputsMutex);
        const auto it = m_loggers.find(device);
        if (it != m_loggers.end()) {
            logger = it->second;
        }
    }
    // The log first: it is the record, and nothing on the broker's side may delay it.
    if (logger) {
        logger->consume(sample);
    }
    // Samples that isPublishable rejects are logged but not sent to the broker.
    if (!mqtt::isPublishable(sample)) {
        return;
    }
    if (const auto current = publisher()) {
        current->update(device, mqtt::deviceStateOf(sample));
    }
}

void Plant::deviceUnidentified(const std::string& device) {
    if (const auto current = publisher()) {
        // Nothing is logged for an unidentified device; the broker is only told its link is down,
        // stamped with the current time.
        mqtt::DeviceState state;
        state.linkUp = false;
        state.time = std::chrono::system_clock::now();
        current->update(device, state);
    }
}

void Plant::pollerReport(const std::string& text) {
    m_report(text);
}

} // namespace kv840::service
