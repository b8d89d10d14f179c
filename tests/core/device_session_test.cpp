// Device sessions and the live samples they make, on a fake bus: what a pass
// yields, the events the core detects on its own, and several devices
// sharing one link.
#include "connection_manager.h"
#include "device_session.h"
#include "event_list.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <thread>

namespace kv840 {
namespace {

using namespace std::chrono_literals;
using kv840::test::waitFor;

// Device 1 has channel 1 in use with setpoint 30, reading 25. A 2 s loss setting keeps the link
// tests short.
class DeviceSessionTest : public ::testing::Test {
protected:
    test::EnglishTexts english;
    test::FakeClock clock;
    CAppSettings settings;
    test::FakeBus bus;
    std::unique_ptr<DeviceSession> session;

    void SetUp() override {
        settings.setDefaults();
        settings.modbus_lost_connect = 2;
        bus.addDevice(1);
        bus.setReg(1, device::reg::channelUse(1), 1);
        bus.setReg(1, device::reg::setpoint(1), 30);
        bus.setReg(1, device::reg::temperature(1), 25);
        session = std::make_unique<DeviceSession>(1, bus, settings, english.texts, clock);
        // The identity set here is what each sample reports as deviceId 2 and firmware 55.
        session->setIdentity(2, 55);
        session->start(3);
    }
    // Fails the test when a pass yields nothing, but still returns an empty sample so the caller
    // can go on.
    LiveSample pass() {
        const std::optional<LiveSample> sample = session->runPass();
        EXPECT_TRUE(sample.has_value());
        return sample.value_or(LiveSample{});
    }
};

TEST_F(DeviceSessionTest, EveryPassYieldsOneSampleWithItsValuesAndTheEventsTheyRaise) {
    // The sample stamps the clock's local time; its hour reads back as 3.
    clock.setLocal({2025, 1, 2, 3, 4, 5});
    LiveSample sample = pass();
    EXPECT_EQ(sample.pass, 1u);
    EXPECT_EQ(sample.deviceAddress, 1u);
    EXPECT_EQ(sample.deviceId, 2);
    EXPECT_EQ(sample.firmware, 55);
    EXPECT_TRUE(sample.tableRead);
    EXPECT_EQ(sample.linkResult, kLinkOk);
    EXPECT_EQ(sample.values[poll::temperature(1)], 25);
    EXPECT_EQ(sample.eventMask, 0u);
    EXPECT_EQ(sample.time.hour, 3);

    // Each step of the table is a pass of its own, and its sample says so.
    const struct {
        int16_t temperature;
        uint16_t faults;
        uint32_t mask;
    } steps[] = {
        {35, 0, event::setpointExceeded(1)},
        {35, 1u << device::breakageBit(1), event::breakage(1)},
        {20, 0, 0},
    };
    // Pass numbers count each runPass from 1. Reading 35 over setpoint 30 raises exceeded; adding
    // the breakage bit leaves only breakage; 20 clears everything.
    uint64_t expectedPass = 1;
    for (const auto& step : steps) {
        bus.setReg(1, device::reg::temperature(1), step.temperature);
        bus.setReg(1, device::reg::kFaults, static_cast<int16_t>(step.faults));
        sample = pass();
        EXPECT_EQ(sample.pass, ++expectedPass);
        EXPECT_EQ(sample.values[poll::temperature(1)], step.temperature);
        EXPECT_EQ(sample.eventMask, step.mask) << "temperature " << step.temperature;
        // latest() holds the sample the last pass returned.
        EXPECT_EQ(session->latest().pass, sample.pass);
    }
}

TEST_F(DeviceSessionTest, LinkFailedForTheSettingZeroesValuesAndRaisesNoCommunication) {
    bus.setReg(1, device::reg::temperature(1), 35);
    ASSERT_EQ(pass().eventMask, event::setpointExceeded(1));
    // With the bus silent the first failed pass keeps the last values, and loss is judged by time
    // against the 2 s setting.
    bus.setSilent(true);
    LiveSample sample = pass();
    EXPECT_EQ(sample.linkResult, kLinkFailed);
    EXPECT_FALSE(sample.linkLost);
    EXPECT_EQ(sample.values[poll::temperature(1)], 35) << "a value survives its retries";
    // 1500 ms after the first failure is still short of 2 s; at 2500 ms the link is lost.
    clock.tick += 1500;
    EXPECT_FALSE(pass().linkLost);
    clock.tick += 1000;
    sample = pass();
    EXPECT_TRUE(sample.linkLost);
    EXPECT_EQ(sample.eventMask, event::kNoCommunication);
    // On loss every value is zeroed, both in the sample and in the session's table.
    for (std::size_t i = 0; i < sample.values.size(); ++i) {
        EXPECT_EQ(sample.values[i], 0) << i;
        EXPECT_EQ(session->table().value(i), 0) << i;
    }
    // Once the bus answers, the register still holding 35 raises exceeded again.
    bus.setSilent(false);
    sample = pass();
    EXPECT_FALSE(sample.linkLost);
    EXPECT_EQ(sample.eventMask, event::setpointExceeded(1));
}

TEST_F(DeviceSessionTest, LinkLostDuringALongPassIsHandedOnAtOnce) {
    ASSERT_EQ(pass().values[poll::temperature(1)], 25);
    std::vector<LiveSample> handed;
    // The handler receives each sample as it is made, not only the one runPass returns.
    session->setSampleHandler([&handed](const LiveSample& s) { handed.push_back(s); });
    // Each unanswered request costs a second: the setting of 2 s runs out
    // within the pass, long before it ends.
    bus.onFailure = [this] { clock.tick += 1000; };
    // Two samples arrive: an early loss sample, still carrying the number of the last finished
    // pass, with zeroed values, then the end-of-pass sample with the new number.
    bus.setSilent(true);
    const LiveSample end = pass();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed[0].linkLost);
    EXPECT_EQ(handed[0].eventMask, event::kNoCommunication);
    EXPECT_EQ(handed[0].values[poll::temperature(1)], 0);
    EXPECT_LT(handed[0].tickMs, end.tickMs) << "not held until the pass ended";
    EXPECT_EQ(handed[0].pass + 1, end.pass);
    EXPECT_TRUE(end.linkLost);
    EXPECT_EQ(handed[1].pass, end.pass);
}

TEST_F(DeviceSessionTest, StopBeforeThePassIsThroughYieldsNoSample) {
    WorkerSlot slot;
    slot.requestStop();
    // A stop requested before the pass yields no sample and does not advance latest().
    EXPECT_FALSE(session->runPass(&slot).has_value());
    EXPECT_EQ(session->latest().pass, 0u);
}

// Runs the connection manager over the fake bus with main device address 1. Samples go to a
// recording sink, and messages go to a recording observer.
class BusConnectionTest : public ::testing::Test {
protected:
    test::EnglishTexts english;
    test::FakeClock clock;
    CAppSettings settings;
    test::FakeBus bus;
    LiveState live;
    WorkerSlots workers;
    test::RecordingObserver observer;
    test::RecordingSink sink;
    std::unique_ptr<ConnectionManager> connection;

    void SetUp() override {
        settings.setDefaults();
        settings.modbus_adr = 1;
        bus.addDevice(1);
        bus.setReg(1, device::reg::temperature(1), 25);
        connection = std::make_unique<ConnectionManager>(settings, english.texts, live, workers,
                                                         &observer, &bus, clock);
        connection->addSink(sink);
    }
};

TEST_F(BusConnectionTest, TwoDevicesOnOneLinkTakeTurnsAndEachGetsItsOwnSamples) {
    bus.addDevice(2);
    bus.setReg(2, device::reg::temperature(1), 60);
    bus.setReg(2, device::reg::channelUse(1), 1);
    bus.setReg(2, device::reg::setpoint(1), 50);
    // A second session at address 2, whose channel 1 reads 60 over setpoint 50.
    DeviceSession& second = connection->addDeviceSession(2);
    EXPECT_EQ(connection->sessionCount(), 2u);
    // Both devices share one bus, so it is opened once on connect and closed once on disconnect.
    ASSERT_TRUE(connection->connect());
    EXPECT_EQ(bus.opens.load(), 1);
    ASSERT_TRUE(waitFor([this] { return sink.count() >= 6; }));
    connection->disconnect();
    EXPECT_EQ(bus.closes.load(), 1);

    const std::vector<LiveSample> samples = sink.taken();
    // Indexed by device address, 1 or 2, to count each device's passes apart. The samples
    // alternate, starting with device 1.
    uint64_t passes[3] = {};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const LiveSample& s = samples[i];
        // One bus: a pass of each in turn.
        EXPECT_EQ(s.deviceAddress, i % 2 == 0 ? 1u : 2u) << i;
        EXPECT_EQ(s.pass, ++passes[s.deviceAddress]) << i;
        EXPECT_EQ(s.deviceId, 2);
        EXPECT_EQ(s.values[poll::temperature(1)], s.deviceAddress == 1 ? 25 : 60) << i;
        EXPECT_EQ(s.eventMask, s.deviceAddress == 1 ? 0u : event::setpointExceeded(1)) << i;
    }
    // Only the main device feeds the live state, so device 2's exceeded event leaves its mask at
    // 0.
    EXPECT_EQ(second.firmware(), 55);
    // The program's windows show the main device only.
    EXPECT_EQ(live.eventMask.load(), 0u);
}

TEST_F(BusConnectionTest, FurtherDeviceThatDoesNotAnswerFailsTheConnect) {
    connection->addDeviceSession(5);
    // Address 5 is not on the bus, so identifying it fails and the whole connect fails. The
    // observer gets the identify error, no sink is started and the bus is closed again.
    EXPECT_FALSE(connection->connect());
    const auto calls = observer.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "message Error / " + english.texts.text(row::kErrorIdentify).toStdString() +
                            " (error)"),
              calls.end());
    EXPECT_EQ(sink.started.load(), 0);
    EXPECT_EQ(bus.closes.load(), 1);
}

} // namespace
} // namespace kv840
