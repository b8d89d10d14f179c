// What a failed lum_io call means, in the user's language: one switch from the
// library's result codes (and the device's exception codes) to rows of the
// text table, used by the connection core and by every window that talks to
// the device.
#pragma once

#include "text_source.h"

#include <QString>
#include <cstdint>

namespace kv840 {

// The row that explains `result`, a negative lum_io result code: the open
// errors of COM_Open/COM_Setup/TCP_Open/UDP_Open map to the connection
// messages, the request errors of MODBUS_Read03/MODBUS_Write06 to their own
// rows. Codes the library does not document give row::kIoOther.
int ioErrorRow(int result);

// The explanation as shown: the row of ioErrorRow() with its numbers filled;
// an exception answer (-103) names `deviceError` (MODBUS_GetDeviceError).
QString ioErrorText(const TextSource& texts, int result, uint32_t deviceError = 0);

} // namespace kv840
