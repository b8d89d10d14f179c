/*
 * Paints the button itself: each paint composes the background, face image and caption into an
 * off-screen RGB32 image, then copies it onto the widget in one draw. The face comes from
 * coolFace, fed by the enabled flag, the tracked press or QPushButton's own isDown, the tracked
 * hover and keyboard focus. Mouse handlers update CoolButtonState and repaint only when it reports
 * a change, then always pass the event on so QPushButton still emits clicked.
 */
#include "cool_button.h"

#include "svg_pixmap.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kCaptionPixels = 15;

// The caption font is fixed rather than taken from the widget, so sizeHint and drawCaption measure
// the text the same way.
QFont captionFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(kCaptionPixels);
    f.setBold(true);
    return f;
}

} // namespace

CCoolButton::CCoolButton(QWidget* parent) : CCoolButton(QString(), parent) {}

CCoolButton::CCoolButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setObjectName(QStringLiteral("coolButton"));
    // Tracking delivers moves with no button held, which the hover face needs.
    setMouseTracking(true);
    // The paint fills every pixel, so Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCoolButton::clearIcons() {
    m_normal = QPixmap();
    m_pressed = QPixmap();
    m_hover = QPixmap();
}

bool CCoolButton::SetIcons(const QPixmap& normal, const std::optional<QPixmap>& pressed,
                           const std::optional<QPixmap>& hover) {
    // Clearing first makes a rejected call leave no images rather than the previous ones.
    clearIcons();
    const bool ok =
        !normal.isNull() && !(pressed && pressed->isNull()) && !(hover && hover->isNull());
    if (ok) {
        m_normal = normal;
        // An absent image is stored as null, and faceImage then falls back to the normal one.
        m_pressed = pressed.value_or(QPixmap());
        m_hover = hover.value_or(QPixmap());
    }
    updateGeometry();
    update();
    return ok;
}

bool CCoolButton::SetIconFiles(const QString& normal, const QString& pressed,
                               const QString& hover) {
    auto load = [](const QString& path) -> std::optional<QPixmap> {
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return kv840::loadPicture(path);
    };
    // Only the pressed and hover paths map an empty string to "not given"; the normal one is
    // always loaded.
    return SetIcons(kv840::loadPicture(normal), load(pressed), load(hover));
}

void CCoolButton::setBackgroundColour(const QColor& c) {
    m_background = c;
    update();
}

void CCoolButton::setTextColours(const QColor& normal, const QColor& pressed, const QColor& hover) {
    m_normalText = normal;
    m_pressedText = pressed;
    m_hoverText = hover;
    update();
}

QSize CCoolButton::sizeHint() const {
    if (hasIcons()) {
        return m_normal.size();
    }
    const QFontMetrics fm(captionFont());
    // Without images the hint is the caption size plus 16 pixels across and 10 down.
    return fm.size(Qt::TextSingleLine, text()) + QSize(16, 10);
}

QSize CCoolButton::minimumSizeHint() const {
    // Equal to sizeHint, so layouts never shrink the button below its face or caption.
    return sizeHint();
}

const QPixmap& CCoolButton::faceImage(kv840::CoolFace face) const {
    if (face == kv840::CoolFace::Pressed && !m_pressed.isNull()) {
        return m_pressed;
    }
    if (face == kv840::CoolFace::Hover && !m_hover.isNull()) {
        return m_hover;
    }
    return m_normal;
}

void CCoolButton::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) {
        return;
    }
    // A fresh picture per paint: buttons are few and repaint only on state changes.
    QImage frame(size(), QImage::Format_RGB32);
    const kv840::CoolFace face =
        kv840::coolFace(isEnabled(), m_state.pressed() || isDown(), m_state.hover(), hasFocus());
    {
        // The painter on the image must end before the image is drawn onto the widget, hence the
        // inner block.
        QPainter p(&frame);
        p.fillRect(frame.rect(), m_background);
        drawFace(p, face);
        drawCaption(p, face);
    }
    QPainter(this).drawImage(0, 0, frame);
}

void CCoolButton::drawFace(QPainter& p, kv840::CoolFace face) {
    if (m_normal.isNull()) {
        return;
    }
    switch (face) {
    case kv840::CoolFace::Disabled:
        // The disabled face is the normal image greyed by QIcon's disabled mode; no separate
        // disabled image is kept.
        p.drawPixmap(0, 0, QIcon(m_normal).pixmap(m_normal.size(), QIcon::Disabled));
        break;
    case kv840::CoolFace::Pressed:
        // Offset one pixel right and down to match the caption shift in coolTextOrigin; with no
        // pressed image the normal one is shifted.
        p.drawPixmap(1, 1, faceImage(face));
        break;
    case kv840::CoolFace::Hover:
    case kv840::CoolFace::Normal:
        p.drawPixmap(0, 0, faceImage(face));
        break;
    }
}

void CCoolButton::drawCaption(QPainter& p, kv840::CoolFace face) {
    if (text().isEmpty()) {
        return;
    }
    p.setFont(captionFont());
    const QSize textSize = p.fontMetrics().size(Qt::TextSingleLine, text());
    // Without images the caption is centred on the button itself.
    const QSize faceSz = hasIcons() ? m_normal.size() : size();
    // For a 100 x 30 face and a 41 x 17 caption the origin is (30, 7), or (31, 8) when pressed.
    const kv840::TextOrigin o = kv840::coolTextOrigin(faceSz.width(), faceSz.height(),
                                                      textSize.width(), textSize.height(), face);
    const QRect box(QPoint(o.x, o.y), textSize);
    switch (face) {
    case kv840::CoolFace::Disabled:
        // Engraved: the highlight, then the shadow one pixel up and left.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text());
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(box.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, text());
        break;
    case kv840::CoolFace::Pressed:
        p.setPen(m_pressedText);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text());
        break;
    case kv840::CoolFace::Hover:
        p.setPen(m_hoverText);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text());
        break;
    case kv840::CoolFace::Normal:
        p.setPen(m_normalText);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text());
        break;
    }
}

void CCoolButton::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    // Only the left button held alone counts as pressing; moving outside drops both press and
    // hover.
    if (m_state.mouseMove(inside, event->buttons() == Qt::LeftButton)) {
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CCoolButton::mousePressEvent(QMouseEvent* event) {
    // Press sets both flags and release clears both, so the hover face comes back only with the
    // next move.
    if (event->button() == Qt::LeftButton && m_state.leftDown()) {
        update();
    }
    QPushButton::mousePressEvent(event);
}

void CCoolButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_state.leftUp()) {
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

void CCoolButton::leaveEvent(QEvent* event) {
    if (m_state.mouseLeave()) {
        update();
    }
    QPushButton::leaveEvent(event);
}
