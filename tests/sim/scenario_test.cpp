// The named starting states, and how the demonstration plant behaves over model time.
#include "device.h"
#include "scenario.h"
#include "thermal_model.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kv840sim {
namespace {

constexpr int kStepsPerMinute = 600;

int param(const DeviceState& dev, int channel, reg::ChannelParam p) {
    return dev.sreg(reg::channelParam(channel, p));
}

int shown(const DeviceState& dev, int channel) {
    return dev.sreg(static_cast<uint16_t>(reg::FirstTemperature + channel));
}

bool relayOn(const DeviceState& dev, int channel) {
    return (dev.reg(reg::Relays) >> (channel + 1)) & 1U;
}

DeviceState deviceIn(Scenario scenario) {
    DeviceState dev;
    for (const auto& [index, value] : scenarioRegisters(scenario)) {
        dev.setReg(index, value);
    }
    return dev;
}

// A panel's setpoint-exceeded event for one channel: raised when the shown value passes
// the setpoint on the setpoint's side of zero, cleared when it is back, left alone while
// the two have different signs. Counts how often it is raised.
class ExceededWatch {
public:
    void sample(int temperature, int setpoint) {
        bool exceeded = m_exceeded;
        if (setpoint >= 0 && temperature >= 0) {
            exceeded = temperature > setpoint;
        } else if (setpoint < 0 && temperature < 0) {
            exceeded = temperature < setpoint;
        }
        if (exceeded && !m_exceeded) {
            ++m_raised;
        }
        m_exceeded = exceeded;
    }
    int raised() const { return m_raised; }
    bool active() const { return m_exceeded; }

private:
    bool m_exceeded = false;
    int m_raised = 0;
};

TEST(ScenarioTest, NamesAreExact) {
    for (const char* name : {"factory", "plant"}) {
        const auto scenario = scenarioByName(name);
        ASSERT_TRUE(scenario) << name;
        EXPECT_EQ(scenarioName(*scenario), name);
    }
    for (const char* name : {"", "Plant", "plant ", "demo"}) {
        EXPECT_FALSE(scenarioByName(name)) << '"' << name << '"';
    }
}

TEST(ScenarioTest, FactoryLeavesEveryParameterAlone) {
    EXPECT_TRUE(scenarioRegisters(Scenario::Factory).empty());
    Simulator sim;
    sim.setThermalModelRunning(false);
    const DeviceState fresh;
    applyScenario(sim, Scenario::Factory);
    for (uint16_t index = reg::FirstParam; index <= reg::LastParam; ++index) {
        EXPECT_EQ(sim.reg(index), fresh.reg(index)) << "register " << index;
    }
}

TEST(ScenarioTest, PlantChannelsDifferAndHoldValuesTheDeviceAccepts) {
    const auto writes = scenarioRegisters(Scenario::Plant);
    ASSERT_FALSE(writes.empty());
    for (const auto& [index, value] : writes) {
        const auto limits = paramLimits(index, kDefaultFirmware);
        ASSERT_TRUE(limits) << "register " << index;
        EXPECT_TRUE(limits->editable) << "register " << index;
        const int signedValue = static_cast<int16_t>(value);
        EXPECT_GE(signedValue, limits->min) << "register " << index;
        EXPECT_LE(signedValue, limits->max) << "register " << index;
    }

    // Through the simulator's own entry point, as the program applies it.
    Simulator sim;
    sim.setThermalModelRunning(false);
    applyScenario(sim, Scenario::Plant);
    std::set<std::tuple<int, int, int>> setups;
    std::set<int> setpoints;
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto value = [&](reg::ChannelParam p) {
            return static_cast<int>(static_cast<int16_t>(sim.reg(reg::channelParam(channel, p))));
        };
        setups.emplace(value(reg::Use), value(reg::RelayLogic), value(reg::Setpoint));
        setpoints.insert(value(reg::Setpoint));
    }
    EXPECT_EQ(setpoints.size(), static_cast<size_t>(kChannels));
    EXPECT_EQ(setups, (std::set<std::tuple<int, int, int>>{
                          {2, 0, 150}, {1, 0, 45}, {1, 1, -18}, {0, 0, 30}}));
    EXPECT_EQ(sim.reg(reg::channelParam(1, reg::Hysteresis)), 3);
}

// What a panel polling every model step would see of each channel.
struct ChannelRecord {
    ExceededWatch exceeded;
    int relaySwitches = 0;
    bool relay = false;
    bool outputEverOn = false;
    int lowest = 1000; ///< shown temperature, from `settledFrom` on
    int highest = -1000;
};

struct PlantRun {
    std::array<ChannelRecord, kChannels> channels{};
    std::array<int, kChannels> atOneMinute{};
    DeviceState device;
};

PlantRun run(Scenario scenario, int minutes, int settledFrom) {
    PlantRun result;
    result.device = deviceIn(scenario);
    DeviceState& dev = result.device;
    ThermalModel model;
    for (int step = 1; step <= minutes * kStepsPerMinute; ++step) {
        model.step(dev);
        for (int c = 0; c < kChannels; ++c) {
            ChannelRecord& r = result.channels[c];
            const int t = shown(dev, c);
            r.exceeded.sample(t, param(dev, c, reg::Setpoint));
            if (relayOn(dev, c) != r.relay) {
                r.relay = !r.relay;
                ++r.relaySwitches;
            }
            r.outputEverOn = r.outputEverOn || r.relay || dev.reg(reg::FirstOutput + c) != 0;
            if (step > settledFrom * kStepsPerMinute) {
                r.lowest = std::min(r.lowest, t);
                r.highest = std::max(r.highest, t);
            }
            if (step == kStepsPerMinute) {
                result.atOneMinute[c] = t;
            }
        }
    }
    return result;
}

TEST(ScenarioTest, FactoryChannelsFloodThePanelWithAlarms) {
    // Four on/off heaters without hysteresis, sitting at their setpoint: the noise alone
    // takes them across it again and again. This is what the plant scenario avoids.
    const PlantRun r = run(Scenario::Factory, 10, 3);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_GT(r.channels[c].exceeded.raised(), 20) << "channel " << c + 1;
    }
}

TEST(ScenarioTest, PlantHeatsCyclesAndCools) {
    const PlantRun r = run(Scenario::Plant, 10, 3);
    const auto& oven = r.channels[0];
    const auto& tank = r.channels[1];
    const auto& freezer = r.channels[2];
    const auto& spare = r.channels[3];

    // The oven is still on its way up after a minute and has arrived after ten, its PID
    // power coming as relay pulses.
    EXPECT_GT(r.atOneMinute[0], 60);
    EXPECT_LT(r.atOneMinute[0], 140);
    EXPECT_GE(oven.lowest, 140);
    EXPECT_LE(oven.highest, 150);
    EXPECT_GT(oven.relaySwitches, 20);
    // The tank and the freezer swing through their whole hysteresis again and again.
    EXPECT_GE(tank.lowest, 41);
    EXPECT_LE(tank.lowest, 42);
    EXPECT_LE(tank.highest, 45);
    EXPECT_GT(tank.relaySwitches, 20);
    EXPECT_GE(freezer.lowest, -18);
    EXPECT_GE(freezer.highest, -15);
    EXPECT_LE(freezer.highest, -14);
    EXPECT_GT(freezer.relaySwitches, 20);
    // The spare channel is off: no load, room temperature.
    EXPECT_FALSE(spare.outputEverOn);
    EXPECT_NEAR(shown(r.device, 3), ThermalModel::kAmbient, ThermalModel::kAmbientRange + 1);
}

TEST(ScenarioTest, PlantSeldomPassesItsSetpoints) {
    // Longer than the trend strips' ten minutes: a demonstration runs on, and a settled
    // controller that flickers across its setpoint would flood the event list later.
    // Without the scene's script: its events are meant, the controller's tuning is not.
    const PlantRun r = run(Scenario::Plant, 30, 0);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_LE(r.channels[c].exceeded.raised(), 2) << "channel " << c + 1;
        EXPECT_FALSE(r.channels[c].exceeded.active()) << "channel " << c + 1;
    }
}

} // namespace
} // namespace kv840sim

namespace kv840sim {
namespace {

// What a panel polling every model step sees of the scripted plant: for each channel the
// minutes (model time) at which a fault or an exceeded setpoint began and ended.
struct Episode {
    double from;
    double to = -1; // -1 while it lasts
};
struct SceneRecord {
    std::array<std::vector<Episode>, kChannels> faults;
    std::array<std::vector<Episode>, kChannels> exceeded;
    std::array<SensorFault, kChannels> lastFault{};
};

void track(std::vector<Episode>& episodes, bool on, double minute) {
    const bool open = !episodes.empty() && episodes.back().to < 0;
    if (on && !open) {
        episodes.push_back({minute});
    } else if (!on && open) {
        episodes.back().to = minute;
    }
}

SceneRecord playPlant(int minutes, ThermalModel& model) {
    SceneRecord record;
    DeviceState dev = deviceIn(Scenario::Plant);
    ScenePlayer player(sceneScript(Scenario::Plant));
    std::array<ExceededWatch, kChannels> watches{};
    for (int step = 1; step <= minutes * kStepsPerMinute; ++step) {
        player.beforeStep(dev, model);
        model.step(dev);
        const double minute = static_cast<double>(step) / kStepsPerMinute;
        const uint16_t faults = dev.reg(reg::Faults);
        for (int c = 0; c < kChannels; ++c) {
            const bool faulty = (faults >> (c + 2)) & 1U || (faults >> (c + 6)) & 1U;
            track(record.faults[c], faulty, minute);
            if (faulty) {
                record.lastFault[c] = model.fault(c);
                track(record.exceeded[c], false, minute);
                continue;
            }
            watches[c].sample(shown(dev, c), param(dev, c, reg::Setpoint));
            track(record.exceeded[c], watches[c].active(), minute);
        }
    }
    return record;
}

TEST(SceneTest, FactoryHasNoScript) {
    EXPECT_TRUE(sceneScript(Scenario::Factory).events.empty());
    // Through the simulator: twenty minutes of model time bring no fault.
    Simulator sim;
    sim.setThermalModelRunning(false);
    applyScenario(sim, Scenario::Factory);
    sim.stepModel(20 * kStepsPerMinute);
    EXPECT_EQ(sim.reg(reg::Faults), 0);
}

TEST(SceneTest, PlantBringsEventsInTheFirstMinutesAndAgainEveryCycle) {
    ThermalModel model;
    const SceneRecord r = playPlant(27, model);
    // Minutes into each ten-minute cycle at which an episode begins and ends.
    struct Expected {
        int channel;
        bool fault;
        double from;
        double to;
    };
    const Expected expected[] = {
        {2, true, 1.0, 2.0},    // the freezer's sensor breaks
        {1, false, 2.25, 2.75}, // the tank's setpoint lowered below its water
        {1, true, 6.0, 6.5},    // the tank's sensor short-circuits
    };
    for (const Expected& e : expected) {
        const auto& episodes = e.fault ? r.faults[e.channel] : r.exceeded[e.channel];
        std::vector<Episode> found;
        for (const Episode& ep : episodes) {
            if (std::abs(std::fmod(ep.from, 10.0) - e.from) < 0.01) {
                found.push_back(ep);
            }
        }
        ASSERT_EQ(found.size(), 3U) << "channel " << e.channel + 1 << " from " << e.from;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].to - found[i].from, e.to - e.from, 0.01) << i;
        }
    }
    EXPECT_EQ(r.lastFault[2], SensorFault::Break);
    EXPECT_EQ(r.lastFault[1], SensorFault::Short);
    // Little else: nothing in the first minute, no fault but these, and only the plant's
    // rare brush of a setpoint (a sample or two) besides.
    size_t total = 0;
    for (int c = 0; c < kChannels; ++c) {
        total += r.faults[c].size() + r.exceeded[c].size();
    }
    EXPECT_EQ(r.faults[2].size() + r.faults[1].size(), 6U);
    EXPECT_LE(total, 9U + 3U);
    for (int c = 0; c < kChannels; ++c) {
        for (const auto* episodes : {&r.faults[c], &r.exceeded[c]}) {
            if (!episodes->empty()) {
                EXPECT_GE(episodes->front().from, 1.0) << "channel " << c + 1;
            }
        }
    }
    EXPECT_TRUE(r.faults[0].empty());
    EXPECT_TRUE(r.faults[3].empty());
    EXPECT_TRUE(r.exceeded[3].empty());
}

TEST(SceneTest, SetpointComesBackUnlessTheOperatorChangedIt) {
    for (const bool operatorWrites : {false, true}) {
        DeviceState dev = deviceIn(Scenario::Plant);
        ThermalModel model;
        ScenePlayer player(sceneScript(Scenario::Plant));
        const uint16_t sp = reg::channelParam(1, reg::Setpoint);
        for (int step = 0; step < 3 * kStepsPerMinute; ++step) {
            if (step == 5 * kStepsPerMinute / 2) {
                EXPECT_EQ(dev.sreg(sp), 35);
                if (operatorWrites) {
                    dev.setReg(sp, 50);
                }
            }
            player.beforeStep(dev, model);
            model.step(dev);
        }
        EXPECT_EQ(dev.sreg(sp), operatorWrites ? 50 : 45) << operatorWrites;
    }
}

TEST(SceneTest, HandSetFaultIsNeitherReplacedNorMended) {
    DeviceState dev = deviceIn(Scenario::Plant);
    ThermalModel model;
    model.setFault(2, SensorFault::Short);
    ScenePlayer player(sceneScript(Scenario::Plant));
    for (int step = 0; step < 3 * kStepsPerMinute; ++step) {
        player.beforeStep(dev, model);
        model.step(dev);
        ASSERT_EQ(model.fault(2), SensorFault::Short) << "step " << step;
    }
}

TEST(SceneTest, SimulatorPlaysTheScriptInModelTime) {
    // Frozen, so only stepModel moves the script: the break comes with the 601st step.
    Simulator sim;
    sim.setThermalModelRunning(false);
    applyScenario(sim, Scenario::Plant);
    sim.stepModel(kStepsPerMinute);
    EXPECT_EQ(sim.sensorFault(2), SensorFault::None);
    sim.stepModel(1);
    EXPECT_EQ(sim.sensorFault(2), SensorFault::Break);
    EXPECT_EQ(sim.reg(reg::Faults), 1U << 8) << "breakage of channel 3";
    sim.stepModel(kStepsPerMinute);
    EXPECT_EQ(sim.sensorFault(2), SensorFault::None);

    // A new script replaces the old one; an empty one ends it.
    sim.playScene(SceneScript{});
    sim.stepModel(20 * kStepsPerMinute);
    EXPECT_EQ(sim.reg(reg::Faults), 0);
}

} // namespace
} // namespace kv840sim
