/*
 * Simulates each channel's temperature, runs the device's own controller on it, and writes the
 * results into the device's live registers. For each channel, step() moves the ambient a little,
 * advances the plant temperature, forms the measured value from noise, slope and shift, smooths it
 * for the PID, then calls control(). control() picks remote load, fault behaviour, on/off, PID or
 * off, and PID and remote PWM channels go through pwm(). publish() then packs the relay and fault
 * bits and writes temperatures and outputs. All channels share one noise generator in a fixed
 * order, so the sequence depends only on how many steps have run.
 */
#include "thermal_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv840sim {
namespace {

// Rounds to whole degrees and keeps the result strictly between the two fault markers.
int16_t shownTemperature(double measured) {
    // Keep real readings clear of the fault markers.
    const double clamped =
        std::clamp(std::round(measured), double{kShortMarker + 1}, double{kBreakMarker - 1});
    return static_cast<int16_t>(clamped);
}

} // namespace

ThermalModel::ThermalModel() {
    for (auto& ch : channels_) {
        ch.temperature = kAmbient;
        ch.measured = kAmbient;
    }
}

double ThermalModel::noise() {
    // xorshift64*: fixed seed, so a stepped model is reproducible.
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const uint64_t r = random_ * 0x2545F4914F6CDD1DULL;
    // The top 53 bits over 2^53 give a value in [0,1), mapped to [-kNoise, kNoise). For example,
    // 0.75 gives 0.5 × 0.3 = 0.15 degrees.
    const double unit = static_cast<double>(r >> 11) / static_cast<double>(1ULL << 53);
    return (unit * 2.0 - 1.0) * kNoise;
}

void ThermalModel::setFault(int channel, SensorFault fault) {
    channels_[channel].fault = fault;
}

void ThermalModel::step(DeviceState& device) {
    for (int i = 0; i < kChannels; ++i) {
        Channel& ch = channels_[i];
        // Relay logic 1 marks a cooler, so the load then pulls the temperature down.
        const bool cooler = device.reg(reg::channelParam(i, reg::RelayLogic)) == 1;
        const double load = cooler ? -kCoolRate : kHeatRate;
        // noise()/kNoise lies in [-1,1), so the ambient moves at most kAmbientWalk per step and
        // stays within 20 to 24 degrees.
        ch.ambient = std::clamp(ch.ambient + noise() / kNoise * kAmbientWalk,
                                kAmbient - kAmbientRange, kAmbient + kAmbientRange);
        // Euler step. For example, at ambient with a heater on full power, the temperature rises
        // by 0.1 × 1.5 = 0.15 degrees per step.
        ch.temperature +=
            kStepSeconds * ((ch.ambient - ch.temperature) / kTimeConstant + load * ch.power);
        // The slope register is in hundredths (100 means 1.0); the shift is added in degrees after
        // scaling.
        const double slope = device.sreg(reg::channelParam(i, reg::Slope)) / 100.0;
        const double shift = device.sreg(reg::channelParam(i, reg::Shift));
        ch.measured = (ch.temperature + noise()) * slope + shift;
        // Low-pass with weight 0.1/2.0 = 0.05 per step, so the PID input follows the measurement
        // over about two seconds.
        ch.filtered += (ch.measured - ch.filtered) * (kStepSeconds / kPidInputFilter);
        control(device, i, ch);
    }
    publish(device);
}

// Remote load control takes precedence over sensor faults, and both over the configured control
// mode.
void ThermalModel::control(const DeviceState& device, int index, Channel& ch) {
    if (device.remoteLoadControl()) {
        // The link drives the load directly; the device only carries it out.
        ch.output = std::clamp<int>(device.sreg(reg::FirstOutput + index), 0, 100);
        ch.hasLastError = false;
        // A PID channel turns the written percent into PWM switching; any other channel treats a
        // nonzero value as relay on.
        if (device.reg(reg::channelParam(index, reg::Use)) == 2) {
            pwm(device, index, ch);
        } else {
            ch.relay = ch.output != 0;
            ch.power = ch.relay ? 1.0 : 0.0;
        }
        return;
    }
    if (ch.fault != SensorFault::None) {
        // Act decides what the load does without a sensor.
        const bool on = device.reg(reg::Act) == 1;
        ch.relay = on;
        ch.power = on ? 1.0 : 0.0;
        // The output is 100 on a PID channel and 1 otherwise, matching the units of the output
        // register.
        ch.output = on ? (device.reg(reg::channelParam(index, reg::Use)) == 2 ? 100 : 1) : 0;
        ch.integral = 0.0;
        ch.hasLastError = false;
        return;
    }
    // 1 is on/off and 2 is PID; any other value switches the load off and clears the controller's
    // memory.
    switch (device.reg(reg::channelParam(index, reg::Use))) {
    case 1:
        onOff(device, index, ch);
        break;
    case 2:
        pid(device, index, ch);
        break;
    default:
        ch.relay = false;
        ch.power = 0.0;
        ch.output = 0;
        ch.integral = 0.0;
        ch.hasLastError = false;
        break;
    }
}

// Example for a heater with setpoint 50 and hysteresis 2: on below 48, off at 50 or above,
// unchanged in between. A negative hysteresis acts like its absolute value.
void ThermalModel::onOff(const DeviceState& device, int index, Channel& ch) {
    const double setpoint = device.sreg(reg::channelParam(index, reg::Setpoint));
    const double band = std::abs(device.sreg(reg::channelParam(index, reg::Hysteresis)));
    const bool cooler = device.reg(reg::channelParam(index, reg::RelayLogic)) == 1;
    // Switch off at the setpoint, on again once the temperature has left it by
    // the hysteresis; in between the relay keeps its state.
    if (cooler) {
        if (ch.measured > setpoint + band) {
            ch.relay = true;
        } else if (ch.measured <= setpoint) {
            ch.relay = false;
        }
    } else {
        if (ch.measured < setpoint - band) {
            ch.relay = true;
        } else if (ch.measured >= setpoint) {
            ch.relay = false;
        }
    }
    ch.power = ch.relay ? 1.0 : 0.0;
    ch.output = ch.relay ? 1 : 0;
    ch.integral = 0.0;
    ch.hasLastError = false;
}

void ThermalModel::pid(const DeviceState& device, int index, Channel& ch) {
    const double setpoint = device.sreg(reg::channelParam(index, reg::Setpoint));
    const bool cooler = device.reg(reg::channelParam(index, reg::RelayLogic)) == 1;
    // A band of at least 1 keeps the 100/band scale finite.
    const double band = std::max<int>(1, device.sreg(reg::channelParam(index, reg::PidBand)));
    const double ti = device.sreg(reg::channelParam(index, reg::PidIntegral));
    const double td = device.sreg(reg::channelParam(index, reg::PidDerivative));

    // The sign is chosen so that a positive error always asks for more output, for heater and
    // cooler alike.
    const double error = cooler ? ch.filtered - setpoint : setpoint - ch.filtered;
    // The first PID step after any other mode has no derivative, so a stale lastError cannot cause
    // a jump.
    const double derivative = ch.hasLastError ? (error - ch.lastError) / kStepSeconds : 0.0;
    ch.lastError = error;
    ch.hasLastError = true;

    const auto percent = [&](double integral) {
        // Ti of 0 or less disables the integral term.
        const double integralTerm = ti > 0 ? integral / ti : 0.0;
        // Example: band 10, error 2, no integral or derivative gives 100/10 × 2 = 20 percent.
        return 100.0 / band * (error + integralTerm + td * derivative);
    };
    // candidate is the integral including this step's error, tried before it is kept.
    const double candidate = ch.integral + error * kStepSeconds;
    const double u = percent(candidate);
    // Anti-windup: integrate only while the output is not pinned in the
    // direction the error pushes it.
    if ((u < 100.0 || error < 0) && (u > 0.0 || error > 0)) {
        ch.integral = candidate;
    }
    // The output comes from the integral actually kept, clamped to 0..100 and rounded.
    ch.output = static_cast<int>(std::lround(std::clamp(percent(ch.integral), 0.0, 100.0)));
    pwm(device, index, ch);
}

void ThermalModel::pwm(const DeviceState& device, int index, Channel& ch) {
    // The period is at least 1 s. The phase advances 0.1 s per step and wraps to 0 at the period.
    const double period = std::max<int>(1, device.sreg(reg::channelParam(index, reg::PwmPeriod)));
    ch.pwmPhase += kStepSeconds;
    if (ch.pwmPhase >= period) {
        ch.pwmPhase = 0.0;
    }
    // The plant sees the mean power; the relay word shows the PWM switching.
    ch.power = ch.output / 100.0;
    // Example: period 10 s, output 30 gives the relay on while the phase is below 3 s, that is 30
    // of every 100 steps.
    ch.relay = ch.pwmPhase < period * ch.power;
}

// Channel index i sets relay bit i+1, short bit i+2 and break bit i+6.
void ThermalModel::publish(DeviceState& device) const {
    uint16_t relays = 0;
    uint16_t faults = 0;
    for (int i = 0; i < kChannels; ++i) {
        const Channel& ch = channels_[i];
        const int n = i + 1;
        if (ch.relay) {
            relays |= static_cast<uint16_t>(1U << n);
        }
        // A faulted channel shows its marker instead of a temperature.
        int16_t shown = shownTemperature(ch.measured);
        if (ch.fault == SensorFault::Short) {
            faults |= static_cast<uint16_t>(1U << (n + 1));
            shown = kShortMarker;
        } else if (ch.fault == SensorFault::Break) {
            faults |= static_cast<uint16_t>(1U << (n + 5));
            shown = kBreakMarker;
        }
        device.setReg(static_cast<uint16_t>(reg::FirstTemperature + i),
                      static_cast<uint16_t>(shown));
        // Under remote control the output registers keep whatever the link wrote.
        if (!device.remoteLoadControl()) {
            device.setReg(static_cast<uint16_t>(reg::FirstOutput + i),
                          static_cast<uint16_t>(ch.output));
        }
    }
    device.setReg(reg::Relays, relays);
    device.setReg(reg::Faults, faults);
}

} // namespace kv840sim
