// The row the logger builds from the live values.
#include "event_list.h"
#include "logger_row.h"
#include "ole_date.h"

#include <gtest/gtest.h>

namespace kv840 {
namespace {

// Gives each channel distinct values, temperatures 21 to 24 and setpoints 100 to 400, so every
// column of the row can be traced back to its source.
LoggerRowInput sampleInput() {
    LoggerRowInput input;
    input.poll[poll::kRelays] = 0b1010;
    input.poll[poll::kFaults] = 0x24;
    for (int channel = 1; channel <= 4; ++channel) {
        input.poll[poll::temperature(channel)] = 20 + channel;
        input.poll[poll::setpoint(channel)] = 100 * channel;
        input.poll[poll::channelUse(channel)] = 1;
        input.poll[poll::loadOutput(channel)] = 77;
    }
    // The event word combines breakage(4) with bits 1 and 2; the row must carry it unchanged.
    input.eventMask = event::breakage(4) | 0b110;
    input.deviceId = 2;
    input.firmware = 55;
    input.now = LocalDateTime{2024, 12, 16, 9, 40, 5};
    return input;
}

TEST(LoggerRow, ValuesInColumnOrder) {
    LoggerRowInput input = sampleInput();
    // Only the row that starts a run carries EVENT_START in the Event column.
    input.firstOfRun = true;
    const std::vector<DBValue> expected = {
        DBValue(toOleDate(input.now)),
        DBValue(QString("EVENT_START")),
        DBValue(int64_t{21}),
        DBValue(int64_t{22}),
        DBValue(int64_t{23}),
        DBValue(int64_t{24}),
        DBValue(int64_t{100}),
        DBValue(int64_t{200}),
        DBValue(int64_t{300}),
        DBValue(int64_t{400}),
        DBValue(int64_t{0b1010}),
        DBValue(int64_t{0x24}),
        DBValue(int64_t{event::breakage(4) | 0b110}),
        DBValue(int64_t{2}),
        DBValue(int64_t{55}),
    };
    EXPECT_EQ(buildLoggerRow(input), expected);
    // The time column counts days and holds the time of day as a fraction: 9:40:05 is 34805
    // seconds, and 34805 / 86400 ≈ 0.40284 is added to day 45642.
    EXPECT_DOUBLE_EQ(std::get<double>(expected[0]), 45642.0 + (9 * 3600 + 40 * 60 + 5) / 86400.0);

    input.firstOfRun = false;
    // Rows after the first carry an empty Event text, not a null.
    EXPECT_EQ(buildLoggerRow(input)[1], DBValue(QString()));
}

struct TemperatureCase {
    int32_t reading;
    DBValue logged;
};

class LoggerRowTemperature : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(LoggerRowTemperature, FaultMarkersAreNullAndSetpointsStay) {
    for (int channel = 1; channel <= 4; ++channel) {
        LoggerRowInput input = sampleInput();
        input.poll[poll::temperature(channel)] = GetParam().reading;
        const auto row = buildLoggerRow(input);
        for (int other = 1; other <= 4; ++other) {
            // Temperatures sit at row[2..5] and setpoints at row[6..9], so channel n is found at
            // 1+n and 5+n.
            EXPECT_EQ(row[1 + other],
                      other == channel ? GetParam().logged : DBValue(int64_t{20 + other}));
            EXPECT_EQ(row[5 + other], DBValue(int64_t{100 * other}));
        }
    }
}

// Only -999 and 999 themselves become null; 998, -998 and -1000 beside them are logged as numbers.
INSTANTIATE_TEST_SUITE_P(Readings, LoggerRowTemperature,
                         ::testing::Values(TemperatureCase{-999, DBValue()},
                                           TemperatureCase{999, DBValue()},
                                           TemperatureCase{0, DBValue(int64_t{0})},
                                           TemperatureCase{-998, DBValue(int64_t{-998})},
                                           TemperatureCase{998, DBValue(int64_t{998})},
                                           TemperatureCase{-1000, DBValue(int64_t{-1000})}));

TEST(LoggerRow, LostLinkLeavesTheDeviceValuesNull) {
    // What the poll table holds once the link is declared lost: zeros.
    LoggerRowInput input = sampleInput();
    // With a zeroed poll table all ten device columns are null, while the event word, device id
    // and firmware still come from the input.
    input.poll = PollValues{};
    input.eventMask = event::kNoCommunication | event::shortCircuit(2);
    input.firstOfRun = true;
    const std::vector<DBValue> expected = {
        DBValue(toOleDate(input.now)),
        DBValue(QString("EVENT_START")),
        DBValue(),
        DBValue(),
        DBValue(),
        DBValue(), // temperatures
        DBValue(),
        DBValue(),
        DBValue(),
        DBValue(), // setpoints
        DBValue(),
        DBValue(), // relay and fault words
        DBValue(int64_t{event::kNoCommunication | event::shortCircuit(2)}),
        DBValue(int64_t{2}),
        DBValue(int64_t{55}),
    };
    EXPECT_EQ(buildLoggerRow(input), expected);

    // Values held from before the loss are no readings either.
    input = sampleInput();
    // kNoCommunication alone nulls columns 2 to 11, even though the poll table still holds the
    // sample readings.
    input.eventMask = event::kNoCommunication;
    const auto row = buildLoggerRow(input);
    for (int column = 2; column <= 11; ++column) {
        EXPECT_EQ(row[static_cast<std::size_t>(column)], DBValue()) << column;
    }
}

} // namespace
} // namespace kv840
