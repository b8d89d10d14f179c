#include "scenario.h"

#include "device.h"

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

} // namespace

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

void applyScenario(Simulator& sim, Scenario scenario) {
    for (const auto& [index, value] : scenarioRegisters(scenario)) {
        sim.setReg(index, value);
    }
}

} // namespace kv840sim
