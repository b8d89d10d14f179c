// Load commands as they come from the broker: which topics and payloads make a
// command, which are answered as refused, which are not answered at all, and
// the result message a subscriber reads.
#include "load_command.h"
#include "mqtt_payload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace kv840::mqtt {
namespace {

using namespace std::chrono;

// Parses JSON produced by the code under test. A parse error is a non-fatal failure that prints
// the text, and the object comes back empty, so later key checks fail on their own instead of the
// test stopping here.
QJsonObject parse(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Device predicate handed to parseLoadCommand: only "oven" and "tank" count as known, which lets
// the "boiler" row exercise the unknown-device refusal.
bool known(const std::string& device) {
    return device == "oven" || device == "tank";
}

// One table row: a topic and payload as they arrive, and what parsing must yield. channel, action
// and value are compared only for accepted rows; refused and unanswered rows carry zeros that are
// never read.
struct ParseCase {
    const char* topic;
    const char* payload;
    const char* resultTopic; // "" when nothing is answered
    const char* refusedFor;  // part of the refusal's reason; nullptr when accepted
    int channel;
    LoadAction action;
    int32_t value;
};

TEST(LoadCommand, TopicsAndPayloads) {
    // Saturation bounds for out-of-range numbers: "4294967296" is above kMax (2147483647) and
    // "-99999999999" is below kMin (-2147483648), so those rows expect exactly these limits.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Accepted rows show that case and surrounding whitespace are ignored (" OFF\n" gives Off) and
    // that a leading plus is allowed ("+0"). A lone "-", an empty payload, a percent sign or two
    // numbers ("5 5") are refused.
    const ParseCase cases[] = {
        {"site/a/oven/load/1/set", "on", "site/a/oven/load/1/result", nullptr, 1, LoadAction::On,
         1},
        {"site/a/oven/load/4/set", " OFF\n", "site/a/oven/load/4/result", nullptr, 4,
         LoadAction::Off, 0},
        {"site/a/tank/load/2/set", "55", "site/a/tank/load/2/result", nullptr, 2, LoadAction::Power,
         55},
        {"site/a/tank/load/2/set", "+0", "site/a/tank/load/2/result", nullptr, 2, LoadAction::Power,
         0},
        // Out of range is the executor's to refuse: the number comes through,
        // saturated rather than wrapped into range.
        {"site/a/tank/load/2/set", "101", "site/a/tank/load/2/result", nullptr, 2,
         LoadAction::Power, 101},
        {"site/a/tank/load/2/set", "-5", "site/a/tank/load/2/result", nullptr, 2, LoadAction::Power,
         -5},
        {"site/a/tank/load/3/set", "4294967296", "site/a/tank/load/3/result", nullptr, 3,
         LoadAction::Power, kMax},
        {"site/a/tank/load/3/set", "-99999999999", "site/a/tank/load/3/result", nullptr, 3,
         LoadAction::Power, kMin},
        // Refused, with an answer.
        {"site/a/tank/load/2/set", "50%", "site/a/tank/load/2/result", "whole number", 2,
         LoadAction::Off, 0},
        {"site/a/tank/load/2/set", "", "site/a/tank/load/2/result", "whole number", 2,
         LoadAction::Off, 0},
        {"site/a/tank/load/2/set", "5 5", "site/a/tank/load/2/result", "whole number", 2,
         LoadAction::Off, 0},
        {"site/a/tank/load/2/set", "-", "site/a/tank/load/2/result", "whole number", 2,
         LoadAction::Off, 0},
        {"site/a/tank/load/0/set", "on", "site/a/tank/load/0/result", "no channel 0", 0,
         LoadAction::Off, 0},
        {"site/a/tank/load/5/set", "on", "site/a/tank/load/5/result", "no channel 5", 0,
         LoadAction::Off, 0},
        {"site/a/tank/load/x/set", "on", "site/a/tank/load/x/result", "no channel x", 0,
         LoadAction::Off, 0},
        {"site/a/boiler/load/1/set", "on", "site/a/boiler/load/1/result", "no device boiler", 0,
         LoadAction::Off, 0},
        // Not a command topic of this site: no answer at all.
        {"site/b/oven/load/1/set", "on", "", nullptr, 0, LoadAction::Off, 0},
        {"site/a/oven/load/1/result", "on", "", nullptr, 0, LoadAction::Off, 0},
        {"site/a/oven/load/1/set/x", "on", "", nullptr, 0, LoadAction::Off, 0},
        {"site/a/oven/state", "on", "", nullptr, 0, LoadAction::Off, 0},
    };
    for (const ParseCase& c : cases) {
        // All rows share the same assertions, so each failure is labelled with the row's topic and
        // payload.
        SCOPED_TRACE(std::string(c.topic) + " '" + c.payload + "'");
        // The parser is bound to the "site/a" prefix, which is why the site/b row goes unanswered.
        const ParsedLoadCommand parsed = parseLoadCommand("site/a", c.topic, c.payload, known);
        EXPECT_EQ(parsed.resultTopic, c.resultTopic);
        // An empty expected result topic means the topic is not a command of this site, and
        // nothing further is checked for that row.
        if (*c.resultTopic == '\0') {
            continue;
        }
        // The raw payload is kept verbatim for accepted and refused commands alike, whitespace
        // included, because the result message echoes it as "command".
        EXPECT_EQ(parsed.request.payload, c.payload);
        if (c.refusedFor != nullptr) {
            ASSERT_TRUE(parsed.refused.has_value());
            EXPECT_EQ(parsed.refused->outcome, LoadOutcome::Refused);
            // Only a fragment of the reason is required, so its wording can change as long as the
            // key part stays.
            EXPECT_NE(parsed.refused->reason.find(c.refusedFor), std::string::npos)
                << parsed.refused->reason;
            continue;
        }
        // The streamed reason is evaluated only when the assertion fails, and that happens only
        // when refused holds a value that can be dereferenced.
        ASSERT_FALSE(parsed.refused.has_value()) << parsed.refused->reason;
        // Characters 7 to 10 follow "site/a/". This matches the device only because both known
        // devices, oven and tank, have four letters.
        EXPECT_EQ(parsed.request.device, std::string(c.topic).substr(7, 4));
        EXPECT_EQ(parsed.request.channel, c.channel);
        EXPECT_EQ(parsed.request.action, c.action);
        EXPECT_EQ(parsed.request.value, c.value);
    }
    // The subscription filter uses single-level wildcards for device and channel, and it matches
    // every topic the table accepts.
    EXPECT_EQ(loadCommandFilter("site/a"), "site/a/+/load/+/set");
    // loadCommandTopic builds the topic that parseLoadCommand reads; the discovery test relies on
    // both agreeing.
    EXPECT_EQ(loadCommandTopic("site/a", "oven", 3), "site/a/oven/load/3/set");
}

TEST(LoadCommand, ResultMessageAndLogLine) {
    const system_clock::time_point time(seconds(1797473791));
    // Fields in order: device, channel, action, value and the raw payload as received.
    LoadCommandRequest request{"oven", 2, LoadAction::Power, 55, "55"};
    // Outcome, reason, register and value. The register number is the executor's report and is
    // only echoed here.
    LoadCommandResult written{LoadOutcome::Written, "", 9, 55};
    QJsonObject json = parse(loadResultJson(request, written, time));
    // The time has no fractional part, so only whole seconds appear in the string.
    EXPECT_EQ(json["time"].toString(), "2026-12-17T02:16:31Z");
    EXPECT_EQ(json["device"].toString(), "oven");
    EXPECT_EQ(json["channel"].toInt(), 2);
    EXPECT_EQ(json["command"].toString(), "55");
    EXPECT_EQ(json["result"].toString(), "written");
    EXPECT_EQ(json["register"].toInt(), 9);
    EXPECT_EQ(json["value"].toInt(), 55);
    // An empty reason leaves the key out rather than writing an empty string.
    EXPECT_FALSE(json.contains("reason"));
    EXPECT_EQ(loadResultLine(request, written),
              "load command oven/2 \"55\": written, register 9 = 55");

    // A refusal before any register was meant: no register, the reason, and a
    // payload that needs escaping survives as it came.
    request = {"oven", 0, LoadAction::Off, 0, "say \"hi\"\n"};
    // With no register and no value, both keys are left out of the JSON below.
    const LoadCommandResult refused{LoadOutcome::Refused, "no channel 9", std::nullopt,
                                    std::nullopt};
    json = parse(loadResultJson(request, refused, time));
    EXPECT_EQ(json["result"].toString(), "refused");
    // Channel 0 is not a channel (accepted rows use 1 to 4), so it is published as null.
    EXPECT_TRUE(json["channel"].isNull());
    // The quotes and newline round-trip through JSON escaping and come back unchanged.
    EXPECT_EQ(json["command"].toString(), "say \"hi\"\n");
    EXPECT_EQ(json["reason"].toString(), "no channel 9");
    EXPECT_FALSE(json.contains("register"));
    EXPECT_FALSE(json.contains("value"));
    // The log line puts the refusal reason in parentheses after the outcome.
    EXPECT_NE(loadResultLine(request, refused).find("refused (no channel 9)"), std::string::npos);
}

TEST(LoadCommand, DiscoveryOffersTheLoadsOnlyWithCommands) {
    // Without commands there are 8 entities: four temperatures and four setpoints. Enabling
    // commands adds four switches and four numbers, for 16.
    EXPECT_EQ(discoveryMessages("p", "oven", false).size(), 8u);
    const auto messages = discoveryMessages("p", "oven", true);
    ASSERT_EQ(messages.size(), 16u);
    int switches = 0;
    int numbers = 0;
    for (const Message& message : messages) {
        const QJsonObject config = parse(message.payload);
        // Sensor entities have no command topic and are skipped; only the load controls are
        // checked.
        if (!config.contains("command_topic")) {
            continue;
        }
        const std::string uid = config["unique_id"].toString().toStdString();
        // rfind with position 0 tests for a prefix, that is, "starts with".
        const bool isSwitch = message.topic.rfind("homeassistant/switch/", 0) == 0;
        const bool isNumber = message.topic.rfind("homeassistant/number/", 0) == 0;
        ASSERT_TRUE(isSwitch || isNumber) << message.topic;
        EXPECT_NE(message.topic.find(uid), std::string::npos);
        // Channels are counted per kind in order of appearance, so this expects each kind's
        // entities to come in channel order 1 to 4.
        const int channel = isSwitch ? ++switches : ++numbers;
        EXPECT_EQ(config["command_topic"].toString().toStdString(),
                  loadCommandTopic("p", "oven", channel));
        EXPECT_EQ(config["state_topic"].toString(), "p/oven/state");
        // The template indexes the loads array from zero, so channel 1 reads loads[0].
        const std::string index = "loads[" + std::to_string(channel - 1) + "]";
        EXPECT_NE(config["value_template"].toString().toStdString().find(index), std::string::npos);
        if (isSwitch) {
            // These payloads are the words parseLoadCommand accepts as On and Off.
            EXPECT_EQ(config["payload_on"].toString(), "on");
            EXPECT_EQ(config["payload_off"].toString(), "off");
        } else {
            // The number range is 0 to 100, but the parser still passes 101 or -5 through for the
            // executor to refuse.
            EXPECT_EQ(config["min"].toInt(), 0);
            EXPECT_EQ(config["max"].toInt(), 100);
        }
    }
    EXPECT_EQ(switches, 4);
    EXPECT_EQ(numbers, 4);
}

} // namespace
} // namespace kv840::mqtt
