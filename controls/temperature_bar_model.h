#pragma once

#include <vector>

// Geometry of the vertical temperature bar: scale ticks, levels and the fill segments between
// the zero line, the setpoint and the measured value. No Qt here; the widget only paints what
// this class computes.

namespace kv840 {

struct BarTick {
    int y = 0;           // row of the tick
    bool isLong = false; // long ticks carry a label
    int label = 0;       // temperature shown beside a long tick
    friend bool operator==(const BarTick&, const BarTick&) = default;
};

enum class BarFill { Normal, Over };

// Rows [top, bottom) of the tube painted in one fill colour.
struct BarSegment {
    int top = 0;
    int bottom = 0;
    BarFill kind = BarFill::Normal;
    friend bool operator==(const BarSegment&, const BarSegment&) = default;
};

class TemperatureBarModel {
public:
    // Columns of the drawing relative to the control's left edge.
    static constexpr int kTubeWidth = 12; // tube covers [left, left + 12)
    static constexpr int kScaleX = 15;    // vertical scale line
    static constexpr int kShortTickEnd = 22;
    static constexpr int kLongTickEnd = 25;
    static constexpr int kLabelX = 27;
    static constexpr int kMarkEnd = 25; // value and setpoint marks run from left to here
    static constexpr int kMargin = 5;   // rows kept free above and below the tube

    // Control rectangle in pixels (right and bottom exclusive) and the scale's ends.
    TemperatureBarModel(int left, int top, int right, int bottom, float minimum, float maximum);

    int innerTop() const { return m_innerTop; }
    int innerBottom() const { return m_innerBottom; }
    int height() const { return m_innerBottom - m_innerTop; }
    float span() const { return m_span; }

    // False when the scale cannot be drawn: no rows to draw on, or a range without extent
    // (both ends equal, or the minimum above the maximum). Without a scale there are no ticks,
    // no fill and no marks.
    bool hasScale() const;

    // Distance between ticks in degrees: 10, 5, 2 or 1 by the span.
    int step() const;
    // Row of temperature t, held inside the tube.
    int level(float t) const;
    // Row of 0 degrees; the bottom of the tube when the whole range lies above zero, the top
    // when it lies below.
    int zeroLine() const;

    std::vector<BarTick> ticks() const;
    // Segments from the zero line to the value: the part between zero and the setpoint in the
    // normal colour, the part beyond the setpoint in the over colour.
    std::vector<BarSegment> fill(float value, float setpoint) const;

private:
    int m_innerTop;
    int m_innerBottom;
    float m_minimum;
    float m_maximum;
    float m_span;
};

} // namespace kv840
