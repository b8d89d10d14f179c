// Named starting states of the simulated device (kv840-sim --scenario NAME).
#ifndef KV840SIM_SCENARIO_H
#define KV840SIM_SCENARIO_H

#include "device.h"
#include "kv840sim/bus.h"
#include "kv840sim/simulator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kv840sim {

class ThermalModel;

enum class Scenario {
    // Every parameter at its factory value: four identical on/off heaters at 30 degrees.
    // Tests rely on it; it stays the default.
    Factory,
    // A small installation at work, for demonstrations: channel 1 an oven heating up to
    // 150 degrees under PID, channel 2 a tank kept at 45 by on/off control with 3 degrees
    // of hysteresis, channel 3 a freezer held between -18 and -15 by an on/off cooler,
    // channel 4 switched off. Tuned so that the measured values seldom pass their
    // setpoints on their own: a panel watching it shows a plant, not a stream of alarms.
    // Its script (sceneScript) brings an event now and then instead.
    Plant,
};

// nullopt for a name that is not one of "factory" and "plant".
std::optional<Scenario> scenarioByName(std::string_view name);
std::string_view scenarioName(Scenario scenario);

// The parameter writes (register, raw value) that turn a factory-fresh device into the
// scenario, in the order they are made; none for Factory.
std::vector<std::pair<uint16_t, uint16_t>> scenarioRegisters(Scenario scenario);

// One thing that happens to the plant at a moment of model time.
struct SceneEvent {
    enum class Kind {
        SensorBreak,  // the channel's sensor breaks, unless it is faulty already
        SensorShort,  // ... or short-circuits
        SensorMended, // a fault that the scene made is gone (one set otherwise stays)
        PlantChange,  // `degrees` added to the plant's temperature: a cold batch, hot water
        Setpoint,     // SP of the channel set to `degrees`, as an operator would
        SetpointBack, // SP back to what the last Setpoint replaced, unless changed since
    };
    uint32_t atStep; // model steps (100 ms) from the start of the cycle
    Kind kind;
    int channel; // 0..3
    int degrees = 0;
};

// Events in any order; with cycleSteps > 0 they come again every cycleSteps steps
// (each atStep below it), with 0 they come once.
struct SceneScript {
    std::vector<SceneEvent> events;
    uint32_t cycleSteps = 0;
};

// The plant's script: every ten minutes of model time, from one minute after the start,
// the freezer's sensor breaks for a minute, the tank's setpoint is lowered to 35 for half
// a minute (exceeded at once and cleared at once: a crossing made by the water's slow
// cooling would flicker with the noise and flood the event list), and later the tank's
// sensor short-circuits for half a minute. A setpoint the operator changed meanwhile is
// left as they set it. Factory: no events.
SceneScript sceneScript(Scenario scenario);

// Plays a script against a model, one step at a time.
class ScenePlayer {
public:
    ScenePlayer() = default;
    explicit ScenePlayer(SceneScript script) : m_script(std::move(script)) {}

    // Makes the events due at the step about to be taken, then counts that step. Call it
    // right before ThermalModel::step(), which publishes what changed.
    void beforeStep(DeviceState& device, ThermalModel& model);
    uint64_t steps() const { return m_steps; }

private:
    SceneScript m_script;
    uint64_t m_steps = 0;
    std::array<bool, kChannels> m_struck{}; // the channel's sensor fault is the scene's doing
    // Per channel: the setpoint a Setpoint event replaced and the one it wrote.
    std::array<std::optional<std::pair<uint16_t, uint16_t>>, kChannels> m_setpoints{};
};

// Makes the scenario's register writes through the test back door (no range checks, no
// link needed) and starts its script from the next model step.
void applyScenario(Simulator& sim, Scenario scenario);
void applyScenario(SimulatedDevice& device, Scenario scenario);

} // namespace kv840sim

#endif
