// The KV-840's register file and its answers to Modbus requests. No threads
// and no I/O here: the simulator serialises access and the transports move bytes.
#ifndef KV840SIM_DEVICE_H
#define KV840SIM_DEVICE_H

#include "rtu.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kv840sim {

constexpr int kChannels = 4;

namespace reg {
constexpr uint16_t DeviceId = 0;
constexpr uint16_t Firmware = 1;
constexpr uint16_t Relays = 2; // bit n = load relay of channel n (1..4)
constexpr uint16_t Faults = 3; // bit n+1 short circuit, bit n+5 breakage of channel n
constexpr uint16_t FirstTemperature = 4;
constexpr uint16_t FirstOutput = 8; // load outputs, channels 1..4
constexpr uint16_t LastLive = 11;
constexpr uint16_t FirstParam = 21;
constexpr uint16_t LastParam = 86;
constexpr uint16_t Count = 87;

constexpr uint16_t Act = 21;           // relay state on a sensor fault: 0 off, 1 on
constexpr uint16_t FirmwareParam = 26; // uEr
constexpr uint16_t LinkMode = 27;      // rS.A: 2 = remote load control
constexpr uint16_t LinkAddress = 28;   // rS.n

// Channel blocks are 14 registers apart: channel c (0..3) starts at 31 + 14c.
enum ChannelParam : uint16_t {
    Use = 0,       // ch.N: 0 off, 1 on/off control, 2 PID
    Setpoint,      // SP.N, whole degrees
    Hysteresis,    // HS.N
    RelayLogic,    // rt.N: 0 heater, 1 cooler
    PidBand,       // P.N, proportional band in degrees
    PidIntegral,   // I.N, integral time in seconds (0 = none)
    PidDerivative, // d.N, derivative time in seconds
    PwmPeriod,     // t.N, seconds
    PwmMinimum,    // L.N
    Shift,         // Sh.N, degrees added to the measurement
    Slope,         // KU.N, hundredths: measurement factor
    FilterBand,    // Fb.N
    FilterTime,    // Ft.N
    SensorType,    // ct.N
};
constexpr uint16_t channelParam(int channel, ChannelParam p) {
    return static_cast<uint16_t>(31 + 14 * channel + p);
}
} // namespace reg

constexpr uint16_t kDeviceId = 2;
constexpr uint16_t kDefaultFirmware = 55;
constexpr int kShortMarker = -999;
constexpr int kBreakMarker = 999;
constexpr uint16_t kMaxReadCount = 125;

namespace exception {
constexpr uint8_t IllegalFunction = 1;
constexpr uint8_t IllegalAddress = 2;
constexpr uint8_t IllegalValue = 3;
} // namespace exception

// Raw limits of one parameter register, as the device enforces them on writes.
struct ParamLimits {
    int min;
    int max;
    int factory;
    bool editable; // false: the device refuses writes over the link
};

// Limits of register 21..86; nullopt for any other register. The firmware
// register's range is the firmware version itself.
std::optional<ParamLimits> paramLimits(uint16_t index, uint16_t firmware);
bool inMap(uint16_t index);

class DeviceState {
public:
    DeviceState(); // address 1, id 2, firmware 55, factory parameters, live registers 0
    uint16_t reg(uint16_t index) const { return index < reg::Count ? regs_[index] : 0; }
    int16_t sreg(uint16_t index) const { return static_cast<int16_t>(reg(index)); }
    void setReg(uint16_t index, uint16_t value);
    uint8_t address() const { return address_; }
    void setAddress(uint8_t address);
    void setFirmware(uint16_t firmware);
    bool remoteLoadControl() const { return reg(reg::LinkMode) == 2; }

    // The answer to a request whose address byte is ours (CRC already checked):
    // a normal answer, a write echo or an exception. Refused writes store nothing.
    rtu::Frame answer(const rtu::Frame& request);

private:
    rtu::Frame read(uint8_t address, uint16_t first, uint16_t count) const;
    rtu::Frame write(const rtu::Frame& request, uint16_t index, uint16_t value);

    std::array<uint16_t, reg::Count> regs_{};
    uint8_t address_ = 1;
};

} // namespace kv840sim

#endif
