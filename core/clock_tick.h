// The main window's one-second clock as a pure step: connection time, date and
// time, window title and the lost-link count the refresh compares against
// "modbus_lost_connect".
#pragma once

#include "clock.h"
#include "text_source.h"

#include <QString>
#include <cstdint>

namespace kv840 {

struct ClockTickInput {
    bool connected = false;
    uint32_t connectionSeconds = 0;
    uint32_t lostLinkSeconds = 0;
    int32_t shownLinkState = 0;
    int32_t lostConnectSeconds = 0; // "modbus_lost_connect"
    int32_t deviceId = 0;
    int32_t firmware = 0;
    float pollRate = 0.0f;
    LocalDateTime now;
};

struct ClockTickResult {
    uint32_t connectionSeconds = 0;
    uint32_t lostLinkSeconds = 0;
    QString connectionTime; // "%.3d:%.2d:%.2d" hours, minutes, seconds
    QString dateTime;       // "%d.%d.%d / %.2d:%.2d:%.2d"
    QString title;
};

ClockTickResult OnClockTick(const ClockTickInput& input, const TextSource& texts);

// "%.3d:%.2d:%.2d" of a number of seconds.
QString formatConnectionTime(uint32_t seconds);

} // namespace kv840
