// kv840sim: several simulated KV-840s sharing one line, as on an RS-485 bus.
// Each device has its own address, registers, thermal model, scene and faults;
// all of them sit behind the same pseudo-terminal, TCP port or UDP port
// (directly or through a converter). A request goes to the device at its
// address; one for an address that no device has gets no answer, as on a real
// bus, and so does a broadcast (address 0): devices neither answer nor act on it.
//
// The line serves one request at a time, whichever device it is for, so wire
// time (setWireTime) paces the bus as one serial line: 32 devices polled at
// 9600 baud take as long as they would on a real line.
//
// Thread safety: as Simulator. Devices are never removed, so a pointer from
// addDevice() or device() stays valid as long as the bus.
#ifndef KV840SIM_BUS_H
#define KV840SIM_BUS_H

#include "kv840sim/simulator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv840sim {

class Line; // sim/src/line.h

// One simulated device on a line. Its member functions keep the contracts of
// the Simulator functions of the same names; its faults strike only its own
// requests (those for its address), and its counters count only those.
class SimulatedDevice {
public:
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // Moving a device onto an address another device has makes the one added
    // first answer there; Bus::addDevice() refuses such an address instead.
    void setAddress(uint8_t address);
    uint8_t address() const;
    void setDeviceId(uint16_t id);
    void setFirmware(uint16_t fw);
    uint16_t reg(uint16_t index) const;
    void setReg(uint16_t index, uint16_t value);
    void setSensorFault(int channel /*0..3*/, SensorFault fault);
    SensorFault sensorFault(int channel) const;
    void setThermalModelRunning(bool on);
    void setDistinctRegisters();
    void stepModel(unsigned steps = 1);
    void playScene(const SceneScript& script);

    void setAnswerDelay(std::chrono::milliseconds delay);
    void setHoldBack(std::chrono::milliseconds delay, unsigned nth = 1, bool repeat = false);
    void setDropEvery(unsigned n);
    void setCorruptCrcEvery(unsigned n);
    void setAnswerAddress(std::optional<uint8_t> address);
    void setSplitMode(SplitMode mode);
    void setForcedException(uint8_t code);
    void setSilent(bool silent);
    bool silent() const;
    void setCloseTcpEvery(unsigned n);

    uint64_t requestsAnswered() const;
    uint64_t framesReceived() const;
    FaultCounts faultCounts() const;

private:
    friend class Line;
    explicit SimulatedDevice(uint8_t address);
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Bus {
public:
    // No devices yet; the model clock runs (10 steps/s) for every device added.
    Bus();
    ~Bus(); // stops every transport and thread
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // A factory-fresh device (as Simulator's) at `address`, 1..247. nullptr when
    // the address is out of range or a device already answers there. Devices
    // may be added while the transports run.
    SimulatedDevice* addDevice(uint8_t address);
    // The device answering at `address`, or nullptr.
    SimulatedDevice* device(uint8_t address) const;
    // The devices' addresses in the order they were added.
    std::vector<uint8_t> addresses() const;

    // The line: as the Simulator functions of the same names.
    bool startTcp(const std::string& host = "127.0.0.1", uint16_t port = 0);
    bool startUdp(const std::string& host = "127.0.0.1", uint16_t port = 0);
    bool startPty(const std::string& linkPath);
    void setConverterMode(bool on);
    uint16_t tcpPort() const;
    uint16_t udpPort() const;
    std::string ptySlavePath() const;
    void stop();
    std::string lastError() const;
    void closeTcpConnection();
    // For every exchange on the line, whichever device answers it.
    void setWireTime(unsigned baud, unsigned dataBits, Parity parity, unsigned stopBits);
    void sendRaw(const std::vector<uint8_t>& bytes);
    void setVerbose(bool on);

    // Valid frames that no device took: for an absent address or a broadcast.
    uint64_t framesUnclaimed() const;

private:
    std::unique_ptr<Line> d;
};

} // namespace kv840sim

#endif
