// Named starting states of the simulated device (kv840-sim --scenario NAME).
#ifndef KV840SIM_SCENARIO_H
#define KV840SIM_SCENARIO_H

#include "kv840sim/simulator.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kv840sim {

enum class Scenario {
    // Every parameter at its factory value: four identical on/off heaters at 30 degrees.
    // Tests rely on it; it stays the default.
    Factory,
    // A small installation at work, for demonstrations: channel 1 an oven heating up to
    // 150 degrees under PID, channel 2 a tank kept at 45 by on/off control with 3 degrees
    // of hysteresis, channel 3 a freezer held between -18 and -15 by an on/off cooler,
    // channel 4 switched off. Tuned so that the measured values seldom pass their
    // setpoints: a panel watching it shows a plant, not a stream of alarms.
    Plant,
};

// nullopt for a name that is not one of "factory" and "plant".
std::optional<Scenario> scenarioByName(std::string_view name);
std::string_view scenarioName(Scenario scenario);

// The parameter writes (register, raw value) that turn a factory-fresh device into the
// scenario, in the order they are made; none for Factory.
std::vector<std::pair<uint16_t, uint16_t>> scenarioRegisters(Scenario scenario);

// Makes those writes through the test back door (no range checks, no link needed).
void applyScenario(Simulator& sim, Scenario scenario);

} // namespace kv840sim

#endif
