// Time sources of the application core.
//
// Everything in the core that depends on time (the poller's rate measurement, its
// pause after a failed read, the event list's time stamps, the one-second clock)
// goes through Clock, so tests drive time by hand instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>

namespace kv840 {

// A local calendar date and time of day, to the second.
struct LocalDateTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock kept as an unsigned 32-bit count; callers
    // compare two readings by unsigned difference so that wrap-around is harmless.
    virtual uint32_t tickMs() = 0;
    // The local date and time now.
    virtual LocalDateTime localNow() = 0;
    // Blocks the calling thread for about ms milliseconds.
    virtual void sleepMs(uint32_t ms) = 0;
};

// The real clock: steady_clock for ticks, the C library for local time.
class SystemClock final : public Clock {
public:
    uint32_t tickMs() override;
    LocalDateTime localNow() override;
    void sleepMs(uint32_t ms) override;
    // One process-wide instance for callers that do not inject their own.
    static SystemClock& instance();
};

} // namespace kv840
