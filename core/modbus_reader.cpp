/*
 * LumIoReader passes each ModbusReader call unchanged to the matching lum_io function. instance()
 * returns one reader, created on first use and kept for the rest of the program.
 */
#include "modbus_reader.h"

#include "lum_io.h"

namespace kv840 {

int LumIoReader::read03(uint32_t address, uint32_t firstRegister, uint32_t count, uint8_t* buffer,
                        uint32_t bufferSize) {
    return MODBUS_Read03(address, firstRegister, count, buffer, bufferSize);
}

int LumIoReader::resync() {
    return MODBUS_Resync();
}

uint32_t LumIoReader::resyncCount() {
    return MODBUS_GetResyncCount();
}

LumIoReader& LumIoReader::instance() {
    static LumIoReader reader;
    return reader;
}

} // namespace kv840
