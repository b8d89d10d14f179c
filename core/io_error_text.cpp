/*
 * Turns a negative lum_io result into a text-table row, then into the message that is shown.
 * ioErrorRow groups the library's codes into rows, and several codes share one connection row.
 * ioErrorText fills in the numbers for the two rows whose text is a format.
 */
#include "io_error_text.h"

#include "lum_io.h"

namespace kv840 {
namespace {

// Modbus exception codes 1..4 are the ones a single-register device can send:
// illegal function, illegal data address, illegal data value, device failure.
constexpr uint32_t kLastNamedException = 4;

} // namespace

int ioErrorRow(int result) {
    switch (result) {
    case LUM_ERR_COM_OPEN:
    case LUM_ERR_TOO_LONG: // an over-long port name is still a port that cannot be opened
        return row::kErrorOpenCom;
    case LUM_ERR_COM_SETUP:
        return row::kErrorSetupCom;
    case LUM_ERR_TCP_SOCKET:
    case LUM_ERR_TCP_CONNECT:
    case LUM_ERR_UDP_SOCKET:
    case LUM_ERR_UDP_CONNECT:
    case LUM_ERR_RX_START:
        return row::kErrorConnectIp;
    case LUM_ERR_IO:
        return row::kIoNotOpen;
    case LUM_ERR_TIMEOUT:
        return row::kIoTimeout;
    case LUM_ERR_EXCEPTION:
        return row::kIoException;
    case LUM_ERR_CRC:
        return row::kIoCrc;
    case LUM_ERR_ADDRESS:
        return row::kIoWrongSource;
    case LUM_ERR_CLOSED:
        return row::kIoClosed;
    case LUM_ERR_ECHO:
        return row::kIoEchoOrMode;
    case LUM_ERR_OVERFLOW:
        return row::kIoTooLong;
    default:
        return row::kIoOther;
    }
}

QString ioErrorText(const TextSource& texts, int result, uint32_t deviceError) {
    const int textRow = ioErrorRow(result);
    if (textRow == row::kIoException) {
        // Exception codes 1 to 4 pick consecutive rows starting at kIoExceptionFirst, so device
        // error 3 gives kIoExceptionFirst + 2. A code of 0 or anything above 4 gives
        // kIoExceptionOther.
        const int reasonRow = deviceError >= 1 && deviceError <= kLastNamedException
                                  ? row::kIoExceptionFirst + static_cast<int>(deviceError) - 1
                                  : row::kIoExceptionOther;
        // The exception row's text is used as the format, so it must take a string (the reason)
        // and then an int (the device's code).
        return QString::asprintf(texts.text(textRow).toUtf8().constData(),
                                 texts.text(reasonRow).toUtf8().constData(),
                                 static_cast<int>(deviceError));
    }
    if (textRow == row::kIoOther) {
        // Codes that are not listed print the raw result through the row's single int conversion.
        return QString::asprintf(texts.text(textRow).toUtf8().constData(), result);
    }
    return texts.text(textRow);
}

} // namespace kv840
