/*
 * Converts between day-number dates (whole days, with the fraction as the time of day) and civil
 * date fields, and formats the graph's axis and read-out texts. oleDate and oleDateFields shift by
 * kUnixEpochDay around civilFromDays and daysFromCivil, which invert each other over the proleptic
 * Gregorian calendar. The box functions place text rectangles against the PlotArea, pulling them
 * back inside its edges.
 */
#include "graph_labels.h"

#include <cmath>
#include <cstdio>

namespace kv840 {

namespace {

// The years 100 .. 9999, as the platform's date conversion accepts them.
constexpr double kFirstDate = -657434.0;
constexpr double kDateLimit = 2958466.0;
// 1 January 1970 as a day number of this calendar.
constexpr long long kUnixEpochDay = 25569;

// Civil date of a count of days since 1 January 1970 (proleptic Gregorian calendar).
void civilFromDays(long long z, int& year, int& month, int& day) {
    // Shifts the count so that eras start on 1 March; 146097 is the number of days in a 400-year
    // Gregorian era, and the March-based year puts the leap day last.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

long long daysFromCivil(int year, int month, int day) {
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = month > 2 ? month - 3 : month + 9;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: 1 January 1970 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    // A negative snprintf result yields an empty string.
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0u);
}

} // namespace

DateFields oleDateFields(double date) {
    // The negated test also sends NaN to the default fields.
    if (!(date >= kFirstDate && date < kDateLimit)) {
        return {};
    }
    double whole = std::trunc(date);
    // The time of day comes from the fraction's magnitude, so -1.25 is day -1 at 06:00. Rounding a
    // fraction such as 0.9999999 gives 86400 seconds, which carries into the next day at 00:00:00.
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1.0;
    }
    DateFields f;
    civilFromDays(static_cast<long long>(whole) - kUnixEpochDay, f.year, f.month, f.day);
    f.hour = static_cast<int>(seconds / 3600);
    f.minute = static_cast<int>(seconds / 60 % 60);
    f.second = static_cast<int>(seconds % 60);
    return f;
}

double oleDate(int year, int month, int day, int hour, int minute, int second) {
    const double days = static_cast<double>(daysFromCivil(year, month, day) + kUnixEpochDay);
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string valueLabel(double value) {
    // For example, 12.34 shows as 12.3 and 3.14159 as 3.142.
    return format(std::fabs(value) > 9.0 ? "%.1f" : "%.3f", value);
}

TimeLabel timeLabel(double date) {
    const DateFields f = oleDateFields(date);
    return {format("%.2d:%.2d:%.2d", f.hour, f.minute, f.second),
            format("%d.%d.%d", f.day, f.month, f.year)};
}

ReadoutText readoutText(double date, double value) {
    const DateFields f = oleDateFields(date);
    return {
        format("X: %.2d:%.2d:%.2d %d.%d.%d", f.hour, f.minute, f.second, f.day, f.month, f.year),
        format("Y: %.1f", value)};
}

TextBox valueLabelBox(int y, int width, int height, const PlotArea& plot, int gap) {
    TextBox box{plot.left - gap - width, y - height / 2, width, height};
    // The box is centred on y, then pulled inside the plot's height: with top 10, y 12 and height
    // 14 it would start at 5, so it starts at 10 instead.
    if (box.top < plot.top) {
        box.top = plot.top;
    } else if (box.top + height > plot.bottom) {
        box.top = plot.bottom - height;
    }
    return box;
}

TextBox timeLabelBox(int x, int width, int height, const PlotArea& plot, int gap) {
    TextBox box{x - width / 2, plot.bottom + gap, width, height};
    if (box.left < plot.left) {
        box.left = plot.left;
    } else if (box.left + width > plot.right) {
        box.left = plot.right - width;
    }
    return box;
}

TextBox readoutBox(int x, int y, int textWidth, int textHeight, const PlotArea& plot) {
    constexpr int kDistance = 10;
    TextBox box;
    box.width = textWidth + 2 * kReadoutPadding;
    box.height = textHeight + 3 * kReadoutPadding;
    // The box goes right of x unless the text would reach the plot's right edge, then left of x;
    // it goes below y unless it would reach the bottom, then above.
    box.left = x + textWidth + 16 < plot.right ? x + kDistance : x - textWidth - 16;
    box.top = y + kDistance;
    if (box.top + box.height >= plot.bottom) {
        box.top = y - box.height - kDistance;
    }
    return box;
}

} // namespace kv840
