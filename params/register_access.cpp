/*
 * LumIoRegisters passes each request straight to the lum_io MODBUS functions, through one instance
 * shared by every caller. The free functions add a retry loop around a RegisterAccess and reduce
 * every outcome to 0 or a negative lum_io code. Reads decode the answer's first two bytes as a
 * signed 16-bit value. Load commands are checked for channel and value before they reuse the plain
 * register write.
 */
#include "register_access.h"

#include "lum_io.h"

#include <array>

namespace kv840::params {

int LumIoRegisters::read03(uint32_t address, uint32_t firstRegister, uint32_t count,
                           uint8_t* buffer, uint32_t bufferSize) {
    return MODBUS_Read03(address, firstRegister, count, buffer, bufferSize);
}

int LumIoRegisters::write06(uint32_t address, uint32_t reg, int value) {
    return MODBUS_Write06(address, reg, &value);
}

uint32_t LumIoRegisters::deviceError() {
    return MODBUS_GetDeviceError();
}

LumIoRegisters& LumIoRegisters::instance() {
    // Function-local static: built on the first call, then the same object every time.
    static LumIoRegisters registers;
    return registers;
}

namespace {

int failureOf(int result) {
    // Zero or a positive count other than success becomes LUM_ERR_IO, so callers see only 0 or a
    // negative code.
    return result < 0 ? result : LUM_ERR_IO;
}

} // namespace

int ReadParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t& value) {
    std::array<uint8_t, 10> buffer{};
    // Starting from failure means that a retry setting that yields no attempts still reports
    // LUM_ERR_IO.
    int result = LUM_ERR_IO;
    for (int attempt = device::attemptsFor(link.retries); attempt > 0; --attempt) {
        // Cleared each time so that a short answer cannot pass on old bytes.
        buffer.fill(0);
        result = io.read03(link.address, static_cast<uint32_t>(reg), 1, buffer.data(),
                           static_cast<uint32_t>(buffer.size()));
        if (result > 0) {
            value = device::signed16(buffer[0], buffer[1]);
            return 0;
        }
    }
    return failureOf(result);
}

int WriteParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t raw) {
    int result = LUM_ERR_IO;
    for (int attempt = device::attemptsFor(link.retries); attempt > 0; --attempt) {
        result = io.write06(link.address, static_cast<uint32_t>(reg), raw);
        // Only exactly 1, the echo, counts as done.
        if (result == 1) {
            return 0;
        }
    }
    return failureOf(result);
}

int WriteLoadRegister(RegisterAccess& io, const LinkSettings& link, int channel, int32_t value) {
    if (!isLoadChannel(channel) || !isLoadValue(value)) {
        // Nothing reaches the link for a refused command.
        return kLoadCommandRefused;
    }
    return WriteParamRegister(io, link, device::reg::loadOutput(channel), value);
}

} // namespace kv840::params
