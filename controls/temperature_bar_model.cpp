#include "temperature_bar_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv840 {

TemperatureBarModel::TemperatureBarModel(int /*left*/, int top, int /*right*/, int bottom,
                                         float minimum, float maximum)
    : m_innerTop(top + kMargin), m_innerBottom(bottom - kMargin), m_minimum(minimum),
      m_maximum(maximum),
      // For the ranges the range dialog allows (minimum <= 0 <= maximum) this equals
      // |maximum| + |minimum|; for a hand-edited range on one side of zero the difference keeps
      // the labels matching the ends of the tube.
      m_span(maximum - minimum) {}

bool TemperatureBarModel::hasScale() const {
    return height() > 0 && m_span > 0.0f && std::isfinite(m_span);
}

int TemperatureBarModel::step() const {
    const auto n = static_cast<long long>(m_span);
    if (n > 100) {
        return 10;
    }
    if (n > 50) {
        return 5;
    }
    if (n > 20) {
        return 2;
    }
    return 1;
}

int TemperatureBarModel::level(float t) const {
    if (!hasScale()) {
        return m_innerBottom;
    }
    const double offset = std::trunc(double(height()) * (double(t) - m_minimum) / m_span);
    const double row = double(m_innerBottom) - offset;
    return static_cast<int>(std::clamp(row, double(m_innerTop), double(m_innerBottom)));
}

int TemperatureBarModel::zeroLine() const {
    return level(std::clamp(0.0f, m_minimum, std::max(m_minimum, m_maximum)));
}

std::vector<BarTick> TemperatureBarModel::ticks() const {
    std::vector<BarTick> out;
    if (!hasScale()) {
        return out;
    }
    int s = step();
    // A hand-edited settings file can make the range millions of degrees wide;
    // coarsen the step so that there are never more ticks than pixel rows.
    while (m_span / float(s) > float(height()) && s <= std::numeric_limits<int>::max() / 10) {
        s *= 10;
    }
    if (m_span / float(s) > float(height())) {
        return out; // wider than any step can label
    }
    const auto count = static_cast<long long>(m_span / float(s));
    out.reserve(static_cast<size_t>(count + 1));
    for (long long k = 0; k <= count; ++k) {
        const double v = double(k * s);
        BarTick tick;
        tick.y = m_innerBottom - static_cast<int>(std::trunc(v * height() / m_span));
        tick.isLong = k % 2 == 0;
        tick.label = static_cast<int>(std::trunc(v + m_minimum));
        out.push_back(tick);
    }
    return out;
}

std::vector<BarSegment> TemperatureBarModel::fill(float value, float setpoint) const {
    std::vector<BarSegment> out;
    if (!hasScale()) {
        return out;
    }
    const int v = level(value);
    const int s = level(setpoint);
    const int z = zeroLine();
    auto add = [&out](int top, int bottom, BarFill kind) {
        if (bottom > top) {
            out.push_back({top, bottom, kind});
        }
    };
    // Smaller rows are higher on screen.
    if (v < z) {
        if (v < s && s < z) {
            add(s, z, BarFill::Normal);
            add(v, s, BarFill::Over);
        } else if (v < s) {
            add(v, z, BarFill::Over);
        } else {
            add(v, z, BarFill::Normal);
        }
    } else {
        if (v > s && s > z) {
            add(z, s, BarFill::Normal);
            add(s, v, BarFill::Over);
        } else if (v > s) {
            add(z, v, BarFill::Over);
        } else {
            add(z, v, BarFill::Normal);
        }
    }
    return out;
}

} // namespace kv840
