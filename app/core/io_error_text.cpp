#include "io_error_text.h"

namespace kv840 {
namespace {

// Modbus exception codes 1..4 are the ones a single-register device can send:
// illegal function, illegal data address, illegal data value, device failure.
constexpr uint32_t kLastNamedException = 4;

} // namespace

int ioErrorRow(int result) {
    switch (result) {
    case -1:
    case -7: // an over-long port name is still a port that cannot be opened
        return row::kErrorOpenCom;
    case -2:
        return row::kErrorSetupCom;
    case -3:
    case -4:
    case -5:
    case -6:
    case -8:
        return row::kErrorConnectIp;
    case -100:
        return row::kIoNotOpen;
    case -102:
        return row::kIoTimeout;
    case -103:
        return row::kIoException;
    case -104:
        return row::kIoCrc;
    case -105:
        return row::kIoWrongSource;
    case -106:
        return row::kIoClosed;
    case -107:
        return row::kIoEchoOrMode;
    case -108:
        return row::kIoTooLong;
    default:
        return row::kIoOther;
    }
}

QString ioErrorText(const TextSource& texts, int result, uint32_t deviceError) {
    const int textRow = ioErrorRow(result);
    if (textRow == row::kIoException) {
        const int reasonRow = deviceError >= 1 && deviceError <= kLastNamedException
                                  ? row::kIoExceptionFirst + static_cast<int>(deviceError) - 1
                                  : row::kIoExceptionOther;
        return QString::asprintf(texts.text(textRow).toUtf8().constData(),
                                 texts.text(reasonRow).toUtf8().constData(),
                                 static_cast<int>(deviceError));
    }
    if (textRow == row::kIoOther) {
        return QString::asprintf(texts.text(textRow).toUtf8().constData(), result);
    }
    return texts.text(textRow);
}

} // namespace kv840
