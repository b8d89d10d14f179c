// The one device request the core makes itself: read holding registers.
// An interface so that the poller's pass scheme can be checked with a counting
// or scripted reader; the program reads through its DeviceLink (device_link.h).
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
    // The contract of MODBUS_Resync: the caller found answers out of step
    // with their requests; the link drops what may still be on its way.
    // 0, or a negative lum_io code. A reader without a link has nothing to do.
    virtual int resync() { return 0; }
    // The contract of MODBUS_GetResyncCount: changes whenever the link waited
    // to get back in step, so answers read across a change cannot be vouched
    // for by a check made after it. Constant for a reader without a link.
    virtual uint32_t resyncCount() { return 0; }
};

} // namespace kv840
