// A logged day made up for the demo, the benchmark and the rendering tests: five series of
// one point a second, shaped like the relay's channels (two-position control, a slow PID
// ramp, an outdoor sensor below zero, a noisy channel and a stepped setpoint).
#pragma once

#include "graph_labels.h"
#include "graph_series.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv840::demo {

inline constexpr int kSecondsPerDay = 86400;

struct SimulatedDay {
    double start = 0.0; ///< 00:00:00 of the day
    double end = 0.0;   ///< 23:59:59
    std::array<std::vector<CUltraGraphData>, 5> series;
};

inline SimulatedDay simulatedDay(int year, int month, int day, int points = kSecondsPerDay) {
    SimulatedDay d;
    d.start = oleDate(year, month, day);
    d.end = oleDate(year, month, day, 23, 59, 59);
    std::uint32_t seed = 12345u;
    const auto noise = [&seed] { // -0.5 .. 0.5
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    double oven = 20.0;
    bool heating = true;
    double ramp = 15.0;
    for (auto& s : d.series) {
        s.reserve(static_cast<std::size_t>(points));
    }
    for (int i = 0; i < points; ++i) {
        const double t = d.start + static_cast<double>(i) * kSecondsPerDay / points / 86400.0;
        const double hours = static_cast<double>(i) * 24.0 / points;
        const double setpoint = hours < 8.0 ? 65.0 : (hours < 17.0 ? 80.0 : 55.0);
        // Two-position control with 2 degrees of hysteresis around the setpoint.
        oven += heating ? 0.02 : -0.012;
        if (oven > setpoint + 1.0) {
            heating = false;
        } else if (oven < setpoint - 1.0) {
            heating = true;
        }
        ramp += (140.0 - ramp) * 0.00004;
        const double outdoor = 4.0 - 9.0 * std::cos(2.0 * 3.14159265358979 * hours / 24.0);
        d.series[0].push_back({t, oven});
        d.series[1].push_back({t, ramp + noise() * 0.4});
        d.series[2].push_back({t, outdoor + noise() * 0.3});
        d.series[3].push_back({t, 40.0 + 6.0 * noise() + 3.0 * std::sin(hours)});
        d.series[4].push_back({t, setpoint});
    }
    return d;
}

} // namespace kv840::demo
