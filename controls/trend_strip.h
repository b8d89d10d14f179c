#pragma once

#include "trend_history.h"
#include "trend_model.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>

// Live trend strip of one channel: a recorder trace that scrolls one pixel to the left per
// period so that the strip always covers the last `minutesAcross` minutes, with a temperature
// scale, a time scale, an optional setpoint line and a crosshair while the left button is held.
//
// The trace lives in its own picture and is combined with the scale picture by exclusive-or, so
// its black background leaves the scale visible. The values themselves are kept in time
// (TrendHistory): a new size or a new range draws the same minutes again at the new scale.
// Painting happens when a pixel changed, not on every value.
class CGraphLegend : public QWidget {
    Q_OBJECT

public:
    explicit CGraphLegend(QWidget* parent = nullptr);

    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    float setpoint() const { return m_setpoint; }
    bool setpointShown() const { return m_setpointShown; }
    int minutesAcross() const { return m_minutesAcross; }

    // Range changes redraw the scale and the whole trace at the new scale.
    void setRange(float minimum, float maximum);
    void setSetpoint(float setpoint);
    void setSetpointShown(bool shown);
    // Takes effect at the next StartTrend.
    void setMinutesAcross(int minutes);

    void setTraceColour(const QColor& c);
    void setScaleColour(const QColor& c);
    void setBackgroundColour(const QColor& c);
    void setCrosshairColour(const QColor& c);
    void setSetpointColour(const QColor& c);

    // Starts scrolling with a cleared trace (at once when the strip has a size, otherwise as
    // soon as it gets one).
    void StartTrend();
    // Stops scrolling and clears the trace.
    void StopTrend();
    // Black trace and no history; the next point continues from the zero line at the head column.
    void ClearTrend();
    // Redraws the scale picture after the range or the colours changed.
    void RedrawScale();
    // Draws one segment from the last point to the value at the head column.
    void AddValue(float value);

    bool isTrendRunning() const { return m_scrollTimer.isActive(); }
    int scrollPeriodMs() const { return m_scrollTimer.interval(); }
    bool crosshairShown() const { return m_crosshairShown; }
    QPoint crosshairPoint() const { return m_crosshairPoint; }
    kv840::TrendPoint lastPoint() const { return m_trace.last(); }
    kv840::TrendScale scale() const;
    const kv840::TrendHistory& history() const { return m_history; }
    // Milliseconds of a steady clock; tests set their own.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr QColor kTraceColour{247, 152, 52};
    static constexpr QColor kScaleColour{255, 255, 255};
    static constexpr QColor kBackgroundColour{8, 49, 8};
    static constexpr QColor kCrosshairColour{0, 201, 44};
    static constexpr QColor kSetpointColour{220, 0, 0};

public slots:
    // One scroll period passed: the trace moves one pixel to the left.
    void scrollTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool ensurePictures();
    // Draws the trace picture anew from the history, at the current size and scale.
    void rebuildTrace(const kv840::TrendScale& scale);
    void startScrollTimer();
    void drawScalePicture(const kv840::TrendScale& scale);
    void drawTemperatureScale(QPainter& p, const kv840::TrendScale& scale);
    void drawTimeScale(QPainter& p, const kv840::TrendScale& scale);
    void drawSetpointLine(QPainter& p, const kv840::TrendScale& scale);
    void drawTrace(QPainter& p, const kv840::TrendScale& scale);
    void drawCrosshair(QPainter& p, const kv840::TrendScale& scale);

    float m_minimum = -40.0f;
    float m_maximum = 200.0f;
    float m_setpoint = 0.0f;
    bool m_setpointShown = false;
    int m_minutesAcross = 10;
    QColor m_traceColour = kTraceColour;
    QColor m_scaleColour = kScaleColour;
    QColor m_backgroundColour = kBackgroundColour;
    QColor m_crosshairColour = kCrosshairColour;
    QColor m_setpointColour = kSetpointColour;

    bool m_crosshairShown = false;
    QPoint m_crosshairPoint;

    // StartTrend was called and StopTrend was not; the timer itself may still wait for a size.
    bool m_trendWanted = false;
    QTimer m_scrollTimer;

    QImage m_scaleImage; // background with both scales; empty when it must be redrawn
    QImage m_frame;      // the frame being put together
    QImage m_traceImage; // W + 5 by H, black where there is no trace
    kv840::TrendTrace m_trace;
    kv840::TrendHistory m_history;
    std::function<qint64()> m_clock;
    // The head column already shows the last segment: a value on the same row adds no pixel.
    bool m_headDrawn = false;
};
