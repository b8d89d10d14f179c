// The MQTT messages of the plant: topics and payloads, built without a broker.
//
// Topics under a site's prefix P:
//   P/service/availability   "online" / "offline" (the broker's last will), retained
//   P/DEVICE/state           JSON of a DeviceState, retained
//   P/DEVICE/availability    "online" / "offline" with the device's link, retained
//   P/DEVICE/event           JSON, one message per event bit raised or cleared
// and, when discovery is on, Home Assistant's homeassistant/sensor/UID/config.
#pragma once

#include "device_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv840::mqtt {

// One message to publish. qos is the publisher's unless set here.
struct Message {
    std::string topic;
    std::string payload;
    bool retain = false;
};

inline constexpr char kOnline[] = "online";
inline constexpr char kOffline[] = "offline";

// A device name that would collide with the service's own topics.
inline constexpr char kServiceLevel[] = "service";

std::string serviceAvailabilityTopic(const std::string& prefix);
std::string stateTopic(const std::string& prefix, const std::string& device);
std::string availabilityTopic(const std::string& prefix, const std::string& device);
std::string eventTopic(const std::string& prefix, const std::string& device);

// "2026-12-17T02:16:31Z": UTC, to the second.
std::string isoTimeUtc(std::chrono::system_clock::time_point time);

// The state message's JSON, keys in this order:
//   {"time":"...Z","link":"online"|"offline","device_id":2,"firmware":52,
//    "temperatures":[21,null,-18,0],"setpoints":[..4],"channel_use":[..4],
//    "loads":[..4],"status":5,"error":64,"events":8}
// While the link is lost the device's values (temperatures to error) are null;
// identity and events stay.
std::string stateJson(const DeviceState& state);

// The event bits of `before` and `after` that differ, lowest first, as event
// messages: {"time":"...Z","event":"breakage","channel":2,"bit":5,"active":true}.
// Events: short_circuit, breakage, setpoint_exceeded (each with its channel),
// no_communication, and "unknown" for a bit without a meaning (no channel).
std::vector<std::string> eventJson(uint32_t before, uint32_t after,
                                   std::chrono::system_clock::time_point time);

// A string as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

// Home Assistant discovery: one retained config message per temperature and
// per setpoint of the device, each reading its value from the state topic and
// available only while both the service and the device are. The ids include
// the prefix, so that the devices of several sites on one broker stay apart.
// With `commands`, also a switch (on/off) and a number (power 0..100 %) per
// channel's load that send to the load command topics (load_command.h); which
// of the two fits a channel depends on its control mode, which only the
// device knows, so both are offered.
std::vector<Message> discoveryMessages(const std::string& prefix, const std::string& device,
                                       bool commands = false);

// The unique id of a device's entity: letters, digits and '_' only, from the
// prefix, the device and the entity ("kv840_hall_oven_temperature_1").
std::string discoveryUniqueId(const std::string& prefix, const std::string& device,
                              const std::string& entity);

} // namespace kv840::mqtt
