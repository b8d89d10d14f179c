#pragma once

#include "led_model.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

// Indicator lamp with a caption: the lit or off colours over a vertical cylinder shading. A
// lit lamp may blink on its own 400 ms timer.
class CXLed : public QWidget {
    Q_OBJECT

public:
    explicit CXLed(QWidget* parent = nullptr);
    explicit CXLed(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    bool isOn() const { return m_state.on(); }
    bool isBlinking() const { return m_state.blinking(); }
    bool blinkPhase() const { return m_state.phase(); }
    // Whether the lit colours are shown right now.
    bool isLit() const { return m_state.lit(); }

    // Steady light (or off). Switching off also ends blinking.
    void setOn(bool on);
    // Lights the lamp and starts blinking it; false returns to a steady lit lamp.
    void setBlinking(bool blinking);

    void setColours(const QColor& offBackground, const QColor& onBackground, const QColor& offText,
                    const QColor& onText);
    QColor backgroundColour() const;
    QColor textColour() const;

    // Same face, given point size, bold.
    void SetFontSize(int points);

    bool isBlinkTimerActive() const { return m_blinkTimer.isActive(); }
    int blinkInterval() const { return m_blinkTimer.interval(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // One blink period passed: flips the phase and repaints. Driven by the blink timer.
    void blinkTick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLamp(QPainter& p);

    QString m_caption;
    kv840::LedState m_state;
    QColor m_offBackground = Qt::black;
    QColor m_onBackground = Qt::black;
    QColor m_offText = Qt::black;
    QColor m_onText = Qt::black;
    QTimer m_blinkTimer;
    QImage m_frame;
};
