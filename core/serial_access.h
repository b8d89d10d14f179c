// Why a serial port could not be opened, as far as the core can tell. lum_io
// answers every failed COM_Open with the same code, so the core asks the file
// system itself whether this user may use the device file: a missing
// permission is the one cause the user can mend at once (membership of the
// group that owns the port, usually "dialout").
#pragma once

#include <QString>

namespace kv840 {

// The device file COM_Open opens for the port name `name`, mapped as lum_io
// maps it: a name starting with "/" as it is, "COMn" (any letter case,
// n >= 1) as /dev/ttyS(n-1), any other name under /dev.
QString serialDevicePath(const QString& name);

// True when the device file of `name` exists (or its directory does) but this
// user lacks the read and write permission that opening the port needs. False
// for every other reason, a missing file included.
bool serialPermissionDenied(const QString& name);

} // namespace kv840
