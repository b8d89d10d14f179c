/*
 * Presents the single-device Simulator by delegating to a Line that holds one SimulatedDevice
 * added at address 1. Transport, wire-time, converter, raw-send and logging calls go to the line;
 * register, model, scene and fault calls go to the device. It also computes how long a serial
 * exchange occupies the wire from the baud rate and the character framing.
 */
#include "kv840sim/simulator.h"

#include "line.h"

namespace kv840sim {

std::chrono::microseconds serialCharactersTime(double characters, unsigned baud, unsigned dataBits,
                                               Parity parity, unsigned stopBits) {
    // A baud rate of 0 means no wire time is simulated.
    if (baud == 0) {
        return std::chrono::microseconds{0};
    }
    // Bits per character are a start bit, the data bits, a parity bit unless parity is None, and
    // the stop bits; for example, 8N1 gives 10.
    const unsigned bits = 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits;
    const double micros = characters * bits * 1e6 / baud;
    // Rounded to the nearest microsecond. For example, 8 characters at 9600 baud 8N1 take
    // 80e6/9600 = 8333.3, which gives 8333 µs.
    return std::chrono::microseconds{static_cast<int64_t>(micros + 0.5)};
}

std::chrono::microseconds exchangeWireTime(std::size_t requestBytes, std::size_t answerBytes,
                                           unsigned baud, unsigned dataBits, Parity parity,
                                           unsigned stopBits) {
    // Adds the 3.5-character silence Modbus RTU puts between frames. For example, an 8-byte
    // request and a 7-byte answer at 9600 8N1 take 18.5 × 10 × 1e6 / 9600 ≈ 19271 µs.
    return serialCharactersTime(static_cast<double>(requestBytes) + 3.5 +
                                    static_cast<double>(answerBytes),
                                baud, dataBits, parity, stopBits);
}

// A line with a single device on it.
struct Simulator::Impl {
    Line line;
    // Members are built in declaration order, so this reference is bound only after line exists;
    // placing it above line would call addDevice on an unbuilt Line.
    SimulatedDevice& device = *line.addDevice(1);
};

Simulator::Simulator() : d(std::make_unique<Impl>()) {}
Simulator::~Simulator() = default;

bool Simulator::startTcp(const std::string& host, uint16_t port) {
    return d->line.startTcp(host, port);
}

bool Simulator::startUdp(const std::string& host, uint16_t port) {
    return d->line.startUdp(host, port);
}

bool Simulator::startPty(const std::string& linkPath) {
    return d->line.startPty(linkPath);
}

uint16_t Simulator::tcpPort() const {
    return d->line.tcpPort();
}

uint16_t Simulator::udpPort() const {
    return d->line.udpPort();
}

std::string Simulator::ptySlavePath() const {
    return d->line.ptySlavePath();
}

void Simulator::stop() {
    d->line.stop();
}

std::string Simulator::lastError() const {
    return d->line.lastError();
}

void Simulator::setAddress(uint8_t address) {
    d->device.setAddress(address);
}

uint8_t Simulator::address() const {
    return d->device.address();
}

void Simulator::setDeviceId(uint16_t id) {
    d->device.setDeviceId(id);
}

void Simulator::setFirmware(uint16_t fw) {
    d->device.setFirmware(fw);
}

uint16_t Simulator::reg(uint16_t index) const {
    return d->device.reg(index);
}

void Simulator::setReg(uint16_t index, uint16_t value) {
    d->device.setReg(index, value);
}

void Simulator::setSensorFault(int channel, SensorFault fault) {
    d->device.setSensorFault(channel, fault);
}

SensorFault Simulator::sensorFault(int channel) const {
    return d->device.sensorFault(channel);
}

void Simulator::setThermalModelRunning(bool on) {
    d->device.setThermalModelRunning(on);
}

void Simulator::setDistinctRegisters() {
    d->device.setDistinctRegisters();
}

void Simulator::stepModel(unsigned steps) {
    d->device.stepModel(steps);
}

void Simulator::playScene(const SceneScript& script) {
    d->device.playScene(script);
}

void Simulator::setAnswerDelay(std::chrono::milliseconds delay) {
    d->device.setAnswerDelay(delay);
}

void Simulator::setHoldBack(std::chrono::milliseconds delay, unsigned nth, bool repeat) {
    d->device.setHoldBack(delay, nth, repeat);
}

void Simulator::setDropEvery(unsigned n) {
    d->device.setDropEvery(n);
}

void Simulator::setCorruptCrcEvery(unsigned n) {
    d->device.setCorruptCrcEvery(n);
}

void Simulator::setAnswerAddress(std::optional<uint8_t> address) {
    d->device.setAnswerAddress(address);
}

void Simulator::setSplitMode(SplitMode mode) {
    d->device.setSplitMode(mode);
}

void Simulator::setForcedException(uint8_t code) {
    d->device.setForcedException(code);
}

void Simulator::setSilent(bool silent) {
    d->device.setSilent(silent);
}

void Simulator::closeTcpConnection() {
    d->line.closeTcpConnection();
}

// The hang-up cadence belongs to the device, which plans each hang-up per request, while
// closeTcpConnection acts on the line directly.
void Simulator::setCloseTcpEvery(unsigned n) {
    d->device.setCloseTcpEvery(n);
}

void Simulator::setWireTime(unsigned baud, unsigned dataBits, Parity parity, unsigned stopBits) {
    // The four values are packed into WireSettings in the order baud, data bits, parity, stop
    // bits.
    d->line.setWireTime(WireSettings{baud, dataBits, parity, stopBits});
}

void Simulator::sendRaw(const std::vector<uint8_t>& bytes) {
    d->line.sendRaw(bytes);
}

void Simulator::setConverterMode(bool on) {
    d->line.setConverterMode(on);
}

void Simulator::setVerbose(bool on) {
    d->line.setVerbose(on);
}

// These counters are the single device's, not totals for the line.
uint64_t Simulator::requestsAnswered() const {
    return d->device.requestsAnswered();
}

uint64_t Simulator::framesReceived() const {
    return d->device.framesReceived();
}

FaultCounts Simulator::faultCounts() const {
    return d->device.faultCounts();
}

} // namespace kv840sim
