/*
 * Computes the pixel geometry of a trend strip from its client size and temperature range.
 * Temperatures are mapped linearly onto plotHeight() rows through the span maximum - minimum. Rows
 * are truncated, and clamped where they must stay inside the plot. Temperature ticks are laid out
 * separately above and below the zero line, so zero always falls on a tick. Time ticks are counted
 * leftwards from the right edge, six per minute. Label origins and the crosshair area are kept
 * inside the control.
 */
#include "trend_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv840 {

namespace {

// Clamped: labels of an absurdly wide range must not overflow the conversion.
int truncToInt(double v) {
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Truncates first, then clamps to the int range, so a huge value converts to INT_MAX instead
    // of overflowing.
    return static_cast<int>(std::clamp(std::trunc(v), lo, hi));
}

} // namespace

TrendScale::TrendScale(int clientWidth, int clientHeight, float minimum, float maximum)
    : m_width(clientWidth), m_height(clientHeight), m_minimum(minimum), m_maximum(maximum),
      // Equal to |maximum| + |minimum| whenever zero lies in the range, which the range dialog
      // guarantees; a hand-edited one-sided range still maps its ends to the strip's edges.
      m_span(maximum - minimum) {}

bool TrendScale::hasScale() const {
    return drawable() && m_span > 0.0f && std::isfinite(m_span);
}

int TrendScale::step() const {
    // The span is truncated before it is compared: a span of 60.9 gives 60 and a step of 5.
    const auto n = static_cast<long long>(m_span);
    if (n > 100) {
        return 10;
    }
    if (n > 50) {
        return 5;
    }
    // Spans from 21 to 25 still get a step of 1 here.
    if (n > 25) {
        return 2;
    }
    return 1;
}

float TrendScale::zeroValue() const {
    // Zero is held inside the range: a range of 20 to 80 gives 20, and -50 to -10 gives -10.
    return std::clamp(0.0f, m_minimum, std::max(m_minimum, m_maximum));
}

int TrendScale::valueRow(float value) const {
    const int h = plotHeight();
    if (!hasScale()) {
        // Without a scale every value sits on the bottom plot row, and never below row 0.
        return std::max(h - 1, 0);
    }
    // With h 100, minimum -40 and span 240, a value of 80 gives row 100 - 50 = 50. The minimum
    // itself gives row h, which is clamped to h - 1.
    const double row = h - std::trunc((double(value) - m_minimum) * h / m_span);
    return static_cast<int>(std::clamp(row, 0.0, double(h - 1)));
}

int TrendScale::zeroRow() const {
    if (!hasScale()) {
        return std::max(plotHeight() - 1, 0);
    }
    const int h = plotHeight();
    // This row is not clamped: when zero equals the minimum it is h, one below the last value row.
    return h - truncToInt((double(zeroValue()) - m_minimum) * h / m_span);
}

int TrendScale::setpointY(float setpoint) const {
    const int h = plotHeight();
    if (!hasScale()) {
        return kPlotTop + std::max(h, 0);
    }
    const double row = h - std::trunc((double(setpoint) - m_minimum) * h / m_span);
    // The clamp reaches h rather than h - 1, so a setpoint at the minimum lands on the zero row
    // that zeroRow gives.
    return kPlotTop + static_cast<int>(std::clamp(row, 0.0, double(h)));
}

int TrendScale::scaleZeroY() const {
    return kPlotTop + zeroRow();
}

std::vector<TrendTempTick> TrendScale::temperatureTicks() const {
    std::vector<TrendTempTick> out;
    if (!hasScale()) {
        return out;
    }
    double s = step();
    // Never more ticks than pixel rows, however wide a hand-edited range is.
    while ((double(m_maximum) - double(m_minimum)) / s > double(plotHeight())) {
        s *= 10.0;
    }
    const double z = zeroValue();
    const int y0 = scaleZeroY();

    // Upwards from the zero line to the maximum.
    const double stepsUp = (double(m_maximum) - z) / s;
    // Ticks are spaced evenly from the zero line up to kPlotTop. When stepsUp is not whole, the
    // top tick falls short of kPlotTop.
    const double pixelsUp = stepsUp > 0.0 ? double(y0 - kPlotTop) / stepsUp : 0.0;
    // The loop runs to the truncated step count, so no tick is placed beyond the maximum.
    for (long long k = 0; k <= static_cast<long long>(stepsUp); ++k) {
        TrendTempTick t;
        t.y = y0 - truncToInt(double(k) * pixelsUp);
        t.isLong = k % 2 == 0;
        t.hasLabel = t.isLong;
        t.label = truncToInt(z + double(k) * s);
        out.push_back(t);
    }
    // Downwards to the minimum; the zero tick was labelled above.
    const double stepsDown = (z - double(m_minimum)) / s;
    // The downward ticks are spread in the same way between the zero line and the time axis row.
    const double pixelsDown = stepsDown > 0.0 ? double(timeAxisY() - y0) / stepsDown : 0.0;
    for (long long k = 0; k <= static_cast<long long>(stepsDown); ++k) {
        TrendTempTick t;
        t.y = y0 + truncToInt(double(k) * pixelsDown);
        t.isLong = k % 2 == 0;
        // The k = 0 tick repeats the zero tick from the upward loop, so it gets no second label.
        t.hasLabel = t.isLong && k > 0;
        t.label = truncToInt(z - double(k) * s);
        out.push_back(t);
    }
    return out;
}

std::vector<TrendTimeTick> TrendScale::timeTicks(int minutesAcross) const {
    std::vector<TrendTimeTick> out;
    if (!drawable() || minutesAcross <= 0) {
        return out;
    }
    // Six intervals per minute; every sixth tick is long and marks whole minutes back.
    const int count = minutesAcross * 6;
    // The count intervals are spread over m_width - 33 columns.
    const double perInterval = double(m_width - 33) / count;
    for (int a = 0; a <= count; ++a) {
        TrendTimeTick t;
        // Tick 0 sits kRightGap columns left of the right edge, and later ticks move left.
        t.x = m_width - truncToInt(a * perInterval) - kRightGap;
        t.isLong = a % 6 == 0;
        t.minutesBack = a / 6;
        out.push_back(t);
    }
    return out;
}

bool TrendScale::crosshairVisible(int x, int y) const {
    // The crosshair shows only between the long temperature tick column and the line end, and from
    // the plot top down to kLongTimeTickGap above the bottom edge.
    return x >= kLongTempTickX && x < lineEndX() && y >= kPlotTop &&
           y < m_height - kLongTimeTickGap;
}

int TrendScale::scrollPeriodMs(int minutesAcross, int plotWidth) {
    if (minutesAcross <= 0 || plotWidth <= 0) {
        return 0;
    }
    // 10 minutes over 600 columns gives 1000 ms per column; the long long product avoids int
    // overflow.
    return static_cast<int>(static_cast<long long>(minutesAcross) * 60000 / plotWidth);
}

TextOrigin TrendScale::temperatureLabelOrigin(int textWidth, int textHeight, int y) const {
    // The label is centred on y and kept inside the control's height, with its right edge at
    // kTempLabelRight.
    const int top = std::clamp(y - textHeight / 2, 0, std::max(0, m_height - textHeight));
    return {kTempLabelRight - textWidth, top};
}

TextOrigin TrendScale::timeLabelOrigin(int textWidth, int textHeight, int x) const {
    // The label is centred on x, clamped so it does not pass lineEndX() or the left edge, and sits
    // on the bottom edge.
    const int maxLeft = std::max(0, lineEndX() - textWidth);
    return {std::clamp(x - textWidth / 2, 0, maxLeft), m_height - textHeight};
}

} // namespace kv840
