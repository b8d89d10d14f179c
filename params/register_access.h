// The device requests of the parameters window, its worker and kv840ctl:
// read holding registers and write one register. An interface so that the
// loops can be run against a counting or failing stand-in; the program uses
// LumIoRegisters, which goes through lum_io (whose requests are serialised, so
// the poller may run at the same time).
#pragma once

#include "device_map.h"
#include "modbus_reader.h"

#include <cstdint>

namespace kv840::params {

class RegisterAccess : public ModbusReader {
public:
    // The contract of MODBUS_Write06: 1 when the device echoed the write,
    // otherwise a negative lum_io code.
    virtual int write06(uint32_t address, uint32_t reg, int value) = 0;
    // The contract of MODBUS_GetDeviceError: the exception code of the last
    // exception answer (LUM_ERR_EXCEPTION) on the link. Another thread's
    // request may have replaced it since; a stand-in without a device has none.
    virtual uint32_t deviceError() { return 0; }
};

class LumIoRegisters final : public RegisterAccess {
public:
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    int write06(uint32_t address, uint32_t reg, int value) override;
    uint32_t deviceError() override;
    static LumIoRegisters& instance();
};

// Device address and retry setting of the loops ("modbus_adr",
// "modbus_responce").
struct LinkSettings {
    uint32_t address = 1;
    int32_t retries = 3;
};

// The result of the register requests below: 0 when done, otherwise the
// lum_io code (LUM_ERR_*) of the last attempt, for ioErrorText(). A request
// that answers neither success nor a negative code counts as LUM_ERR_IO.

// Reads one register as a signed 16-bit number, with up to device::attemptsFor()
// attempts; `value` is set only when it was read.
int ReadParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t& value);
// Writes one register (its low 16 bits), with up to device::attemptsFor() attempts.
int WriteParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t raw);

// The rule of every load command, whoever sends it (the load window, kv840ctl,
// the service's broker commands): a channel of 1..device::kChannelCount and
// a value of 0..device::kLoadPowerMax. 1 and 0 switch an on/off channel's
// relay; on a PID channel the value is the power in percent. Which of the two
// a channel is the device knows; it takes either value range on either.
constexpr bool isLoadChannel(int channel) {
    return channel >= 1 && channel <= device::kChannelCount;
}
constexpr bool isLoadValue(int32_t value) {
    return value >= 0 && value <= device::kLoadPowerMax;
}

// What WriteLoadRegister gives for a command it does not send; no lum_io call
// returns it.
inline constexpr int kLoadCommandRefused = -1000;
// Writes the load output of a channel (device::reg::loadOutput(): 1 switches
// the relay on, 0 off, 0..device::kLoadPowerMax is the power of a PID channel)
// with up to device::attemptsFor() attempts. kLoadCommandRefused for a channel
// outside 1..device::kChannelCount or a value outside 0..kLoadPowerMax
// (nothing is sent); otherwise as WriteParamRegister.
int WriteLoadRegister(RegisterAccess& io, const LinkSettings& link, int channel, int32_t value);

} // namespace kv840::params
