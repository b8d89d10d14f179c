/*
 * Finds the serial device nodes that are really usable on this machine and builds the port list's
 * items. scanSerialPorts lists the ttyS, ttyUSB and ttyACM nodes of the device directory, then the
 * by-id links. Each candidate goes through probeSerialPort, which opens it and asks tcgetattr.
 * When the open fails, classifyOpenError sorts the errno into Busy or Absent, and uartKnownAbsent
 * reads the sysfs UART type to settle a permission error on a ttyS node. Only Absent entries are
 * dropped.
 */
#include "serial_ports.h"

#include "app_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv840 {

namespace {

// Node name families in the order the list shows them.
constexpr const char* kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};

const QRegularExpression& builtinUartName() {
    static const QRegularExpression re(QStringLiteral("^ttyS[0-9]+$"));
    return re;
}

// The 8250 driver creates ttyS nodes for every possible UART; a "type" of 0 in sysfs means
// no UART answered at that address.
bool uartKnownAbsent(const QString& path, const QString& sysTtyDir) {
    // The name is taken from the canonical path, so a by-id link that resolves to a ttyS node is
    // checked as that node.
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    if (!builtinUartName().match(name).hasMatch()) {
        return false;
    }
    QFile type(QDir(sysTtyDir).filePath(name + QStringLiteral("/type")));
    if (!type.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool ok = false;
    // A missing or unreadable type file, or one that does not hold a number, gives false, so the
    // node is not ruled out.
    const int value = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
    return ok && value == 0;
}

} // namespace

PortPresence classifyOpenError(int error, bool hardwareKnownAbsent) {
    switch (error) {
    case EBUSY:
        // TIOCEXCL set by the program holding the port, ours included.
        return PortPresence::Busy;
    case EACCES:
    case EPERM:
        return hardwareKnownAbsent ? PortPresence::Absent : PortPresence::Busy;
    default:
        // ENOENT, ENXIO, ENODEV, EIO (a ttyS node without a UART), ...
        return PortPresence::Absent;
    }
}

PortPresence probeSerialPort(const QString& path, const QString& sysTtyDir) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting for carrier, and O_NOCTTY keeps the port from becoming
    // this process's controlling terminal.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once because uartKnownAbsent does file work that can overwrite it.
        const int error = errno;
        return classifyOpenError(error, uartKnownAbsent(path, sysTtyDir));
    }
    termios attributes{};
    const bool isTerminal = ::tcgetattr(fd, &attributes) == 0;
    ::close(fd);
    // An open node that is not a terminal, such as a plain file or another device, counts as
    // Absent.
    return isTerminal ? PortPresence::Present : PortPresence::Absent;
}

QStringList scanSerialPorts(const SerialScanPaths& paths) {
    QStringList ports;
    const QDir dev(paths.devDir);
    const QStringList devEntries = dev.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const char* family : kFamilies) {
        const QRegularExpression pattern(QStringLiteral("^%1([0-9]+)$").arg(QLatin1String(family)));
        std::vector<std::pair<qulonglong, QString>> found;
        for (const QString& name : devEntries) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (match.hasMatch()) {
                found.emplace_back(match.captured(1).toULongLong(), dev.filePath(name));
            }
        }
        // The pairs sort by the parsed number first, so ttyS2 comes before ttyS10 even though a
        // plain name sort would put ttyS10 first.
        std::sort(found.begin(), found.end());
        for (const auto& [number, path] : found) {
            if (probeSerialPort(path, paths.sysTtyDir) != PortPresence::Absent) {
                ports << path;
            }
        }
    }

    // The by-id links come after all numbered nodes, so a port reachable both ways is listed
    // twice, under both names.
    const QDir byId(paths.byIdDir);
    QStringList links = byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    links.sort();
    for (const QString& name : links) {
        const QString path = byId.filePath(name);
        if (probeSerialPort(path, paths.sysTtyDir) != PortPresence::Absent) {
            ports << path;
        }
    }
    return ports;
}

QStringList portListItems(const QStringList& serialPorts) {
    QStringList items = serialPorts;
    items << QString::fromLatin1(kLinkTcp) << QString::fromLatin1(kLinkUdp);
    return items;
}

} // namespace kv840
