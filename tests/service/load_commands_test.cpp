// The service's load commands: the load window's rules decide what is written
// where, what is refused before the bus, and how a failed write reads.
#include "device_map.h"
#include "load_commands.h"
#include "lum_io.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace kv840::service {
namespace {

struct Write {
    std::string device;
    uint16_t reg = 0;
    int32_t value = 0;
};

TEST(LoadCommands, WritesTheLoadOutputOrRefusesBeforeTheBus) {
    struct Case {
        int channel;
        mqtt::LoadAction action;
        int32_t value;
        std::optional<uint16_t> reg; // the write expected; none when refused
        const char* reason;          // part of the refusal's reason
    };
    const Case cases[] = {
        {1, mqtt::LoadAction::On, 1, 8, nullptr},
        {4, mqtt::LoadAction::Off, 0, 11, nullptr},
        {2, mqtt::LoadAction::Power, 0, 9, nullptr},
        {3, mqtt::LoadAction::Power, 100, 10, nullptr},
        {3, mqtt::LoadAction::Power, 101, std::nullopt, "0..100"},
        {3, mqtt::LoadAction::Power, -1, std::nullopt, "0..100"},
        {0, mqtt::LoadAction::On, 1, std::nullopt, "no channel 0"},
        {5, mqtt::LoadAction::On, 1, std::nullopt, "no channel 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " value " + std::to_string(c.value));
        std::vector<Write> writes;
        LoadCommands commands(
            [&](const std::string& device, uint16_t reg, int32_t value, WriteDone done) {
                writes.push_back({device, reg, value});
                done(0, 0);
            });
        std::vector<mqtt::LoadCommandResult> results;
        commands.execute({"oven", c.channel, c.action, c.value, "x"},
                         [&](const mqtt::LoadCommandResult& r) { results.push_back(r); });
        ASSERT_EQ(results.size(), 1u) << "one answer per command";
        const mqtt::LoadCommandResult& result = results.front();
        if (c.reg) {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].device, "oven");
            EXPECT_EQ(writes[0].reg, *c.reg);
            EXPECT_EQ(writes[0].reg, device::reg::loadOutput(c.channel));
            EXPECT_EQ(writes[0].value, c.value);
            EXPECT_EQ(result.outcome, mqtt::LoadOutcome::Written);
            EXPECT_EQ(result.reg, *c.reg);
            EXPECT_EQ(result.value, c.value);
        } else {
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(result.outcome, mqtt::LoadOutcome::Refused);
            EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        }
    }
}

TEST(LoadCommands, AFailedWriteSaysWhy) {
    struct Case {
        int code;
        uint32_t deviceError;
        const char* reason;
    };
    const Case cases[] = {
        {LUM_ERR_EXCEPTION, 3, "exception 3; is remote load control rS.A = 2 set?"},
        {LUM_ERR_EXCEPTION, 2, "exception 2)"},
        {LUM_ERR_TIMEOUT, 0, "did not answer"},
        {LUM_ERR_CLOSED, 0, "closed"},
        {-42, 0, "lum_io error -42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Answered later, as the poller does: the result waits for it.
        WriteDone pending;
        LoadCommands commands(
            [&](const std::string&, uint16_t, int32_t, WriteDone done) { pending = done; });
        std::optional<mqtt::LoadCommandResult> result;
        commands.execute({"tank", 2, mqtt::LoadAction::Power, 40, "40"},
                         [&](const mqtt::LoadCommandResult& r) { result = r; });
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(pending);
        pending(c.code, c.deviceError);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, mqtt::LoadOutcome::Failed);
        EXPECT_EQ(result->reg, 9);
        EXPECT_EQ(result->value, 40);
        EXPECT_NE(result->reason.find(c.reason), std::string::npos) << result->reason;
    }
}

} // namespace
} // namespace kv840::service
