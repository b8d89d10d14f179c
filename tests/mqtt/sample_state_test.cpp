// A pass's sample as a DeviceState: every value from the entry of its own
// register (a swapped index shows as a wrong number, since each entry holds a
// value of its own), sensor markers as no reading, the link and the time.
#include "event_list.h"
#include "sample_state.h"

#include <ctime>
#include <gtest/gtest.h>

namespace kv840::mqtt {
namespace {

using namespace std::chrono;

// Every entry holds 1000 + its register number, as the simulator's distinct
// registers do, so a value read from the wrong entry cannot pass.
LiveSample distinctSample() {
    LiveSample sample;
    sample.deviceAddress = 7;
    sample.deviceId = 2;
    sample.firmware = 53;
    for (std::size_t i = 0; i < poll::kEntryCount; ++i) {
        sample.values[i] = 1000 + poll::kLayout[i].reg;
    }
    sample.eventMask = event::breakage(2) | event::setpointExceeded(4);
    sample.tableRead = true;
    sample.pass = 12;
    return sample;
}

TEST(SampleState, EveryValueComesFromItsOwnRegister) {
    const system_clock::time_point time = system_clock::time_point(seconds(1797473791));
    const DeviceState state = deviceStateOf(distinctSample(), time);
    EXPECT_TRUE(state.linkUp);
    for (int n = 1; n <= device::kChannelCount; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        SCOPED_TRACE(n);
        EXPECT_EQ(state.temperatures[i], 1000 + device::reg::temperature(n));
        EXPECT_EQ(state.setpoints[i], 1000 + device::reg::setpoint(n));
        EXPECT_EQ(state.channelUse[i], 1000 + device::reg::channelUse(n));
        EXPECT_EQ(state.loads[i], 1000 + device::reg::loadOutput(n));
    }
    EXPECT_EQ(state.relays, 1000 + device::reg::kRelays);
    EXPECT_EQ(state.faults, 1000 + device::reg::kFaults);
    EXPECT_EQ(state.eventMask, event::breakage(2) | event::setpointExceeded(4));
    EXPECT_EQ(state.deviceId, 2);
    EXPECT_EQ(state.firmware, 53);
    EXPECT_EQ(state.time, time);
}

TEST(SampleState, SensorMarkersAreNoReadingAndLostLinkIsDown) {
    LiveSample sample = distinctSample();
    sample.values[poll::temperature(1)] = device::kSensorMarkerHigh;
    sample.values[poll::temperature(3)] = device::kSensorMarkerLow;
    sample.values[poll::temperature(4)] = 0; // a real 0 °C stays a reading
    DeviceState state = deviceStateOf(sample, {});
    EXPECT_EQ(state.temperatures[0], std::nullopt);
    EXPECT_EQ(state.temperatures[1], 1000 + device::reg::temperature(2));
    EXPECT_EQ(state.temperatures[2], std::nullopt);
    EXPECT_EQ(state.temperatures[3], 0);

    sample.linkLost = true;
    sample.eventMask |= event::kNoCommunication;
    state = deviceStateOf(sample, {});
    EXPECT_FALSE(state.linkUp);
    // The events and the identity are kept while the link is lost.
    EXPECT_EQ(state.eventMask & event::kNoCommunication, event::kNoCommunication);
    EXPECT_EQ(state.deviceId, 2);
}

TEST(SampleState, OnlyReadTablesOrLostLinksArePublished) {
    struct Case {
        bool tableRead, linkLost, publishable;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, true},
                          Case{false, true, true}, Case{true, true, true}}) {
        LiveSample sample;
        sample.tableRead = c.tableRead;
        sample.linkLost = c.linkLost;
        EXPECT_EQ(isPublishable(sample), c.publishable) << c.tableRead << c.linkLost;
    }
}

TEST(SampleState, LocalTimeMapsBackToTheMomentItWasTaken) {
    // Winter and summer moments, so a daylight saving zone is tried both ways.
    for (const std::time_t moment : {std::time_t{1797473791}, std::time_t{1782000000}}) {
        std::tm parts{};
        ASSERT_NE(localtime_r(&moment, &parts), nullptr);
        const LocalDateTime local{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                  parts.tm_hour,        parts.tm_min,     parts.tm_sec};
        EXPECT_EQ(systemTimeOf(local), system_clock::from_time_t(moment)) << moment;
    }
    EXPECT_EQ(systemTimeOf(LocalDateTime{}), system_clock::time_point{});
    LiveSample sample = distinctSample();
    sample.time = LocalDateTime{};
    EXPECT_EQ(deviceStateOf(sample).time, system_clock::time_point{});
}

} // namespace
} // namespace kv840::mqtt
