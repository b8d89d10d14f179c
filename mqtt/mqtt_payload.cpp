/*
 * Builds the plant's topics and JSON payloads as plain strings. jsonString escapes each text
 * value, isoTimeUtc stamps messages, and small appenders add keyed numbers and per-channel arrays.
 * stateJson renders one DeviceState. eventJson turns the difference between two event masks into
 * one message per changed bit. discoveryMessages produces retained Home Assistant config messages
 * whose templates read fields of the state JSON and whose command topics come from load_command.
 * Every per-device topic has the prefix/device/leaf shape made by joinTopic.
 */
#include "mqtt_payload.h"

#include "event_list.h"
#include "load_command.h"

#include <cstdio>
#include <ctime>

namespace kv840::mqtt {

namespace {

// Appends ,"key":[...] with one element per channel; when present is false every element is null,
// so the array keeps its length. The leading comma means the caller must already have written a
// first key.
void appendArray(std::string& out, const char* key,
                 const std::array<int32_t, device::kChannelCount>& values, bool present) {
    out += ",\"";
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += present ? std::to_string(values[i]) : std::string("null");
    }
    out += ']';
}

// Same leading-comma rule for a single number; an absent value is written as null rather than left
// out.
void appendNumber(std::string& out, const char* key, int64_t value, bool present) {
    out += ",\"";
    out += key;
    out += "\":";
    out += present ? std::to_string(value) : std::string("null");
}

struct EventMeaning {
    const char* name;
    int channel; // 0: the device as a whole or no meaning
};

// Tests the bit against each channel's short-circuit, breakage and setpoint bits, then the
// no-communication bit, and the first match wins. A bit matching none is "unknown" with channel 0,
// so eventJson omits its channel key.
EventMeaning meaningOf(uint32_t bit) {
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        if (bit == event::shortCircuit(channel)) {
            return {"short_circuit", channel};
        }
        if (bit == event::breakage(channel)) {
            return {"breakage", channel};
        }
        if (bit == event::setpointExceeded(channel)) {
            return {"setpoint_exceeded", channel};
        }
    }
    if (bit == event::kNoCommunication) {
        return {"no_communication", 0};
    }
    return {"unknown", 0};
}

std::string joinTopic(const std::string& prefix, const std::string& device, const char* leaf) {
    return prefix + "/" + device + "/" + leaf;
}

} // namespace

std::string serviceAvailabilityTopic(const std::string& prefix) {
    // The service level takes the device's place in the topic, so a device named "service" would
    // share these topics.
    return joinTopic(prefix, kServiceLevel, "availability");
}
std::string stateTopic(const std::string& prefix, const std::string& device) {
    return joinTopic(prefix, device, "state");
}
std::string availabilityTopic(const std::string& prefix, const std::string& device) {
    return joinTopic(prefix, device, "availability");
}
std::string eventTopic(const std::string& prefix, const std::string& device) {
    return joinTopic(prefix, device, "event");
}

std::string isoTimeUtc(std::chrono::system_clock::time_point time) {
    // to_time_t drops fractions of a second. gmtime_r, the reentrant POSIX form, gives UTC
    // whatever the local zone.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // The buffer holds the 20-character stamp with room for years wider than four digits.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // char may be signed; the cast keeps bytes 0x80 and above out of this branch.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c; // UTF-8 passes through as it is
            }
        }
    }
    out += '"';
    return out;
}

std::string stateJson(const DeviceState& state) {
    // With the link down, every reading from temperatures to error is null, while device_id,
    // firmware and events are written regardless.
    const bool up = state.linkUp;
    std::string out = "{\"time\":" + jsonString(isoTimeUtc(state.time));
    out += ",\"link\":";
    out += jsonString(up ? kOnline : kOffline);
    appendNumber(out, "device_id", state.deviceId, true);
    appendNumber(out, "firmware", state.firmware, true);
    out += ",\"temperatures\":[";
    for (std::size_t i = 0; i < state.temperatures.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const auto& value = state.temperatures[i];
        // A temperature is also null while the link is up if its optional holds no reading.
        out += up && value ? std::to_string(*value) : std::string("null");
    }
    out += ']';
    appendArray(out, "setpoints", state.setpoints, up);
    appendArray(out, "channel_use", state.channelUse, up);
    appendArray(out, "loads", state.loads, up);
    appendNumber(out, "status", state.relays, up);
    appendNumber(out, "error", state.faults, up);
    appendNumber(out, "events", state.eventMask, true);
    out += '}';
    return out;
}

std::vector<std::string> eventJson(uint32_t before, uint32_t after,
                                   std::chrono::system_clock::time_point time) {
    std::vector<std::string> messages;
    // XOR keeps only the bits that changed. Example: before 0b0100 and after 0b0110 give bit 1
    // alone, reported as active because after has it set.
    const uint32_t changed = before ^ after;
    // One timestamp is shared by all messages of this change.
    const std::string stamp = jsonString(isoTimeUtc(time));
    // The ascending index gives the lowest-bit-first order.
    for (int index = 0; index < 32; ++index) {
        const uint32_t bit = 1u << index;
        if ((changed & bit) == 0) {
            continue;
        }
        const EventMeaning meaning = meaningOf(bit);
        std::string out = "{\"time\":" + stamp + ",\"event\":" + jsonString(meaning.name);
        if (meaning.channel != 0) {
            out += ",\"channel\":" + std::to_string(meaning.channel);
        }
        out += ",\"bit\":" + std::to_string(index);
        out += (after & bit) != 0 ? ",\"active\":true}" : ",\"active\":false}";
        messages.push_back(std::move(out));
    }
    return messages;
}

std::string discoveryUniqueId(const std::string& prefix, const std::string& device,
                              const std::string& entity) {
    // Example: prefix "hall/a", device "oven", entity "temperature_1" gives
    // kv840_hall_a_oven_temperature_1, since every character outside letters, digits and '_'
    // becomes '_'.
    std::string id = "kv840_" + prefix + "_" + device + "_" + entity;
    for (char& c : id) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    return id;
}

std::vector<Message> discoveryMessages(const std::string& prefix, const std::string& device,
                                       bool commands) {
    struct Entity {
        const char* key;   // the state's array
        const char* label; // the entity's name in the dashboard
    };
    // Each key is both the state array the template reads and, minus its last letter, the id stem:
    // "temperatures" gives "temperature_1".
    static constexpr Entity kEntities[] = {{"temperatures", "Temperature"},
                                           {"setpoints", "Setpoint"}};
    const std::string deviceId = discoveryUniqueId(prefix, device, "device");
    const std::string deviceBlock = ",\"device\":{\"identifiers\":[" + jsonString(deviceId) +
                                    "],\"name\":" + jsonString(device) + ",\"model\":\"KV-840\"}";
    // With availability_mode "all", an entity counts as available only while both the service
    // topic and the device's own topic say online.
    const std::string availability =
        ",\"availability_mode\":\"all\",\"availability\":[{\"topic\":" +
        jsonString(serviceAvailabilityTopic(prefix)) +
        "},{\"topic\":" + jsonString(availabilityTopic(prefix, device)) + "}]";

    std::vector<Message> messages;
    for (const Entity& entity : kEntities) {
        for (int channel = 1; channel <= device::kChannelCount; ++channel) {
            const std::string singular =
                std::string(entity.key).substr(0, std::string(entity.key).size() - 1);
            const std::string uid =
                discoveryUniqueId(prefix, device, singular + "_" + std::to_string(channel));
            // The template indexes the zero-based array with channel - 1, so channel 1 reads
            // value_json.temperatures[0]. Setpoints also get the temperature unit and device
            // class.
            std::string payload =
                "{\"name\":" +
                jsonString(std::string(entity.label) + " " + std::to_string(channel)) +
                ",\"unique_id\":" + jsonString(uid) +
                ",\"state_topic\":" + jsonString(stateTopic(prefix, device)) +
                ",\"value_template\":" +
                jsonString("{{ value_json." + std::string(entity.key) + "[" +
                           std::to_string(channel - 1) + "] }}") +
                ",\"unit_of_measurement\":\"\u00b0C\""
                ",\"device_class\":\"temperature\""
                ",\"state_class\":\"measurement\"" +
                availability + deviceBlock + "}";
            // Retained, so the config is still on the broker for a subscriber that arrives after
            // it was published.
            messages.push_back(
                {"homeassistant/sensor/" + uid + "/config", std::move(payload), true});
        }
    }
    if (!commands) {
        return messages;
    }
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        const std::string index = std::to_string(channel - 1);
        const std::string number = std::to_string(channel);
        // Both command entities share the command topic, state topic, availability and device
        // block. common also closes the object, so it must come last in each payload.
        const std::string common =
            ",\"command_topic\":" + jsonString(loadCommandTopic(prefix, device, channel)) +
            ",\"state_topic\":" + jsonString(stateTopic(prefix, device)) + availability +
            deviceBlock + "}";
        const std::string switchId = discoveryUniqueId(prefix, device, "load_" + number);
        // The switch sends "on" or "off", both of which parseLoadCommand accepts, and shows on
        // whenever the channel's loads value is non-zero.
        messages.push_back(
            {"homeassistant/switch/" + switchId + "/config",
             "{\"name\":" + jsonString("Load " + number) +
                 ",\"unique_id\":" + jsonString(switchId) +
                 ",\"payload_on\":\"on\",\"payload_off\":\"off\""
                 ",\"state_on\":\"on\",\"state_off\":\"off\""
                 ",\"value_template\":" +
                 jsonString("{{ 'on' if value_json.loads[" + index + "] else 'off' }}") + common,
             true});
        const std::string powerId = discoveryUniqueId(prefix, device, "load_power_" + number);
        // Offers 0..kLoadPowerMax in steps of 1. That bound exists only in the dashboard, since
        // parseLoadCommand accepts any whole number.
        messages.push_back({"homeassistant/number/" + powerId + "/config",
                            "{\"name\":" + jsonString("Load power " + number) +
                                ",\"unique_id\":" + jsonString(powerId) +
                                ",\"min\":0,\"max\":" + std::to_string(device::kLoadPowerMax) +
                                ",\"step\":1,\"unit_of_measurement\":\"%\""
                                ",\"value_template\":" +
                                jsonString("{{ value_json.loads[" + index + "] }}") + common,
                            true});
    }
    return messages;
}

} // namespace kv840::mqtt
