/*
 * Supplies the real clock: ticks from steady_clock cut to 32 bits, local calendar time through
 * localtime_r, and sleeps through the standard thread library.
 */
#include "clock.h"

#include <ctime>
#include <thread>

namespace kv840 {

uint32_t SystemClock::tickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

LocalDateTime SystemClock::localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalDateTime result;
    // If the conversion fails, an all-zero date is returned.
    if (localtime_r(&now, &parts) == nullptr) {
        return result;
    }
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void SystemClock::sleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemClock& SystemClock::instance() {
    // A function-local static is created on the first call, and it is initialised once even when
    // threads reach that call together.
    static SystemClock clock;
    return clock;
}

} // namespace kv840
