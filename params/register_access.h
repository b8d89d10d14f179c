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
};

class LumIoRegisters final : public RegisterAccess {
public:
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    int write06(uint32_t address, uint32_t reg, int value) override;
    static LumIoRegisters& instance();
};

// Device address and retry setting of the loops ("modbus_adr",
// "modbus_responce").
struct LinkSettings {
    uint32_t address = 1;
    int32_t retries = 3;
};

// Reads one register as a signed 16-bit number, with up to device::attemptsFor()
// attempts. 0 and the value, or -1.
int ReadParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t& value);
// Writes one register (its low 16 bits), with up to device::attemptsFor() attempts.
// 0 or -1.
int WriteParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t raw);

// Writes the load output of a channel (device::reg::loadOutput(): 1 switches
// the relay on, 0 off, 0..device::kLoadPowerMax is the power of a PID channel)
// with up to device::attemptsFor() attempts. -1 for a channel outside
// 1..device::kChannelCount or a value outside 0..kLoadPowerMax (nothing is
// sent), or when every attempt failed; 0 when written.
int WriteLoadRegister(RegisterAccess& io, const LinkSettings& link, int channel, int32_t value);

} // namespace kv840::params
