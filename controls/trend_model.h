#pragma once

#include "text_origin.h"

#include <vector>

// Geometry and trace bookkeeping of the ten-minute trend strip. Client coordinates start at
// (0, 0); the strip (W x H pixels) lies at (30, 3), with the temperature scale on its left and
// the time scale below it. No Qt here.

namespace kv840 {

struct TrendTempTick {
    int y = 0;
    bool isLong = false;
    bool hasLabel = false;
    int label = 0;
    friend bool operator==(const TrendTempTick&, const TrendTempTick&) = default;
};

struct TrendTimeTick {
    int x = 0;
    bool isLong = false; // one a minute, labelled with the minutes back from now
    int minutesBack = 0;
    friend bool operator==(const TrendTimeTick&, const TrendTimeTick&) = default;
};

struct TrendPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};

class TrendScale {
public:
    static constexpr int kPlotLeft = 30; // strip's left edge and the vertical axis
    static constexpr int kPlotTop = 3;
    static constexpr int kRightGap = 3;     // lines end this far from the right edge
    static constexpr int kTimeAxisGap = 20; // time axis row = bottom - 20
    static constexpr int kLongTempTickX = 20;
    static constexpr int kShortTempTickX = 25;
    static constexpr int kTempLabelRight = 18;
    static constexpr int kLongTimeTickGap = 10; // long time ticks end at bottom - 10
    static constexpr int kShortTimeTickGap = 15;
    static constexpr int kTraceExtra = 5;   // the trace picture is W + 5 columns wide
    static constexpr int kTraceHeadGap = 3; // new points go to column W - 3

    TrendScale(int clientWidth, int clientHeight, float minimum, float maximum);

    int clientWidth() const { return m_width; }
    int clientHeight() const { return m_height; }
    int plotWidth() const { return m_width - kPlotLeft; } // W
    int plotHeight() const { return m_height - 23; }      // H
    float span() const { return m_span; }

    // Big enough to draw the strip at all.
    bool drawable() const { return plotWidth() > kTraceHeadGap && plotHeight() > 0; }
    // A temperature scale exists: drawable and the maximum above the minimum.
    bool hasScale() const;

    int step() const;
    // Row of 0 degrees (or of the range end nearest to it) in trace-picture coordinates.
    int zeroRow() const;
    // Row of a trend value in trace-picture coordinates. Values outside the scale are held on
    // the strip's top or bottom row so that they stay visible.
    int valueRow(float value) const;
    // Row of the setpoint line in client coordinates, held inside the strip the same way.
    int setpointY(float setpoint) const;
    // Row of the zero line in client coordinates (= kPlotTop + zeroRow()).
    int scaleZeroY() const;
    int timeAxisY() const { return m_height - kTimeAxisGap; }
    int lineEndX() const { return m_width - kRightGap; }
    int headX() const { return plotWidth() - kTraceHeadGap; }

    // Ticks from the zero line upwards then downwards; the zero tick appears in both runs.
    std::vector<TrendTempTick> temperatureTicks() const;
    // One tick per ten seconds from the right end (a = 0) to the left.
    std::vector<TrendTimeTick> timeTicks(int minutesAcross) const;

    // Whether a crosshair at (x, y) is drawn: inside (20, 3) .. (right - 3, bottom - 10).
    bool crosshairVisible(int x, int y) const;

    // Milliseconds per one-pixel scroll so that W pixels cover `minutesAcross` minutes; 0 when
    // there is no strip or no time span to cover.
    static int scrollPeriodMs(int minutesAcross, int plotWidth);

    // Temperature label: right edge at kTempLabelRight, centred on y, kept within the client
    // rows.
    TextOrigin temperatureLabelOrigin(int textWidth, int textHeight, int y) const;
    // Time label: bottom at the client bottom, centred on x, kept within 0 .. right - 3.
    TextOrigin timeLabelOrigin(int textWidth, int textHeight, int x) const;

private:
    float zeroValue() const;

    int m_width;
    int m_height;
    float m_minimum;
    float m_maximum;
    float m_span;
};

// Where the trace continues. New values append a segment at the head column; every scroll
// moves the remembered point one column to the left together with the picture.
class TrendTrace {
public:
    struct Segment {
        TrendPoint from;
        TrendPoint to;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    void reset(int headX, int row) {
        m_headX = headX;
        m_last = {headX, row};
    }
    Segment add(int row) {
        const Segment seg{m_last, {m_headX, row}};
        m_last = seg.to;
        return seg;
    }
    void scroll() { --m_last.x; }
    TrendPoint last() const { return m_last; }

private:
    int m_headX = 0;
    TrendPoint m_last;
};

} // namespace kv840
