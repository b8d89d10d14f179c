/*
 * Maps a port name to the device file lum_io would open, then asks the file system whether this
 * user may read and write that file.
 */
#include "serial_access.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kv840 {
namespace {

// lum_io takes at most nine digits after "COM".
constexpr qsizetype kMaxComDigits = 9;

} // namespace

QString serialDevicePath(const QString& name) {
    if (name.startsWith(u'/')) {
        return name;
    }
    const QStringView digits = QStringView(name).mid(3);
    const bool comName =
        name.size() > 3 && digits.size() <= kMaxComDigits &&
        name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (comName) {
        const qulonglong number = digits.toULongLong();
        // COM3 becomes /dev/ttyS2 and COM01 becomes /dev/ttyS0. COM0 fails this test and falls
        // through to /dev/COM0.
        if (number >= 1) {
            return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
        }
    }
    return QStringLiteral("/dev/") + name;
}

bool serialPermissionDenied(const QString& name) {
    const QByteArray path = serialDevicePath(name).toUtf8();
    // errno is read only when access failed, so any other error, such as ENOENT, gives false.
    return ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

} // namespace kv840
