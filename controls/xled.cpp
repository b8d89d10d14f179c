/*
 * Draws a captioned indicator lamp and drives its blinking. setOn and setBlinking change the lamp
 * model and start or stop the blink timer, and the timer's ticks advance the model's phase. Every
 * change ends in update(). paintEvent draws the lamp into an off-screen image the size of the
 * widget, then copies that image to the screen. The background and text colours are the lit or off
 * pair, chosen by the model's lit flag.
 */
#include "xled.h"

#include "paint_helpers.h"

#include <QPainter>

CXLed::CXLed(QWidget* parent) : CXLed(QString(), parent) {}

CXLed::CXLed(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setObjectName(QStringLiteral("xled"));
    // The widget and the lamp model share one blink period. The timer runs only while the lamp
    // blinks.
    m_blinkTimer.setInterval(kv840::LedState::kBlinkPeriod);
    connect(&m_blinkTimer, &QTimer::timeout, this, &CXLed::blinkTick);
}

void CXLed::setCaption(const QString& caption) {
    if (caption != m_caption) {
        m_caption = caption;
        updateGeometry();
        update();
    }
}

void CXLed::setOn(bool on) {
    // Switching off stops the timer and clears blinking before the on flag changes, so no further
    // tick arrives for a dark lamp.
    if (!on) {
        m_blinkTimer.stop();
        m_state.setBlinking(false);
    }
    m_state.setOn(on);
    update();
}

void CXLed::setBlinking(bool blinking) {
    // Blinking implies lit, so the on flag is set first. The timer starts only if it is idle, so a
    // lamp that already blinks keeps its timing.
    if (blinking) {
        m_state.setOn(true);
        m_state.setBlinking(true);
        if (!m_blinkTimer.isActive()) {
            m_blinkTimer.start();
        }
    } else {
        // Only blinking is cleared here; the on flag is left as it was.
        m_blinkTimer.stop();
        m_state.setBlinking(false);
    }
    update();
}

void CXLed::blinkTick() {
    m_state.tick();
    update();
}

void CXLed::setColours(const QColor& offBackground, const QColor& onBackground,
                       const QColor& offText, const QColor& onText) {
    m_offBackground = offBackground;
    m_onBackground = onBackground;
    m_offText = offText;
    m_onText = onText;
    update();
}

QColor CXLed::backgroundColour() const {
    return isLit() ? m_onBackground : m_offBackground;
}

QColor CXLed::textColour() const {
    return isLit() ? m_onText : m_offText;
}

// Starts from the widget's current font. The size hint depends on that font, so the geometry is
// refreshed.
void CXLed::SetFontSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    f.setBold(true);
    setFont(f);
    updateGeometry();
    update();
}

QSize CXLed::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_caption);
    // The caption's size plus a 16 px and a 12 px margin, but at least 100 by 30. For example, a
    // 50 by 14 caption gives 100 by 30, and a 120 by 20 caption gives 136 by 32.
    return {std::max(text.width() + 16, 100), std::max(text.height() + 12, 30)};
}

QSize CXLed::minimumSizeHint() const {
    return {24, fontMetrics().height()};
}

void CXLed::paintEvent(QPaintEvent*) {
    // The buffer is reallocated only when the widget size changes. A zero-sized widget gives a
    // null image, and then nothing is painted.
    if (m_frame.size() != size()) {
        m_frame = QImage(size(), QImage::Format_RGB32);
    }
    if (m_frame.isNull()) {
        return;
    }
    {
        // The inner scope ends the image painter, so the frame is complete before it is copied.
        QPainter p(&m_frame);
        drawLamp(p);
    }
    QPainter(this).drawImage(0, 0, m_frame);
}

void CXLed::drawLamp(QPainter& p) {
    kv840::fillCylinderRows(p, rect(), backgroundColour());
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(textColour());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}
