/*
 * Converts between calendar dates and OLE dates. It counts days from 1970 with integer
 * civil-calendar arithmetic and shifts them by the epoch offset. The time of day is handled as a
 * fraction whose sign follows the whole part.
 */
#include "ole_date.h"

#include <cmath>
#include <cstdint>

namespace kv840 {
namespace {

// 1 January 1970 counted from 30 December 1899.
constexpr int64_t kUnixEpochOle = 25569;
// 1 January 100 and 31 December 9999, the range the date form supports.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958466.0;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years start in March here so that the leap day falls at the end of a year; January and
    // February count towards the year before.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, LocalDateTime& out) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    out.year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
}

} // namespace

double toOleDate(const LocalDateTime& when) {
    // Midnight on 30 December 1899 is day 0. For 29 December 1899, daysFromCivil gives -25570, and
    // adding 25569 gives -1.
    const int64_t days = daysFromCivil(when.year, when.month, when.day) + kUnixEpochOle;
    const double fraction =
        static_cast<double>(when.hour * 3600 + when.minute * 60 + when.second) / kSecondsPerDay;
    // Negative days subtract the fraction so that it still counts forward from midnight: day -1 at
    // 06:00 becomes -1.25, not -0.75.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<LocalDateTime> fromOleDate(double date) {
    if (!std::isfinite(date) || date < kMinOleDate || date >= kMaxOleDate) {
        return std::nullopt;
    }
    int64_t days = static_cast<int64_t>(std::trunc(date));
    // fabs undoes that sign: -1.25 truncates to day -1 with a fraction of 0.25, which is 21600
    // seconds, or 06:00.
    const double fraction = std::fabs(date - static_cast<double>(days));
    int64_t seconds = std::llround(fraction * kSecondsPerDay);
    // A fraction within half a second of 1 rounds to 86400 seconds and becomes 00:00 of the
    // following day. For example, -1.9999999 gives day 0, which is 30 December 1899.
    if (seconds >= kSecondsPerDay) {
        // Rounded up to the next midnight.
        seconds -= kSecondsPerDay;
        days += 1;
    }
    LocalDateTime result;
    civilFromDays(days - kUnixEpochOle, result);
    result.hour = static_cast<int>(seconds / 3600);
    result.minute = static_cast<int>(seconds / 60 % 60);
    result.second = static_cast<int>(seconds % 60);
    return result;
}

QString formatDateTime(const LocalDateTime& when) {
    return QString::asprintf("%d.%d.%d / %.2d:%.2d:%.2d", when.day, when.month, when.year,
                             when.hour, when.minute, when.second);
}

QString formatOleDate(double date) {
    const auto parts = fromOleDate(date);
    if (!parts) {
        return formatDateTime(LocalDateTime{-1, -1, -1, -1, -1, -1});
    }
    return formatDateTime(*parts);
}

} // namespace kv840
