// A colour swatch of the settings dialog.
#pragma once

#include <QWidget>
#include <cstdint>

/// Paints its whole rectangle in one colour and remembers whether the colour was changed
/// while its dialog is open.
class CRectColor : public QWidget {
    Q_OBJECT

public:
    explicit CRectColor(QWidget* parent = nullptr);

    /// Colour value: red in bits 0..7, green 8..15, blue 16..23.
    int32_t color() const { return m_colour; }

    /// True once a colour was set as a change; only setColor(..., false) clears it.
    bool changed() const { return m_changed; }

    /// Takes `color` and repaints. `changed` false (loading the dialog) clears the changed flag.
    void setColor(int32_t color, bool changed = false);

    QSize sizeHint() const override { return {48, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_colour = 0;
    bool m_changed = false;
};
