/*
 * Reads the steady clock in milliseconds, keeping the low 32 bits, so the count wraps.
 */
#include "tick_count.h"

#include <chrono>

namespace lumio {

std::uint32_t TickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace lumio
