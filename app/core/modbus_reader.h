// The one device request the core makes itself: read holding registers.
// An interface so that the poller's pass scheme can be checked with a counting
// or scripted reader; the program uses LumIoReader, which goes through lum_io.
#pragma once

#include <cstdint>

namespace kv840 {

class ModbusReader {
public:
    virtual ~ModbusReader() = default;
    // The contract of MODBUS_Read03: the number of data bytes copied into
    // `buffer` on success, 0 or a negative lum_io code on failure.
    virtual int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
                       uint32_t bufferSize) = 0;
};

class LumIoReader final : public ModbusReader {
public:
    int read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
               uint32_t bufferSize) override;
    static LumIoReader& instance();
};

} // namespace kv840
