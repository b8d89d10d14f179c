// The MQTT payloads: every value where a subscriber looks for it, null where
// the device gave none, and JSON that a real parser accepts.
#include "event_list.h"
#include "mqtt_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <set>

namespace kv840::mqtt {
namespace {

using namespace std::chrono;

// Like the parser in the load command tests, but it also requires a top-level object, since every
// payload here is one.
QJsonObject parse(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// 2026-12-17 02:16:31 UTC and a bit.
const system_clock::time_point kTime = system_clock::time_point(seconds(1797473791)) + 250ms;

// Every field gets a value different from its neighbours so that a swapped field shows up. Sensors
// 2 and 4 carry the device's marker readings, which must become null.
DeviceState distinctState() {
    DeviceState state;
    state.linkUp = true;
    state.temperatures = {temperatureOf(21), temperatureOf(device::kSensorMarkerHigh),
                          temperatureOf(-18), temperatureOf(device::kSensorMarkerLow)};
    state.setpoints = {150, 45, -18, 0};
    state.channelUse = {2, 1, 1, 0};
    state.loads = {73, 1, 0, 0};
    // Relay bits 1 and 2 set (value 6), published as "status".
    state.relays = 0b0110;
    // The fault bit for channel 2 breakage, published as "error".
    state.faults = 1 << device::breakageBit(2);
    state.eventMask = event::breakage(2) | event::setpointExceeded(1);
    state.deviceId = 2;
    state.firmware = 53;
    state.time = kTime;
    return state;
}

TEST(MqttPayload, Topics) {
    EXPECT_EQ(serviceAvailabilityTopic("kv840/hall"), "kv840/hall/service/availability");
    EXPECT_EQ(stateTopic("kv840/hall", "oven"), "kv840/hall/oven/state");
    EXPECT_EQ(availabilityTopic("p", "oven"), "p/oven/availability");
    EXPECT_EQ(eventTopic("p", "oven"), "p/oven/event");
}

// Sub-seconds are dropped: kTime carries 250 ms but the string ends at whole seconds. The epoch
// and a leap day check the calendar arithmetic.
TEST(MqttPayload, IsoTimeIsUtcToTheSecond) {
    EXPECT_EQ(isoTimeUtc(kTime), "2026-12-17T02:16:31Z");
    EXPECT_EQ(isoTimeUtc(system_clock::time_point{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(isoTimeUtc(system_clock::time_point(seconds(951782400))), "2000-02-29T00:00:00Z");
}

TEST(MqttPayload, StateCarriesEveryValueAndNullForSensorsWithoutReading) {
    const std::string json = stateJson(distinctState());
    const QJsonObject state = parse(json);
    EXPECT_EQ(state["time"].toString(), "2026-12-17T02:16:31Z");
    EXPECT_EQ(state["link"].toString(), "online");
    EXPECT_EQ(state["device_id"].toInt(), 2);
    EXPECT_EQ(state["firmware"].toInt(), 53);
    const QJsonArray temperatures = state["temperatures"].toArray();
    ASSERT_EQ(temperatures.size(), 4);
    EXPECT_EQ(temperatures[0].toInt(), 21);
    EXPECT_TRUE(temperatures[1].isNull()) << "a broken sensor is null, not 999";
    EXPECT_EQ(temperatures[2].toInt(), -18);
    EXPECT_TRUE(temperatures[3].isNull()) << "a shorted sensor is null, not -999";
    EXPECT_EQ(state["setpoints"].toArray(), QJsonArray({150, 45, -18, 0}));
    EXPECT_EQ(state["channel_use"].toArray(), QJsonArray({2, 1, 1, 0}));
    EXPECT_EQ(state["loads"].toArray(), QJsonArray({73, 1, 0, 0}));
    EXPECT_EQ(state["status"].toInt(), 0b0110);
    EXPECT_EQ(state["error"].toInt(), 1 << device::breakageBit(2));
    EXPECT_EQ(state["events"].toInt(),
              static_cast<int>(event::breakage(2) | event::setpointExceeded(1)));
    // Exactly 11 keys: time, link, device_id, firmware, the four arrays, status, error and events,
    // so no stray field slips in.
    EXPECT_EQ(state.size(), 11) << json;
    // A zero reading is a reading.
    DeviceState zero = distinctState();
    zero.temperatures[0] = temperatureOf(0);
    // The default of -1 would show up if a zero reading were turned into null like a marker.
    EXPECT_EQ(parse(stateJson(zero))["temperatures"].toArray()[0].toInt(-1), 0);
}

TEST(MqttPayload, LostLinkNullsTheDeviceValuesButKeepsIdentityAndEvents) {
    DeviceState state = distinctState();
    state.linkUp = false;
    // Added to match what a lost link reports, so the events check below covers the extra bit.
    state.eventMask |= event::kNoCommunication;
    const QJsonObject json = parse(stateJson(state));
    EXPECT_EQ(json["link"].toString(), "offline");
    // Each array keeps its four slots, so a subscriber's index stays valid, but every slot is
    // null.
    for (const char* key : {"temperatures", "setpoints", "channel_use", "loads"}) {
        const QJsonArray values = json[key].toArray();
        ASSERT_EQ(values.size(), 4) << key;
        for (const auto& value : values) {
            EXPECT_TRUE(value.isNull()) << key;
        }
    }
    EXPECT_TRUE(json["status"].isNull());
    EXPECT_TRUE(json["error"].isNull());
    EXPECT_EQ(json["device_id"].toInt(), 2);
    EXPECT_EQ(json["firmware"].toInt(), 53);
    EXPECT_EQ(json["events"].toInt(), static_cast<int>(state.eventMask));
}

// eventJson emits one message for each bit that differs between the two masks, in ascending bit
// order; for example, the bit 9 message comes before the bit 13 message.
TEST(MqttPayload, EventMessagesOnePerChangedBit) {
    struct Case {
        uint32_t before;
        uint32_t after;
        std::vector<std::tuple<QString, int, int, bool>> expected; // event, channel, bit, active
    };
    const Case cases[] = {
        {0, 0, {}},
        {event::breakage(2), event::breakage(2), {}},
        {0, event::shortCircuit(1), {{"short_circuit", 1, 1, true}}},
        {event::breakage(4), 0, {{"breakage", 4, 11, false}}},
        {event::setpointExceeded(3),
         event::kNoCommunication,
         {{"setpoint_exceeded", 3, 9, false}, {"no_communication", 0, 13, true}}},
        {0, 1u << 31, {{"unknown", 0, 31, true}}},
        {0, event::kUnknown, {{"unknown", 0, 0, true}}},
    };
    for (const Case& c : cases) {
        const auto messages = eventJson(c.before, c.after, kTime);
        ASSERT_EQ(messages.size(), c.expected.size()) << c.before << " -> " << c.after;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const QJsonObject json = parse(messages[i]);
            const auto& [name, channel, bit, active] = c.expected[i];
            EXPECT_EQ(json["event"].toString(), name) << messages[i];
            // Channel 0 in the table means the key is absent. The default of 0 reads absence as 0,
            // and the next line checks absence explicitly.
            EXPECT_EQ(json["channel"].toInt(0), channel) << messages[i];
            EXPECT_EQ(json.contains("channel"), channel != 0) << messages[i];
            EXPECT_EQ(json["bit"].toInt(), bit) << messages[i];
            // The default is the opposite of the expected value, so a missing key fails instead of
            // passing.
            EXPECT_EQ(json["active"].toBool(!active), active) << messages[i];
            EXPECT_EQ(json["time"].toString(), "2026-12-17T02:16:31Z");
        }
    }
}

TEST(MqttPayload, JsonStringEscapes) {
    const std::string text = std::string("a\"b\\c\nd\te\x01") + "\xc2\xb0" + "C";
    const std::string literal = jsonString(text);
    EXPECT_EQ(literal, "\"a\\\"b\\\\c\\nd\\te\\u0001\xc2\xb0"
                       "C\"");
    // The string is wrapped in an array because QJsonDocument does not accept a bare string as a
    // whole document.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + literal + "]"));
    EXPECT_EQ(document.array()[0].toString().toStdString(), text);
}

TEST(MqttPayload, DiscoveryDescribesEveryTemperatureAndSetpoint) {
    // With commands not requested, only sensor entities come back.
    const auto messages = discoveryMessages("kv840/hall-2", "oven");
    ASSERT_EQ(messages.size(), 8u);
    std::set<std::string> ids;
    for (const Message& message : messages) {
        // Retained, so a subscriber that connects later still receives the configuration.
        EXPECT_TRUE(message.retain);
        const QJsonObject config = parse(message.payload);
        const std::string uid = config["unique_id"].toString().toStdString();
        EXPECT_EQ(message.topic, "homeassistant/sensor/" + uid + "/config");
        // The id uses only lowercase letters, digits and underscore even though the prefix
        // contains '/' and '-', which keeps it usable inside the topic above.
        EXPECT_EQ(uid.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
            << uid;
        ids.insert(uid);
        EXPECT_EQ(config["state_topic"].toString(), "kv840/hall-2/oven/state");
        EXPECT_EQ(config["unit_of_measurement"].toString(), QString::fromUtf8("\xc2\xb0"
                                                                              "C"));
        EXPECT_EQ(config["device_class"].toString(), "temperature");
        // "all" means the entity is available only while both the service topic and the device
        // topic say so.
        EXPECT_EQ(config["availability_mode"].toString(), "all");
        const QJsonArray availability = config["availability"].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0].toObject()["topic"].toString(),
                  "kv840/hall-2/service/availability");
        EXPECT_EQ(availability[1].toObject()["topic"].toString(), "kv840/hall-2/oven/availability");
        EXPECT_EQ(config["device"].toObject()["name"].toString(), "oven");
    }
    EXPECT_EQ(ids.size(), 8u) << "every entity its own id";
    // Order is fixed: temperature 1 comes first and setpoint 4 last.
    const QJsonObject first = parse(messages[0].payload);
    EXPECT_EQ(first["name"].toString(), "Temperature 1");
    EXPECT_EQ(first["value_template"].toString(), "{{ value_json.temperatures[0] }}");
    const QJsonObject last = parse(messages[7].payload);
    EXPECT_EQ(last["name"].toString(), "Setpoint 4");
    EXPECT_EQ(last["value_template"].toString(), "{{ value_json.setpoints[3] }}");
    // Two sites on one broker: the same device name gives other ids.
    EXPECT_NE(discoveryUniqueId("site-a", "oven", "x"), discoveryUniqueId("site-b", "oven", "x"));
}

} // namespace
} // namespace kv840::mqtt
