// The MQTT side of a plant: one broker connection and the publications of its
// devices. Passes come in from the pollers' threads; after every connection
// to the broker the discovery messages (when on) and every device's current
// state go out again, so that a restarted broker lacks nothing.
//
// With commands on, it also takes the devices' load commands (load_command.h)
// and hands those of the right form to an executor; every command gets its
// result message and a line in the log, whether it was written or refused.
#pragma once

#include "load_command.h"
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
    // Load commands taken from the broker (see setLoadCommandExecutor). Off:
    // no subscription at all, so nothing a client sends reaches a device.
    bool commands = false;
};

class PlantPublisher {
public:
    // `clock` drives the send schedules and outlives this object.
    PlantPublisher(PlantOptions options, const std::vector<PlantDevice>& devices, Clock& clock);
    ~PlantPublisher();

    // Carries out the commands when PlantOptions::commands is on; without one
    // no subscription is made. `executor` outlives this object; a result that
    // comes in after this object has gone is dropped. Set before start().
    void setLoadCommandExecutor(LoadCommandExecutor& executor) { m_executor = &executor; }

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
    void onCommand(const std::string& topic, const std::string& payload);
    // Where the results go: shared with the executor's pending callbacks, and
    // emptied when this object goes, so that a write the device finishes
    // later (after a reload replaced this publisher) answers into nothing.
    struct Answers {
        std::mutex mutex;
        Publisher* publisher = nullptr; // under mutex
    };
    static void answer(Answers& answers, const std::string& topic,
                       const LoadCommandRequest& request, const LoadCommandResult& result);

    PlantOptions m_options;
    Clock& m_clock;
    Publisher m_publisher;
    LoadCommandExecutor* m_executor = nullptr;
    std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
    std::mutex m_mutex; // over m_devices: the pollers and the publisher's thread
    std::map<std::string, std::unique_ptr<DevicePublication>> m_devices;
};

} // namespace kv840::mqtt
