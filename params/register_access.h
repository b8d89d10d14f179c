// The device requests of the parameters window, its worker and kv840ctl:
// read holding registers and write one register. An interface so that the
// loops can be run against a counting or failing stand-in; the program uses
// LumIoRegisters, which goes through lum_io (whose requests are serialised, so
// the poller may run at the same time).
#pragma once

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

// Attempts per request for a retry setting: n >= 1 gives n, anything else one.
int attemptsFor(int32_t retries);

// Reads one register as a signed 16-bit number, with up to attemptsFor()
// attempts. 0 and the value, or -1.
int ReadParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t& value);
// Writes one register (its low 16 bits), with up to attemptsFor() attempts.
// 0 or -1.
int WriteParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t raw);

// Load outputs: channel c (1..4) is register 7 + c; 1 switches the relay on,
// 0 off, 0..100 is the power of a PID channel.
inline constexpr int kLoadOutputBase = 7;
inline constexpr int kLoadPowerMax = 100;
// Writes a load output with up to attemptsFor() attempts. -1 for a channel
// outside 1..4 or a value outside 0..100 (nothing is sent), or when every
// attempt failed; 0 when written.
int WriteLoadRegister(RegisterAccess& io, const LinkSettings& link, int channel, int32_t value);

} // namespace kv840::params
