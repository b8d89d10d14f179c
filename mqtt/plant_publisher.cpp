/*
 * Keeps a map of named DevicePublications behind one Publisher and routes their messages to it.
 * Pollers call update, addDevice and removeDevice from their own threads, while the publisher's
 * thread calls republishAll after each connection. m_mutex serializes all four methods over
 * m_devices, and each one publishes while holding it, so a republish never interleaves with the
 * messages of a pass.
 */
#include "plant_publisher.h"

namespace kv840::mqtt {

PlantPublisher::PlantPublisher(PlantOptions options, const std::vector<PlantDevice>& devices,
                               Clock& clock)
    : m_options(std::move(options)), m_clock(clock), m_publisher(m_options.broker) {
    for (const PlantDevice& device : devices) {
        m_devices.emplace(device.name, std::make_unique<DevicePublication>(
                                           m_options.broker.topicPrefix, device.name, clock,
                                           device.period, m_options.retainState));
    }
    // Runs on the publisher's thread after "online" is out, and takes m_mutex itself.
    m_publisher.setConnectedHandler([this] { republishAll(); });
}

PlantPublisher::~PlantPublisher() {
    // Ends the publisher's thread before m_devices is destroyed (members are destroyed in reverse
    // order), so the connected handler cannot reach freed publications.
    stop();
}

bool PlantPublisher::start() {
    return m_publisher.start();
}

void PlantPublisher::stop() {
    m_publisher.stop();
}

bool PlantPublisher::update(const std::string& device, const DeviceState& state) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    if (it == m_devices.end()) {
        return false;
    }
    // Sent or not, the pass counts: a broker that is away gets the latest
    // state on its return rather than a backlog.
    for (const Message& message : it->second->update(state)) {
        m_publisher.publish(message);
    }
    return true;
}

void PlantPublisher::addDevice(const PlantDevice& device) {
    const std::lock_guard lock(m_mutex);
    m_devices[device.name] = std::make_unique<DevicePublication>(
        m_options.broker.topicPrefix, device.name, m_clock, device.period, m_options.retainState);
    if (m_options.discovery) {
        for (const Message& message :
             discoveryMessages(m_options.broker.topicPrefix, device.name)) {
            m_publisher.publish(message);
        }
    }
}

void PlantPublisher::removeDevice(const std::string& device) {
    const std::lock_guard lock(m_mutex);
    if (m_devices.erase(device) == 0) {
        return;
    }
    // Retained, so that a subscriber connecting later still sees the removed device offline. A
    // name not in the map publishes nothing.
    m_publisher.publish(
        Message{availabilityTopic(m_options.broker.topicPrefix, device), kOffline, true});
}

void PlantPublisher::republishAll() {
    const std::lock_guard lock(m_mutex);
    for (const auto& [name, publication] : m_devices) {
        if (m_options.discovery) {
            for (const Message& message : discoveryMessages(m_options.broker.topicPrefix, name)) {
                m_publisher.publish(message);
            }
        }
        for (const Message& message : publication->republish()) {
            m_publisher.publish(message);
        }
    }
}

} // namespace kv840::mqtt
