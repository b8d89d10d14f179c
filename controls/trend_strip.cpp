/*
 * Draws a scrolling recorder trace from three pictures kept in members: a scale picture
 * (background, both scales and the axes), a trace picture W + 5 columns wide that new values are
 * drawn into at the head column, and a frame picture where paintEvent combines the scale, the
 * setpoint line, the trace (by exclusive-or) and the crosshair for the repainted area only.
 * AddValue stores each value in the history before drawing one segment through TrendTrace. Each
 * timer tick shifts the trace picture one column to the left and moves the trace's last point with
 * it. Emptying m_traceImage or m_scaleImage requests a redraw that ensurePictures carries out
 * lazily. Every geometry question goes to a fresh TrendScale built from the current size and
 * range.
 */
#include "trend_strip.h"

#include "paint_helpers.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstring>

using kv840::TrendScale;

// WA_OpaquePaintEvent: paintEvent always covers its whole area, either from the frame or with the
// background fill, so Qt need not clear it first.
CGraphLegend::CGraphLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("graphLegend"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CGraphLegend::scrollTick);
    // A steady clock, so wall-clock changes do not move values between history columns; setClock
    // replaces it.
    m_clock = [] {
        return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
}

// Built anew on each call from the current size and range, so it is never stale after a resize or
// setRange.
kv840::TrendScale CGraphLegend::scale() const {
    return TrendScale(width(), height(), m_minimum, m_maximum);
}

void CGraphLegend::setRange(float minimum, float maximum) {
    if (minimum != m_minimum || maximum != m_maximum) {
        m_minimum = minimum;
        m_maximum = maximum;
        // A null picture never matches the wanted trace size, so the next ensurePictures rebuilds
        // the trace and the scale.
        m_traceImage = QImage(); // drawn again from the history at the new scale
        RedrawScale();
    }
}

void CGraphLegend::setSetpoint(float setpoint) {
    if (setpoint != m_setpoint) {
        m_setpoint = setpoint;
        update();
    }
}

void CGraphLegend::setSetpointShown(bool shown) {
    if (shown != m_setpointShown) {
        m_setpointShown = shown;
        update();
    }
}

void CGraphLegend::setMinutesAcross(int minutes) {
    if (minutes != m_minutesAcross) {
        m_minutesAcross = minutes;
        // The span in milliseconds, e.g. 10 minutes → 600000. The running timer keeps its period
        // until startScrollTimer runs again.
        m_history.setSpan(static_cast<int64_t>(minutes) * 60000);
        RedrawScale();
    }
}

void CGraphLegend::setTraceColour(const QColor& c) {
    // Only segments drawn after this use the new colour; pixels already in the trace picture keep
    // theirs.
    m_traceColour = c;
}

void CGraphLegend::setScaleColour(const QColor& c) {
    m_scaleColour = c;
    RedrawScale();
}

void CGraphLegend::setBackgroundColour(const QColor& c) {
    m_backgroundColour = c;
    RedrawScale();
}

void CGraphLegend::setCrosshairColour(const QColor& c) {
    m_crosshairColour = c;
    update();
}

void CGraphLegend::setSetpointColour(const QColor& c) {
    m_setpointColour = c;
    update();
}

QSize CGraphLegend::sizeHint() const {
    return {430, 200};
}

QSize CGraphLegend::minimumSizeHint() const {
    return {120, 60};
}

// Returns false while the widget is too small to draw. The trace comes first because a new trace
// size also empties the scale picture, so both are redrawn together. For a 430 x 200 widget, W =
// 400 and H = 177, and the trace picture is 405 x 177.
bool CGraphLegend::ensurePictures() {
    const TrendScale s = scale();
    if (!s.drawable()) {
        return false;
    }
    const QSize traceSize(s.plotWidth() + TrendScale::kTraceExtra, s.plotHeight());
    if (m_traceImage.size() != traceSize) {
        m_traceImage = QImage(traceSize, QImage::Format_RGB32);
        rebuildTrace(s);
        m_scaleImage = QImage();
    }
    if (m_scaleImage.size() != size()) {
        drawScalePicture(s);
    }
    if (m_frame.size() != size()) {
        m_frame = QImage(size(), QImage::Format_RGB32);
    }
    return true;
}

// Asks the history for head + 1 columns ending now, each `period` ms wide. Each column with values
// gets a vertical line from low to high, joined to the previous column's last value. Empty columns
// are skipped, but the join still spans the gap. Ends by placing m_trace where the next AddValue
// continues.
void CGraphLegend::rebuildTrace(const TrendScale& s) {
    m_traceImage.fill(Qt::black);
    m_headDrawn = false;
    const int period = TrendScale::scrollPeriodMs(m_minutesAcross, s.plotWidth());
    const int head = s.headX();
    // No values, no time span or a negative head (W below 3): the trace stays black and starts on
    // the zero row.
    if (m_history.empty() || period <= 0 || head < 0) {
        m_trace.reset(head, s.valueRow(0.0f));
        return;
    }
    const std::vector<kv840::TrendHistory::Column> columns =
        m_history.columns(m_clock(), head + 1, period);
    QPainter p(&m_traceImage);
    p.setPen(QPen(m_traceColour, 1));
    bool havePrevious = false;
    QPoint previous;
    for (int x = 0; x <= head; ++x) {
        const kv840::TrendHistory::Column& c = columns[static_cast<size_t>(x)];
        if (!c.hasValues) {
            continue;
        }
        const QPoint first(x, s.valueRow(c.first));
        if (havePrevious) {
            p.drawLine(previous, first);
        }
        p.drawLine(x, s.valueRow(c.low), x, s.valueRow(c.high));
        previous = QPoint(x, s.valueRow(c.last));
        havePrevious = true;
    }
    // The newest value already lies in the head column, so a following value on the same row adds
    // no pixel.
    if (havePrevious && previous.x() == head) {
        m_trace.reset(head, previous.y());
        m_headDrawn = true;
    } else if (havePrevious) {
        // The last value is older than the head column: the next one continues from it.
        m_trace.reset(head, previous.y());
        // One scroll per column between the last value and the head puts the remembered point back
        // at the last value. For example, with the last value at 390 and the head at 397, seven
        // scrolls leave last().x at 390.
        for (int x = previous.x(); x < head; ++x) {
            m_trace.scroll();
        }
    } else {
        m_trace.reset(head, s.valueRow(0.0f));
    }
}

// Needs a positive period and a drawable size. Otherwise the timer stays stopped, and resizeEvent
// retries while m_trendWanted is set.
void CGraphLegend::startScrollTimer() {
    const int period = TrendScale::scrollPeriodMs(m_minutesAcross, scale().plotWidth());
    if (period > 0 && ensurePictures()) {
        m_scrollTimer.start(period);
    }
}

void CGraphLegend::StartTrend() {
    // Stopped first so that startScrollTimer starts it again at the period of the current width
    // and minutesAcross.
    m_scrollTimer.stop();
    m_trendWanted = true;
    ClearTrend();
    startScrollTimer();
}

void CGraphLegend::StopTrend() {
    m_trendWanted = false;
    m_scrollTimer.stop();
    ClearTrend();
}

// Without a trace picture there is nothing to reset: the rebuild from the now empty history starts
// on the zero row anyway.
void CGraphLegend::ClearTrend() {
    m_history.clear();
    m_headDrawn = false;
    if (!m_traceImage.isNull()) {
        m_traceImage.fill(Qt::black);
        const TrendScale s = scale();
        m_trace.reset(s.headX(), s.valueRow(0.0f));
    }
    update();
}

void CGraphLegend::RedrawScale() {
    m_scaleImage = QImage();
    update();
}

void CGraphLegend::AddValue(float value) {
    // The pictures first: a trace drawn anew from the history must not hold this value yet.
    const bool drawable = ensurePictures();
    m_history.add(m_clock(), value);
    // Too small to draw: the value is still kept and appears when the trace is rebuilt at a usable
    // size.
    if (!drawable) {
        return;
    }
    const TrendScale s = scale();
    const kv840::TrendTrace::Segment seg = m_trace.add(s.valueRow(value));
    if (m_headDrawn && seg.from == seg.to) {
        return; // the same pixel again: nothing to paint
    }
    m_headDrawn = true;
    {
        QPainter p(&m_traceImage);
        p.setPen(QPen(m_traceColour, 1));
        p.drawLine(seg.from.x, seg.from.y, seg.to.x, seg.to.y);
    }
    // Only the columns of the new segment changed on the screen.
    const int left = TrendScale::kPlotLeft + std::min(seg.from.x, seg.to.x);
    const int right = TrendScale::kPlotLeft + std::max(seg.from.x, seg.to.x);
    update(QRect(left, TrendScale::kPlotTop, right - left + 1, s.plotHeight()));
}

void CGraphLegend::scrollTick() {
    // Nothing to shift before the first picture exists, but the repaint still follows.
    if (!m_traceImage.isNull()) {
        // The leftmost W columns take the columns one to the right.
        const int w = scale().plotWidth();
        const auto bytes = size_t(w) * sizeof(QRgb);
        for (int y = 0; y < m_traceImage.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_traceImage.scanLine(y));
            // memmove because source and destination overlap. Four bytes per pixel holds because
            // the picture is always Format_RGB32. The columns past W keep their old pixels, but
            // drawTrace never shows them.
            std::memmove(line, line + 1, bytes);
        }
        m_trace.scroll();
        // After a shift the head column no longer shows the last segment, so the next value always
        // paints.
        m_headDrawn = false;
    }
    update();
}

void CGraphLegend::resizeEvent(QResizeEvent* event) {
    // Hidden widgets get their resize event late (at show or grab), after the pictures may
    // already have been made for the new size; only a real change of size rebuilds them.
    const TrendScale s = scale();
    const QSize traceSize(s.plotWidth() + TrendScale::kTraceExtra, s.plotHeight());
    if (m_traceImage.size() != traceSize) {
        // The trace picture's width sets the scroll pace: the timer restarts at the new pace and
        // the trace is drawn again from the history.
        m_traceImage = QImage();
        m_scaleImage = QImage();
        if (m_trendWanted) {
            m_scrollTimer.stop();
        }
    }
    // Also starts a timer that StartTrend could not start while the widget had no usable size.
    if (m_trendWanted && !m_scrollTimer.isActive()) {
        startScrollTimer();
    }
    QWidget::resizeEvent(event);
}

void CGraphLegend::paintEvent(QPaintEvent* event) {
    QPainter screen(this);
    if (!ensurePictures()) {
        screen.fillRect(rect(), m_backgroundColour);
        return;
    }
    const TrendScale s = scale();
    // Only the part asked for is put together and copied: a new value repaints a column or two.
    const QRect area = event->rect() & rect();
    {
        QPainter p(&m_frame);
        p.setClipRect(area);
        p.drawImage(area.topLeft(), m_scaleImage, area);
        drawSetpointLine(p, s);
        drawTrace(p, s);
        drawCrosshair(p, s);
    }
    screen.drawImage(area.topLeft(), m_frame, area);
}

// The picture has the widget's size, so paintEvent can copy any area straight from it.
void CGraphLegend::drawScalePicture(const TrendScale& s) {
    m_scaleImage = QImage(size(), QImage::Format_RGB32);
    m_scaleImage.fill(m_backgroundColour);
    QPainter p(&m_scaleImage);
    p.setFont(kv840::pointFont(m_scaleImage, 9, false));
    p.setPen(m_scaleColour);
    drawTemperatureScale(p, s);
    drawTimeScale(p, s);
    // Axes: up the left side of the strip and along its bottom.
    kv840::vLine(p, TrendScale::kPlotLeft, TrendScale::kPlotTop, s.timeAxisY(), m_scaleColour);
    kv840::hLine(p, TrendScale::kPlotLeft, s.lineEndX(), s.timeAxisY(), m_scaleColour);
}

void CGraphLegend::drawTemperatureScale(QPainter& p, const TrendScale& s) {
    if (!s.hasScale()) {
        return;
    }
    kv840::hLine(p, TrendScale::kPlotLeft, s.lineEndX(), s.scaleZeroY(), m_scaleColour);
    const QFontMetrics fm = p.fontMetrics();
    for (const kv840::TrendTempTick& tick : s.temperatureTicks()) {
        const int end = tick.isLong ? TrendScale::kLongTempTickX : TrendScale::kShortTempTickX;
        kv840::hLine(p, TrendScale::kPlotLeft, end, tick.y, m_scaleColour);
        if (tick.hasLabel) {
            const QString text = QString::number(tick.label);
            const QSize size = fm.size(Qt::TextSingleLine, text);
            const kv840::TextOrigin o =
                s.temperatureLabelOrigin(size.width(), size.height(), tick.y);
            p.drawText(QRect(QPoint(o.x, o.y), size), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
}

void CGraphLegend::drawTimeScale(QPainter& p, const TrendScale& s) {
    const QFontMetrics fm = p.fontMetrics();
    const int axis = s.timeAxisY();
    for (const kv840::TrendTimeTick& tick : s.timeTicks(m_minutesAcross)) {
        // Long ticks come once a minute and carry an "Nm" label; the other ticks are short.
        const int gap = tick.isLong ? TrendScale::kLongTimeTickGap : TrendScale::kShortTimeTickGap;
        kv840::vLine(p, tick.x, axis, height() - gap, m_scaleColour);
        if (tick.isLong) {
            const QString text = QStringLiteral("%1m").arg(tick.minutesBack);
            const QSize size = fm.size(Qt::TextSingleLine, text);
            const kv840::TextOrigin o = s.timeLabelOrigin(size.width(), size.height(), tick.x);
            p.drawText(QRect(QPoint(o.x, o.y), size), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
}

void CGraphLegend::drawSetpointLine(QPainter& p, const TrendScale& s) {
    if (m_setpointShown && s.hasScale()) {
        kv840::hLine(p, TrendScale::kPlotLeft, s.lineEndX(), s.setpointY(m_setpoint),
                     m_setpointColour);
    }
}

// Only the first W columns are copied; the extra five at the right stay hidden.
void CGraphLegend::drawTrace(QPainter& p, const TrendScale& s) {
    // Black leaves the scale as it is; trace pixels show as their xor with what lies below.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.drawImage(TrendScale::kPlotLeft, TrendScale::kPlotTop, m_traceImage, 0, 0, s.plotWidth(),
                s.plotHeight());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Drawn after the trace with normal composition, so the crosshair is never xored with it.
void CGraphLegend::drawCrosshair(QPainter& p, const TrendScale& s) {
    const int x = m_crosshairPoint.x();
    const int y = m_crosshairPoint.y();
    if (!m_crosshairShown || !s.crosshairVisible(x, y)) {
        return;
    }
    kv840::hLine(p, TrendScale::kLongTempTickX, s.lineEndX(), y, m_crosshairColour);
    kv840::vLine(p, x, TrendScale::kPlotTop, height() - TrendScale::kLongTimeTickGap,
                 m_crosshairColour);
}

void CGraphLegend::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press grabs the mouse until the release, so the crosshair follows outside too.
        m_crosshairShown = true;
        m_crosshairPoint = event->position().toPoint();
        update();
    }
    QWidget::mousePressEvent(event);
}

void CGraphLegend::mouseMoveEvent(QMouseEvent* event) {
    if (m_crosshairShown) {
        m_crosshairPoint = event->position().toPoint();
        update();
    } else {
        // With no button held, the point is cleared to a null QPoint.
        m_crosshairPoint = QPoint();
    }
    QWidget::mouseMoveEvent(event);
}

void CGraphLegend::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_crosshairShown = false;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}
