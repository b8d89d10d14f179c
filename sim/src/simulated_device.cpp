/*
 * Implements SimulatedDevice as a locked front over its Impl. The register state, thermal model
 * and scene are guarded by stateMutex, while the fault settings, their counters and the struck
 * tallies are guarded by faultMutex. tick() advances the scene and then the model by one step, but
 * only while the model runs. plan() turns a request frame into an AnswerPlan: whether to answer,
 * the bytes to send, how to split them, how long to wait first and whether to hang up. Setters of
 * every-Nth faults also zero their counter, so counting restarts from the next request.
 */
#include "device_unit.h"

namespace kv840sim {

SimulatedDevice::Impl::Impl(uint8_t address) {
    device.setAddress(address);
    // Publishes the model's readings at once, so the registers show them before any step is taken.
    model.publish(device);
}

void SimulatedDevice::Impl::tick() {
    // Checked under the state lock, so that once a caller has frozen the
    // model and set registers, no step that began earlier rewrites them.
    std::lock_guard state(stateMutex);
    // The scene acts before the model steps, as ScenePlayer requires, so the step publishes what
    // the scene changed.
    if (modelRunning.load()) {
        scene.beforeStep(device, model);
        model.step(device);
    }
}

std::optional<AnswerPlan> SimulatedDevice::Impl::plan(const rtu::Frame& request) {
    AnswerPlan plan;
    std::lock_guard state(stateMutex);
    // A frame that is too short or addressed elsewhere yields nullopt and does not count as
    // received.
    if (request.size() < 4 || request[0] != device.address()) {
        return std::nullopt; // another device's frame, or a broadcast
    }
    received.fetch_add(1);
    // Both locks are held from here on, taken in the order stateMutex then faultMutex.
    std::lock_guard lock(faultMutex);
    // A silent device returns before hasAnswer is set, and none of the every-Nth counters advance.
    if (faults.silent) {
        ++struck.silenced;
        return plan;
    }
    // With closeEvery 3, closeCount reaches 3 on the third request and plans a hang-up. This is
    // decided before the drop check, so a dropped request can still hang up.
    plan.hangUp = faults.closeEvery != 0 && ++faults.closeCount % faults.closeEvery == 0;
    if (plan.hangUp) {
        ++struck.hangUps;
    }
    // A dropped request leaves the corrupt and hold counters where they are, so those faults count
    // only requests that are answered.
    if (faults.dropEvery != 0 && ++faults.dropCount % faults.dropEvery == 0) {
        ++struck.dropped;
        return plan;
    }
    plan.hasAnswer = true;
    if (faults.exception != 0) {
        plan.answer = rtu::exceptionAnswer(request[0], request[1], faults.exception);
        ++struck.exceptions;
    } else {
        plan.answer = device.answer(request);
    }
    // Readdressing happens before corruption, so a corrupted answer spoils the recomputed CRC.
    if (faults.answerAddress) {
        rtu::readdress(plan.answer, *faults.answerAddress);
        ++struck.readdressed;
    }
    if (faults.corruptEvery != 0 && ++faults.corruptCount % faults.corruptEvery == 0) {
        // Flips bits of the answer's last byte, which is the high CRC byte in frames built by
        // appendCrc.
        plan.answer.back() ^= 0x5A;
        ++struck.corrupted;
    }
    const std::size_t size = plan.answer.size();
    switch (faults.split) {
    case SplitMode::None:
        plan.pieces = {size};
        break;
    case SplitMode::ByteByByte:
        plan.pieces.assign(size, 1);
        break;
    case SplitMode::Halves:
        // For example, a 7-byte answer is sent as 3 bytes and then 4.
        plan.pieces = {size / 2, size - size / 2};
        break;
    }
    // The plain delay applies to every answer, and a hold-back adds to it.
    plan.leadMicros = std::chrono::duration_cast<std::chrono::microseconds>(faults.delay).count();
    // With holdNth 3 and no repeat, only the third request is held: at count 6 the remainder is 0
    // but 6 differs from 3. With holdRepeat set, every third request is held.
    if (faults.holdNth != 0 && ++faults.holdCount % faults.holdNth == 0 &&
        (faults.holdRepeat || faults.holdCount == faults.holdNth)) {
        plan.leadMicros +=
            std::chrono::duration_cast<std::chrono::microseconds>(faults.hold).count();
        ++struck.heldBack;
    }
    return plan;
}

// ---------------------------------------------------------------- public API

SimulatedDevice::SimulatedDevice(uint8_t address) : d(std::make_unique<Impl>(address)) {}
SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::setAddress(uint8_t address) {
    std::lock_guard lock(d->stateMutex);
    d->device.setAddress(address);
}

uint8_t SimulatedDevice::address() const {
    std::lock_guard lock(d->stateMutex);
    return d->device.address();
}

void SimulatedDevice::setDeviceId(uint16_t id) {
    std::lock_guard lock(d->stateMutex);
    d->device.setReg(reg::DeviceId, id);
}

void SimulatedDevice::setFirmware(uint16_t fw) {
    std::lock_guard lock(d->stateMutex);
    d->device.setFirmware(fw);
}

uint16_t SimulatedDevice::reg(uint16_t index) const {
    std::lock_guard lock(d->stateMutex);
    // An index outside the map reads 0 without touching the device.
    return inMap(index) ? d->device.reg(index) : 0;
}

void SimulatedDevice::setReg(uint16_t index, uint16_t value) {
    std::lock_guard lock(d->stateMutex);
    d->device.setReg(index, value);
}

void SimulatedDevice::setSensorFault(int channel, SensorFault fault) {
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    std::lock_guard lock(d->stateMutex);
    d->model.setFault(channel, fault);
    d->model.publish(d->device); // visible at once, also with the model frozen
}

SensorFault SimulatedDevice::sensorFault(int channel) const {
    if (channel < 0 || channel >= kChannels) {
        return SensorFault::None;
    }
    std::lock_guard lock(d->stateMutex);
    return d->model.fault(channel);
}

void SimulatedDevice::setThermalModelRunning(bool on) {
    std::lock_guard lock(d->stateMutex);
    d->modelRunning.store(on);
}

void SimulatedDevice::setDistinctRegisters() {
    std::lock_guard lock(d->stateMutex);
    // Freezing the model keeps the values from being overwritten. Each mapped register from Relays
    // upward then reads 1000 plus its index, so index 40 reads 1040.
    d->modelRunning.store(false);
    for (uint16_t index = reg::Relays; index < reg::Count; ++index) {
        if (inMap(index)) {
            d->device.setReg(index, static_cast<uint16_t>(1000 + index));
        }
    }
}

// Steps whether or not modelRunning is set, so a frozen model can still be advanced by hand, scene
// events included.
void SimulatedDevice::stepModel(unsigned steps) {
    std::lock_guard lock(d->stateMutex);
    for (unsigned i = 0; i < steps; ++i) {
        d->scene.beforeStep(d->device, d->model);
        d->model.step(d->device);
    }
}

void SimulatedDevice::playScene(const SceneScript& script) {
    std::lock_guard lock(d->stateMutex);
    // A fresh player restarts the step count at 0 and forgets which faults and setpoints the
    // previous scene made.
    d->scene = ScenePlayer(script);
}

void SimulatedDevice::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(d->faultMutex);
    // Negative delays are clamped to zero.
    d->faults.delay = delay < std::chrono::milliseconds{0} ? std::chrono::milliseconds{0} : delay;
}

void SimulatedDevice::setHoldBack(std::chrono::milliseconds delay, unsigned nth, bool repeat) {
    std::lock_guard lock(d->faultMutex);
    // A hold-back needs both a positive delay and a nonzero nth; otherwise both are zeroed and
    // plan() never holds.
    const bool on = delay > std::chrono::milliseconds{0} && nth != 0;
    d->faults.hold = on ? delay : std::chrono::milliseconds{0};
    d->faults.holdNth = on ? nth : 0;
    d->faults.holdRepeat = repeat;
    d->faults.holdCount = 0;
}

void SimulatedDevice::setDropEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.dropEvery = n;
    d->faults.dropCount = 0;
}

void SimulatedDevice::setCorruptCrcEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.corruptEvery = n;
    d->faults.corruptCount = 0;
}

void SimulatedDevice::setAnswerAddress(std::optional<uint8_t> address) {
    std::lock_guard lock(d->faultMutex);
    d->faults.answerAddress = address;
}

void SimulatedDevice::setSplitMode(SplitMode mode) {
    std::lock_guard lock(d->faultMutex);
    d->faults.split = mode;
}

void SimulatedDevice::setForcedException(uint8_t code) {
    std::lock_guard lock(d->faultMutex);
    d->faults.exception = code;
}

void SimulatedDevice::setSilent(bool silent) {
    std::lock_guard lock(d->faultMutex);
    d->faults.silent = silent;
}

bool SimulatedDevice::silent() const {
    std::lock_guard lock(d->faultMutex);
    return d->faults.silent;
}

void SimulatedDevice::setCloseTcpEvery(unsigned n) {
    std::lock_guard lock(d->faultMutex);
    d->faults.closeEvery = n;
    d->faults.closeCount = 0;
}

uint64_t SimulatedDevice::requestsAnswered() const {
    // The counter is atomic, so it is read without taking either mutex.
    return d->answered.load();
}

uint64_t SimulatedDevice::framesReceived() const {
    return d->received.load();
}

FaultCounts SimulatedDevice::faultCounts() const {
    std::lock_guard lock(d->faultMutex);
    return d->struck;
}

} // namespace kv840sim
