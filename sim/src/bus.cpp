/*
 * Bus hands every call to the Line it owns, which keeps the devices, the transports and the model
 * clock. Bus itself only checks that a new device's address lies in 1..247 before passing it on.
 */
#include "kv840sim/bus.h"

#include "line.h"

namespace kv840sim {
namespace {

// Modbus leaves 0 to broadcasts and 248..255 reserved.
constexpr uint8_t kLastDeviceAddress = 247;

} // namespace

// The Line starts its model clock thread here, so each device added later ticks from the moment it
// exists.
Bus::Bus() : d(std::make_unique<Line>()) {}
Bus::~Bus() = default;

SimulatedDevice* Bus::addDevice(uint8_t address) {
    // Address 0 and 248..255 are turned away here, because the Line refuses only an address a
    // device already has. For example, addDevice(0) gives nullptr without touching the line.
    if (address == 0 || address > kLastDeviceAddress) {
        return nullptr;
    }
    return d->addDevice(address);
}

SimulatedDevice* Bus::device(uint8_t address) const {
    return d->device(address);
}

std::vector<uint8_t> Bus::addresses() const {
    return d->addresses();
}

bool Bus::startTcp(const std::string& host, uint16_t port) {
    return d->startTcp(host, port);
}

bool Bus::startUdp(const std::string& host, uint16_t port) {
    return d->startUdp(host, port);
}

bool Bus::startPty(const std::string& linkPath) {
    return d->startPty(linkPath);
}

void Bus::setConverterMode(bool on) {
    d->setConverterMode(on);
}

uint16_t Bus::tcpPort() const {
    return d->tcpPort();
}

uint16_t Bus::udpPort() const {
    return d->udpPort();
}

std::string Bus::ptySlavePath() const {
    return d->ptySlavePath();
}

void Bus::stop() {
    d->stop();
}

std::string Bus::lastError() const {
    return d->lastError();
}

void Bus::closeTcpConnection() {
    d->closeTcpConnection();
}

// The four settings are packed into the WireSettings that the line copies into each answer plan;
// baud 0 turns wire time off.
void Bus::setWireTime(unsigned baud, unsigned dataBits, Parity parity, unsigned stopBits) {
    d->setWireTime(WireSettings{baud, dataBits, parity, stopBits});
}

void Bus::sendRaw(const std::vector<uint8_t>& bytes) {
    d->sendRaw(bytes);
}

void Bus::setVerbose(bool on) {
    d->setVerbose(on);
}

uint64_t Bus::framesUnclaimed() const {
    return d->framesUnclaimed();
}

} // namespace kv840sim
