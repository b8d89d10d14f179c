// OLE Automation dates: days since 30 December 1899 as a double, the fraction
// being the time of day. Before that day the whole part is negative and the
// fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00).
#pragma once

#include "clock.h"

#include <QString>
#include <optional>

namespace kv840 {

double toOleDate(const LocalDateTime& when);

// Nearest whole second of an OLE date; nullopt when the value lies outside the
// years 100 to 9999 or is not a finite number.
std::optional<LocalDateTime> fromOleDate(double date);

// "%d.%d.%d / %.2d:%.2d:%.2d" (day, month, year, hour, minute, second).
QString formatDateTime(const LocalDateTime& when);

// The same for an OLE date; every part of a date that cannot be converted is -1.
QString formatOleDate(double date);

} // namespace kv840
