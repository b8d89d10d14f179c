#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace kv840 {
class TemperatureBarModel;
}

// Vertical thermometer bar of one channel: a scale, a tube filled from 0 degrees to the measured
// value (normal colour up to the setpoint, over colour beyond it) and marks for the value (blue)
// and the setpoint (red). The owner sets the range, value and setpoint; a double-click asks the
// owner to edit the range.
class CTemperatureBar : public QWidget {
    Q_OBJECT

public:
    explicit CTemperatureBar(QWidget* parent = nullptr);
    ~CTemperatureBar() override;

    float maximum() const { return m_maximum; }
    float minimum() const { return m_minimum; }
    float value() const { return m_value; }
    float setpoint() const { return m_setpoint; }

    // Setters repaint only when something changed.
    void setRange(float minimum, float maximum);
    void setMaximum(float maximum) { setRange(m_minimum, maximum); }
    void setMinimum(float minimum) { setRange(minimum, m_maximum); }
    void setValue(float value);
    void setSetpoint(float setpoint);

    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor& c);
    void setTubeColour(const QColor& c);
    void setNormalFillColour(const QColor& c);
    void setOverFillColour(const QColor& c);
    void setScaleColour(const QColor& c);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr QColor kTubeColour{216, 206, 214};
    static constexpr QColor kNormalFillColour{0, 255, 0};
    static constexpr QColor kOverFillColour{255, 238, 98};
    static constexpr QColor kSetpointMarkColour{255, 0, 0};
    static constexpr QColor kValueMarkColour{0, 0, 255};

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void invalidateBackground();
    void ensureBackground(const kv840::TemperatureBarModel& model);
    void drawScale(QPainter& p, const kv840::TemperatureBarModel& model);
    void drawTube(QPainter& p, const kv840::TemperatureBarModel& model);
    void drawFill(QPainter& p, const kv840::TemperatureBarModel& model);
    void drawMarks(QPainter& p, const kv840::TemperatureBarModel& model);

    float m_maximum = 200.0f;
    float m_minimum = -40.0f;
    float m_value = 0.0f;
    float m_setpoint = 100.0f;
    QColor m_background;
    QColor m_tube = kTubeColour;
    QColor m_normalFill = kNormalFillColour;
    QColor m_overFill = kOverFillColour;
    QColor m_scale = Qt::black;
    // Background, scale and empty tube; rebuilt after a resize or a range or colour change.
    QImage m_backgroundImage;
    // The frame being put together; reallocated only when the size changes.
    QImage m_frame;
};
