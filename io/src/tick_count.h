// Millisecond tick count and deadline arithmetic of the request routines.
#pragma once

#include <cstdint>

namespace lumio {

// Milliseconds of the monotonic clock, kept as an unsigned 32-bit count that
// wraps every 49.7 days, like the platform tick counters the protocol code was
// written against.
std::uint32_t TickCount();

// True when `now` is at or past `start + timeoutMs`. The difference is taken
// modulo 2^32, so a deadline that lies beyond the wrap of the counter still
// works: only the elapsed time is compared, never the raw counter values.
constexpr bool DeadlineReached(std::uint32_t start, std::uint32_t timeoutMs, std::uint32_t now) {
    return static_cast<std::uint32_t>(now - start) >= timeoutMs;
}

// Milliseconds left until the deadline (0 once it is reached).
constexpr std::uint32_t RemainingMs(std::uint32_t start, std::uint32_t timeoutMs,
                                    std::uint32_t now) {
    const std::uint32_t elapsed = now - start;
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

} // namespace lumio
