#include "scenario.h"

#include "device.h"
#include "thermal_model.h"

#include <iterator>

namespace kv840sim {
namespace {

// One channel's control settings; parameters not named keep their factory values.
struct ChannelSetup {
    int use; // 0 off, 1 on/off, 2 PID
    int setpoint;
    int hysteresis;
    int relayLogic; // 0 heater, 1 cooler
    int pidBand;
    int pidIntegral;
    int pidDerivative;
    int pwmPeriod;
};

// The PID channel's band is narrow enough that, once settled, the plant stays within a
// few tenths of a degree of its setpoint, so the shown whole degrees do not flicker
// above it. The on/off channels switch off at the setpoint and on again a hysteresis
// away on the side the load works from; the freezer's excursions stay on the harmless
// side of a negative setpoint.
constexpr ChannelSetup kPlant[kChannels] = {
    {2, 150, 0, 0, 20, 120, 10, 10}, // oven
    {1, 45, 3, 0, 50, 20, 10, 10},   // water tank
    {1, -18, 3, 1, 50, 20, 10, 10},  // freezer
    {0, 30, 0, 0, 50, 20, 10, 10},   // spare, off
};

constexpr uint32_t kStepsPerMinute = 600;
constexpr uint32_t minutes(double m) {
    return static_cast<uint32_t>(m * kStepsPerMinute);
}

// Early enough that the first minutes of a demonstration show the event list, the FAULT
// lamp and the logged events at work, and late enough that the panel has drawn a quiet
// plant first. The oven's batch comes once it has settled.
constexpr uint32_t kPlantCycle = minutes(10);
const SceneEvent kPlantEvents[] = {
    {minutes(1), SceneEvent::Kind::SensorBreak, 2},
    {minutes(2), SceneEvent::Kind::SensorMended, 2},
    {minutes(2.25), SceneEvent::Kind::Setpoint, 1, 35},
    {minutes(2.75), SceneEvent::Kind::SetpointBack, 1},
    {minutes(6), SceneEvent::Kind::SensorShort, 1},
    {minutes(6.5), SceneEvent::Kind::SensorMended, 1},
};

} // namespace

SceneScript sceneScript(Scenario scenario) {
    SceneScript script;
    if (scenario == Scenario::Plant) {
        script.events.assign(std::begin(kPlantEvents), std::end(kPlantEvents));
        script.cycleSteps = kPlantCycle;
    }
    return script;
}

void ScenePlayer::beforeStep(DeviceState& device, ThermalModel& model) {
    const uint64_t at = m_script.cycleSteps > 0 ? m_steps % m_script.cycleSteps : m_steps;
    ++m_steps;
    for (const SceneEvent& e : m_script.events) {
        if (e.atStep != at || e.channel < 0 || e.channel >= kChannels) {
            continue;
        }
        const auto c = static_cast<size_t>(e.channel);
        switch (e.kind) {
        case SceneEvent::Kind::SensorBreak:
        case SceneEvent::Kind::SensorShort:
            // A fault set by hand (--fault, a test) is left as it is.
            if (model.fault(e.channel) == SensorFault::None) {
                model.setFault(e.channel, e.kind == SceneEvent::Kind::SensorBreak
                                              ? SensorFault::Break
                                              : SensorFault::Short);
                m_struck[c] = true;
            }
            break;
        case SceneEvent::Kind::SensorMended:
            if (m_struck[c]) {
                model.setFault(e.channel, SensorFault::None);
                m_struck[c] = false;
            }
            break;
        case SceneEvent::Kind::PlantChange:
            model.setTemperature(e.channel, model.temperature(e.channel) + e.degrees);
            break;
        case SceneEvent::Kind::Setpoint: {
            const uint16_t index = reg::channelParam(e.channel, reg::Setpoint);
            const auto value = static_cast<uint16_t>(static_cast<int16_t>(e.degrees));
            m_setpoints[c] = {device.reg(index), value};
            device.setReg(index, value);
            break;
        }
        case SceneEvent::Kind::SetpointBack: {
            const uint16_t index = reg::channelParam(e.channel, reg::Setpoint);
            if (m_setpoints[c] && device.reg(index) == m_setpoints[c]->second) {
                device.setReg(index, m_setpoints[c]->first);
            }
            m_setpoints[c].reset();
            break;
        }
        }
    }
}

std::optional<Scenario> scenarioByName(std::string_view name) {
    if (name == "factory") {
        return Scenario::Factory;
    }
    if (name == "plant") {
        return Scenario::Plant;
    }
    return std::nullopt;
}

std::string_view scenarioName(Scenario scenario) {
    return scenario == Scenario::Plant ? "plant" : "factory";
}

std::vector<std::pair<uint16_t, uint16_t>> scenarioRegisters(Scenario scenario) {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    if (scenario != Scenario::Plant) {
        return writes;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        const ChannelSetup& s = kPlant[channel];
        const auto put = [&](reg::ChannelParam param, int value) {
            writes.emplace_back(reg::channelParam(channel, param), static_cast<uint16_t>(value));
        };
        put(reg::Use, s.use);
        put(reg::Setpoint, s.setpoint);
        put(reg::Hysteresis, s.hysteresis);
        put(reg::RelayLogic, s.relayLogic);
        put(reg::PidBand, s.pidBand);
        put(reg::PidIntegral, s.pidIntegral);
        put(reg::PidDerivative, s.pidDerivative);
        put(reg::PwmPeriod, s.pwmPeriod);
    }
    return writes;
}

namespace {

template <class Target>
void applyScenarioTo(Target& target, Scenario scenario) {
    for (const auto& [index, value] : scenarioRegisters(scenario)) {
        target.setReg(index, value);
    }
    target.playScene(sceneScript(scenario));
}

} // namespace

void applyScenario(Simulator& sim, Scenario scenario) {
    applyScenarioTo(sim, scenario);
}

void applyScenario(SimulatedDevice& device, Scenario scenario) {
    applyScenarioTo(device, scenario);
}

} // namespace kv840sim
