/*
 * Turns the program settings into a PlantPublisher with a single device and feeds it the panel's
 * live samples. startSink builds and starts the plant and only then installs it under m_mutex.
 * consumeSample reads that pointer under the same lock, and stopSink detaches it.
 * panelSettingsUsable is a separate check, run on settings before they are saved.
 */
#include "panel_publisher.h"

#include "sample_state.h"

#include <QSysInfo>
#include <algorithm>
#include <cstdio>

namespace kv840::mqtt {

namespace {

// MQTT does not allow either wildcard in the topic names that messages are published to.
bool hasWildcard(const QString& text) {
    return text.contains(u'+') || text.contains(u'#');
}

// Falls back to "localhost" when Qt reports no host name, so that the default client id never ends
// in a bare dash.
std::string hostNameOfThisMachine() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? std::string("localhost") : name.toStdString();
}

} // namespace

bool panelPlantOptions(const CAppSettings& settings, const std::string& hostName,
                       PlantOptions& options, PlantDevice& device, std::string& error) {
    PublisherOptions& broker = options.broker;
    broker.host = settings.mqtt_host.toStdString();
    broker.port = settings.mqtt_port;
    // An empty setting gives, for example, "kv840-plc01" on a machine named plc01.
    broker.clientId = settings.mqtt_client_id.isEmpty() ? "kv840-" + hostName
                                                        : settings.mqtt_client_id.toStdString();
    broker.user = settings.mqtt_user.toStdString();
    // Cleared first, so that a missing user or a missing password file leaves an empty password
    // instead of one left in the caller's options from earlier.
    broker.password.clear();
    if (!broker.user.empty() && !settings.mqtt_password_file.isEmpty() &&
        !readPasswordFile(settings.mqtt_password_file.toStdString(), broker.password, error)) {
        return false;
    }
    broker.tls = settings.mqtt_bTls != 0;
    broker.caFile = settings.mqtt_ca_file.toStdString();
    broker.topicPrefix = settings.mqtt_prefix.toStdString();
    // Stored values out of range are pulled to the nearest valid level: 3 becomes 2 and -1 becomes
    // 0.
    broker.qos = std::clamp(settings.mqtt_qos, 0, 2);
    options.retainState = true;
    options.discovery = false;
    options.commands = false;
    device.name = settings.mqtt_device.toStdString();
    // A logging period of 0 or less still gives a gap of 1 s between state messages.
    device.period = std::chrono::seconds(std::max(settings.db_dwTime, 1));
    return true;
}

bool panelSettingsUsable(const CAppSettings& settings) {
    if (settings.mqtt_bEnable == 0) {
        return true;
    }
    const QString& prefix = settings.mqtt_prefix;
    const QString& device = settings.mqtt_device;
    return !settings.mqtt_host.trimmed().isEmpty() && settings.mqtt_port >= 1 &&
           settings.mqtt_port <= 65535 && settings.mqtt_qos >= 0 && settings.mqtt_qos <= 2 &&
           !prefix.isEmpty() && !hasWildcard(prefix) && !device.isEmpty() && !hasWildcard(device) &&
           !device.contains(u'/') && device != QLatin1String(kServiceLevel);
}

PanelPublisherSink::PanelPublisherSink(const CAppSettings& settings, Clock& clock)
    : m_settings(settings), m_clock(clock),
      m_log([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}

PanelPublisherSink::~PanelPublisherSink() {
    stopSink();
}

void PanelPublisherSink::setLogHandler(std::function<void(const std::string&)> handler) {
    m_log = std::move(handler);
}

bool PanelPublisherSink::startSink() {
    if (m_settings.mqtt_bEnable != 1) {
        return true;
    }
    PlantOptions options;
    PlantDevice device;
    std::string error;
    if (!panelPlantOptions(m_settings, hostNameOfThisMachine(), options, device, error)) {
        m_log("MQTT publishing stays off: " + error);
        return true;
    }
    // Built and started outside the lock. consumeSample only sees the plant once it is installed
    // below, so samples that arrive during start-up are skipped.
    auto plant =
        std::make_unique<PlantPublisher>(options, std::vector<PlantDevice>{device}, m_clock);
    plant->publisher().setLogHandler(m_log);
    if (!plant->start()) {
        m_log("MQTT publishing stays off: " + plant->publisher().lastError());
        return true;
    }
    const std::lock_guard lock(m_mutex);
    m_plant = std::move(plant);
    m_device = device.name;
    m_address = static_cast<uint32_t>(m_settings.modbus_adr);
    return true;
}

void PanelPublisherSink::consumeSample(const LiveSample& sample) {
    const std::lock_guard lock(m_mutex);
    // Drops samples from any other Modbus address, and drops samples taken before the table has
    // been read through unless they report the link lost.
    if (!m_plant || sample.deviceAddress != m_address || !isPublishable(sample)) {
        return;
    }
    m_plant->update(m_device, deviceStateOf(sample));
}

void PanelPublisherSink::stopSink() {
    // The plant is taken out under the lock but stopped outside it. stop() can wait about two
    // seconds for the broker, and holding m_mutex that long would block pollers in consumeSample.
    std::unique_ptr<PlantPublisher> plant;
    {
        const std::lock_guard lock(m_mutex);
        plant = std::move(m_plant);
    }
    if (plant) {
        plant->stop();
    }
}

bool PanelPublisherSink::publishing() const {
    const std::lock_guard lock(m_mutex);
    return m_plant != nullptr;
}

} // namespace kv840::mqtt
