// A small plant and controller per channel, so that the panel has something
// worth watching: each channel is a lumped mass that loses heat to a fixed
// ambient and is heated (rt.N = 0) or cooled (rt.N = 1) by its load. The
// controller is the device's own: on/off with hysteresis HS.N, or PID giving a
// power in percent that a PWM of period t.N turns into relay switching.
// With rS.A = 2 the load outputs are whatever the link last wrote.
#ifndef KV840SIM_THERMAL_MODEL_H
#define KV840SIM_THERMAL_MODEL_H

#include "device.h"
#include "kv840sim/simulator.h"

#include <array>
#include <cstdint>

namespace kv840sim {

class ThermalModel {
public:
    static constexpr double kStepSeconds = 0.1;
    static constexpr double kAmbient = 22.0;
    // Plant: temperature time constant, heating and cooling rates at full power.
    static constexpr double kTimeConstant = 120.0; // s
    static constexpr double kHeatRate = 1.5;       // degrees per second
    static constexpr double kCoolRate = 0.6;       // degrees per second
    // Measurement noise: uniform in +-kNoise degrees, from a fixed-seed generator
    // so that a stepped model is reproducible.
    static constexpr double kNoise = 0.3;
    // The room around each channel wanders slowly (a bounded random walk) so
    // that even an idle channel's trend is not a flat line.
    static constexpr double kAmbientWalk = 0.05; // degrees per step at most
    static constexpr double kAmbientRange = 2.0; // degrees either side of kAmbient
    // The PID works on a smoothed measurement; its derivative would otherwise
    // amplify the noise into full-scale swings.
    static constexpr double kPidInputFilter = 2.0; // s

    ThermalModel();

    // One step of kStepSeconds: plant, measurement, controller; then publish().
    void step(DeviceState& device);
    // Writes the live registers (relays, faults, temperatures, and the load
    // outputs unless under remote control) from the current state.
    void publish(DeviceState& device) const;

    void setFault(int channel, SensorFault fault);
    SensorFault fault(int channel) const { return channels_[channel].fault; }
    double temperature(int channel) const { return channels_[channel].temperature; }
    void setTemperature(int channel, double t) { channels_[channel].temperature = t; }

private:
    struct Channel {
        double temperature = kAmbient; // of the plant
        double ambient = kAmbient;
        double measured = kAmbient; // as the device shows it (noise, Sh, KU)
        double power = 0.0;         // 0..1 delivered to the load
        int output = 0;             // load output register: relay 0/1 or percent
        bool relay = false;
        double integral = 0.0;      // PID: integral of the error, degree-seconds
        double filtered = kAmbient; // PID input: measurement through a low-pass
        double lastError = 0.0;
        bool hasLastError = false;
        double pwmPhase = 0.0; // seconds into the current PWM period
        SensorFault fault = SensorFault::None;
    };

    double noise();
    void control(const DeviceState& device, int index, Channel& ch);
    void onOff(const DeviceState& device, int index, Channel& ch);
    void pid(const DeviceState& device, int index, Channel& ch);
    void pwm(const DeviceState& device, int index, Channel& ch);

    std::array<Channel, kChannels> channels_{};
    uint64_t random_ = 0x2545F4914F6CDD1DULL;
};

} // namespace kv840sim

#endif
