// The serial ports present on this machine, as offered by the settings dialog's port list.
#pragma once

#include <QString>
#include <QStringList>

namespace kv840 {

/// Where the scan looks. Tests point these at a scratch directory to simulate a machine with
/// other ports, or with none.
struct SerialScanPaths {
    QString devDir = QStringLiteral("/dev");
    QString byIdDir = QStringLiteral("/dev/serial/by-id");
    QString sysTtyDir = QStringLiteral("/sys/class/tty");
};

/// What probing one device node found.
enum class PortPresence {
    Present, ///< opened and answered tcgetattr
    Busy,    ///< held exclusively by another program: it exists, so it is listed
    Absent,  ///< no such port, not a terminal, or no hardware behind the node
};

/// Classifies a failed open() of a port node by its errno. `hardwareKnownAbsent` is true when
/// the kernel reports no UART behind a built-in ttyS node; a permission error on such a node
/// says nothing about a device, while on any other node (USB, ACM, by-id links appear only with
/// their hardware) it means the port is there but not ours to open.
PortPresence classifyOpenError(int error, bool hardwareKnownAbsent);

/// Opens `path` without becoming its controlling terminal and without waiting for carrier,
/// asks tcgetattr and closes it again. `sysTtyDir` is used to look up the UART type of a ttyS
/// node when the open is refused.
PortPresence probeSerialPort(const QString& path, const QString& sysTtyDir);

/// Present ports as full device paths: ttyS*, ttyUSB*, ttyACM* of `devDir`, each group in
/// ascending number order, then every entry of `byIdDir` by name. Busy ports are included.
QStringList scanSerialPorts(const SerialScanPaths& paths = {});

/// The port list's items: `serialPorts` followed by the two network links (kLinkTcp, kLinkUdp).
QStringList portListItems(const QStringList& serialPorts);

} // namespace kv840
