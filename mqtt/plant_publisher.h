// The MQTT side of a plant: one broker connection and the publications of its
// devices. Passes come in from the pollers' threads; after every connection
// to the broker the discovery messages (when on) and every device's current
// state go out again, so that a restarted broker lacks nothing.
#pragma once

#include "mqtt_publisher.h"
#include "publish_schedule.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv840::mqtt {

struct PlantDevice {
    std::string name;                 // its topic level
    std::chrono::milliseconds period; // the longest gap between two state messages
};

struct PlantOptions {
    PublisherOptions broker;
    bool retainState = true;
    bool discovery = false; // Home Assistant config messages on every connection
};

class PlantPublisher {
public:
    // `clock` drives the send schedules and outlives this object.
    PlantPublisher(PlantOptions options, const std::vector<PlantDevice>& devices, Clock& clock);
    ~PlantPublisher();

    // See Publisher::start() and stop().
    bool start();
    void stop();

    // One pass of `device`, from any thread: what it calls for goes out now
    // when the broker is connected (see DevicePublication::update). False for
    // a name that is not one of the devices.
    bool update(const std::string& device, const DeviceState& state);

    // A device joins the plant (any thread): its discovery messages go out
    // now when on and connected, its state with its first pass. A device of
    // that name already there is replaced, its schedule starting afresh.
    void addDevice(const PlantDevice& device);
    // A device leaves the plant (any thread): "offline" on its availability
    // (retained, so that subscribers do not wait for it), then nothing more.
    void removeDevice(const std::string& device);

    Publisher& publisher() { return m_publisher; }

private:
    void republishAll();

    PlantOptions m_options;
    Clock& m_clock;
    Publisher m_publisher;
    std::mutex m_mutex; // over m_devices: the pollers and the publisher's thread
    std::map<std::string, std::unique_ptr<DevicePublication>> m_devices;
};

} // namespace kv840::mqtt
