/*
 * Drives ThermalModel by hand against a DeviceState, with no clock, and reads the results from the
 * device's registers: a signed temperature per channel, a relay bitmask in which channel n
 * (counted from 0) is bit n+1, per-channel outputs, and fault bits. Helpers write channel
 * parameters and run a number of steps while tracking one channel's lowest and highest value.
 * Tests set parameters first, then step, then check.
 */
#include "thermal_model.h"

#include <gtest/gtest.h>
#include <set>

namespace kv840sim {
namespace {

// A run of 600 steps is treated as one minute of model time, so each step stands for 100 ms.
constexpr int kStepsPerMinute = 600;

// Reads the temperature through sreg so that negative readings and the short marker keep their
// sign.
int temperature(const DeviceState& dev, int channel) {
    return dev.sreg(static_cast<uint16_t>(reg::FirstTemperature + channel));
}

// The cast stores negative values in two's complement, and sreg reads them back as negative.
void setParam(DeviceState& dev, int channel, reg::ChannelParam p, int value) {
    dev.setReg(reg::channelParam(channel, p), static_cast<uint16_t>(value));
}

// Runs `steps` steps and returns the lowest and highest shown temperature.
std::pair<int, int> run(ThermalModel& model, DeviceState& dev, int channel, int steps) {
    // Seeds lie beyond any shown value, including the ±999 markers, so the first step replaces
    // both.
    int lo = 10000;
    int hi = -10000;
    for (int i = 0; i < steps; ++i) {
        model.step(dev);
        lo = std::min(lo, temperature(dev, channel));
        hi = std::max(hi, temperature(dev, channel));
    }
    return {lo, hi};
}

TEST(ThermalModelTest, OnOffHeaterReachesAndHoldsSetpoint) {
    DeviceState dev;
    ThermalModel model;
    // Starts the on/off cycle: setpoint 60 with hysteresis 3 means the temperature should swing
    // between about 57 and 60.
    setParam(dev, 0, reg::Setpoint, 60);
    setParam(dev, 0, reg::Hysteresis, 3);
    model.step(dev);
    EXPECT_TRUE(dev.reg(reg::Relays) & 0x2) << "cold heater channel switches its relay on";
    EXPECT_EQ(dev.reg(reg::FirstOutput), 1);

    run(model, dev, 0, 2 * kStepsPerMinute);
    const auto [lo, hi] = run(model, dev, 0, kStepsPerMinute);
    // The bounds 55 to 62 allow 2 degrees of overshoot on either side of the 57-to-60 band.
    EXPECT_GE(lo, 60 - 3 - 2);
    EXPECT_LE(hi, 60 + 2);
    // Channel 2 is left at its factory setpoint 30 and settles there on its own.
    EXPECT_NEAR(temperature(dev, 1), 30, 2);
}

TEST(ThermalModelTest, CoolerPullsDownAndStaysIdleAboveAmbient) {
    DeviceState dev;
    ThermalModel model;
    setParam(dev, 2, reg::RelayLogic, 1);
    setParam(dev, 2, reg::Setpoint, 5);
    // The same cooler with a setpoint above ambient never runs.
    setParam(dev, 3, reg::RelayLogic, 1);
    setParam(dev, 3, reg::Setpoint, 100);
    // Three minutes are enough for channel 2's cooler to pull down to 5. Relay bit 4 belongs to
    // channel 3, whose setpoint of 100 never makes it cool.
    run(model, dev, 2, 3 * kStepsPerMinute);
    EXPECT_NEAR(temperature(dev, 2), 5, 2);
    EXPECT_FALSE(dev.reg(reg::Relays) & (1 << 4));
    EXPECT_NEAR(temperature(dev, 3), ThermalModel::kAmbient, 3);
}

TEST(ThermalModelTest, PidSettlesWithPartialPower) {
    DeviceState dev;
    ThermalModel model;
    // Use 2 selects PID control for channel 1. Five minutes of settling come before the one minute
    // that is checked.
    setParam(dev, 1, reg::Use, 2);
    setParam(dev, 1, reg::Setpoint, 80);
    run(model, dev, 1, 5 * kStepsPerMinute);
    const auto [lo, hi] = run(model, dev, 1, kStepsPerMinute);
    EXPECT_GE(lo, 77);
    EXPECT_LE(hi, 83);
    // An output strictly between 0 and 100 is partial power, unlike the on/off channel's output of
    // 1.
    const int power = dev.sreg(reg::FirstOutput + 1);
    EXPECT_GT(power, 0);
    EXPECT_LT(power, 100);
}

TEST(ThermalModelTest, ChannelOffDoesNotControl) {
    DeviceState dev;
    ThermalModel model;
    setParam(dev, 0, reg::Use, 0);
    setParam(dev, 0, reg::Setpoint, 150);
    const auto [lo, hi] = run(model, dev, 0, kStepsPerMinute);
    // With Use 0, setpoint 150 is ignored and the channel stays near ambient, between 19 and 25.
    EXPECT_FALSE(dev.reg(reg::Relays) & 0x2);
    EXPECT_EQ(dev.reg(reg::FirstOutput), 0);
    EXPECT_GE(lo, 19);
    EXPECT_LE(hi, 25);
}

TEST(ThermalModelTest, SensorFaultsSetBitsAndMarkers) {
    DeviceState dev;
    ThermalModel model;
    model.setFault(0, SensorFault::Short);
    model.setFault(3, SensorFault::Break);
    model.step(dev);
    // Short circuit of channel n is bit n+1, breakage bit n+5.
    EXPECT_EQ(dev.reg(reg::Faults), (1 << 2) | (1 << 9));
    EXPECT_EQ(temperature(dev, 0), kShortMarker);
    EXPECT_EQ(temperature(dev, 3), kBreakMarker);
    EXPECT_NE(temperature(dev, 1), kShortMarker);
    // Act = 0: no load without a sensor.
    EXPECT_FALSE(dev.reg(reg::Relays) & 0x2);

    // Setting Act to 1 lets the faulty channel switch its load on.
    dev.setReg(reg::Act, 1);
    model.step(dev);
    EXPECT_TRUE(dev.reg(reg::Relays) & 0x2);

    model.setFault(0, SensorFault::None);
    model.setFault(3, SensorFault::None);
    // One step after the faults are cleared, the fault bits read 0 and the temperature is back
    // near ambient.
    model.step(dev);
    EXPECT_EQ(dev.reg(reg::Faults), 0);
    EXPECT_NEAR(temperature(dev, 0), ThermalModel::kAmbient, 3);
}

TEST(ThermalModelTest, RemoteControlLeavesOutputsToTheLink) {
    DeviceState dev;
    ThermalModel model;
    // LinkMode 2 lets the link own the outputs: the model neither changes them nor overrides them
    // with its own control.
    dev.setReg(reg::LinkMode, 2);
    dev.setReg(reg::FirstOutput + 0, 0); // heater held off although cold
    dev.setReg(reg::FirstOutput + 2, 1); // heater held on past its setpoint
    const auto [lo, hi] = run(model, dev, 2, kStepsPerMinute);
    EXPECT_EQ(dev.reg(reg::FirstOutput + 0), 0);
    EXPECT_EQ(dev.reg(reg::FirstOutput + 2), 1);
    EXPECT_FALSE(dev.reg(reg::Relays) & 0x2);
    // Bit 0x8 is channel 2's relay, which follows its forced output of 1.
    EXPECT_TRUE(dev.reg(reg::Relays) & 0x8);
    EXPECT_GT(hi, 30 + 5) << "forced heater goes past the setpoint";
    EXPECT_NEAR(temperature(dev, 0), ThermalModel::kAmbient, 3);
    (void)lo;
}

TEST(ThermalModelTest, ShiftAndSlopeApplyToTheShownValue) {
    DeviceState dev;
    ThermalModel model;
    setParam(dev, 0, reg::Use, 0);
    setParam(dev, 0, reg::Shift, 10);
    setParam(dev, 1, reg::Use, 0);
    // With Slope 200 the shown value is expected to be twice ambient, so the slope is read as a
    // factor in hundredths.
    setParam(dev, 1, reg::Slope, 200);
    model.step(dev);
    EXPECT_NEAR(temperature(dev, 0), ThermalModel::kAmbient + 10, 1);
    EXPECT_NEAR(temperature(dev, 1), 2 * ThermalModel::kAmbient, 3);
}

TEST(ThermalModelTest, SteppedModelIsReproducible) {
    DeviceState a;
    DeviceState b;
    ThermalModel ma;
    ThermalModel mb;
    // Two fresh state-and-model pairs stepped 500 times must agree on registers 2 to 11.
    for (int i = 0; i < 500; ++i) {
        ma.step(a);
        mb.step(b);
    }
    for (uint16_t r = 2; r <= 11; ++r) {
        EXPECT_EQ(a.reg(r), b.reg(r)) << "register " << r;
    }
    // ...and yet alive: even a channel that does not control moves now and then.
    a.setReg(reg::channelParam(3, reg::Use), 0);
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
        ma.step(a);
        seen.insert(temperature(a, 3));
    }
    EXPECT_GT(seen.size(), 1U);
}

} // namespace
} // namespace kv840sim
