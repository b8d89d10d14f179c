#pragma once

#include "cool_button_model.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <optional>

// Push button drawn from images of its whole face (normal, pressed, hover) with a caption
// centred on the face; the caption colour follows the hover and press state.
class CCoolButton : public QPushButton {
    Q_OBJECT

public:
    explicit CCoolButton(QWidget* parent = nullptr);
    explicit CCoolButton(const QString& text, QWidget* parent = nullptr);

    // Replaces the face images. The pressed and hover images are optional (the normal one is
    // used in their place when absent). An image that is given but empty makes the call fail and
    // leaves the button with no images at all.
    bool SetIcons(const QPixmap& normal, const std::optional<QPixmap>& pressed = std::nullopt,
                  const std::optional<QPixmap>& hover = std::nullopt);
    // The same from image files (SVG or bitmap, resource paths allowed), each at its own size;
    // an empty path means "not given".
    bool SetIconFiles(const QString& normal, const QString& pressed = QString(),
                      const QString& hover = QString());
    bool hasIcons() const { return !m_normal.isNull(); }
    QSize faceSize() const { return m_normal.size(); }

    void setBackgroundColour(const QColor& c);
    void setTextColours(const QColor& normal, const QColor& pressed, const QColor& hover);

    bool isPressedState() const { return m_state.pressed(); }
    bool isHoverState() const { return m_state.hover(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr QColor kBackgroundColour{255, 0, 0};
    static constexpr QColor kNormalTextColour{255, 255, 255};
    static constexpr QColor kPressedTextColour{247, 237, 5};
    static constexpr QColor kHoverTextColour{0, 0, 0};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawFace(QPainter& p, kv840::CoolFace face);
    void drawCaption(QPainter& p, kv840::CoolFace face);
    const QPixmap& faceImage(kv840::CoolFace face) const;
    void clearIcons();

    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_hover;
    QColor m_background = kBackgroundColour;
    QColor m_normalText = kNormalTextColour;
    QColor m_pressedText = kPressedTextColour;
    QColor m_hoverText = kHoverTextColour;
    kv840::CoolButtonState m_state;
};
