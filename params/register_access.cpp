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

LumIoRegisters& LumIoRegisters::instance() {
    static LumIoRegisters registers;
    return registers;
}

int ReadParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t& value) {
    std::array<uint8_t, 10> buffer{};
    for (int attempt = device::attemptsFor(link.retries); attempt > 0; --attempt) {
        // Cleared each time so that a short answer cannot pass on old bytes.
        buffer.fill(0);
        if (io.read03(link.address, static_cast<uint32_t>(reg), 1, buffer.data(),
                      static_cast<uint32_t>(buffer.size())) > 0) {
            value = device::signed16(buffer[0], buffer[1]);
            return 0;
        }
    }
    return -1;
}

int WriteParamRegister(RegisterAccess& io, const LinkSettings& link, int reg, int32_t raw) {
    for (int attempt = device::attemptsFor(link.retries); attempt > 0; --attempt) {
        if (io.write06(link.address, static_cast<uint32_t>(reg), raw) == 1) {
            return 0;
        }
    }
    return -1;
}

int WriteLoadRegister(RegisterAccess& io, const LinkSettings& link, int channel, int32_t value) {
    if (channel < 1 || channel > device::kChannelCount || value < 0 ||
        value > device::kLoadPowerMax) {
        return -1;
    }
    return WriteParamRegister(io, link, device::reg::loadOutput(channel), value);
}

} // namespace kv840::params
