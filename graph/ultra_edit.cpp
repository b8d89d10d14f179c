/*
 * Implements the digits-only box for the graph's manual maximum. The constructor sets its look, a
 * nine-digit limit and a validator, and turns off the context menu, drag and drop and input
 * methods. Key events pass through passes() before QLineEdit sees them, except Enter, which
 * becomes enterPressed(). Right and middle mouse buttons are swallowed. numberOf() turns any text
 * into a clamped int.
 */
#include "ultra_edit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <climits>
#include <cstdint>

CUltraEdit::CUltraEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("CUltraEdit"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    setFont(font);
    QPalette pal = palette();
    // Both the Active and Inactive groups get the colours, so the box keeps its amber look when
    // the window loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, kTextColour);
        pal.setColor(group, QPalette::Base, kBackgroundColour);
    }
    setPalette(pal);
    setAlignment(Qt::AlignCenter);
    setMaxLength(kMaxDigits);
    // The key filter below is the rule; the validator also stops whatever reaches the text
    // some other way (input methods, the selection clipboard).
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxDigits)), this));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Backspace passes with any modifiers. A digit key passes only without Ctrl, Alt, Meta or the
// keypad flag, so Ctrl+V, arrows, Delete and keypad digits are all dropped. Shift is not in the
// mask.
bool CUltraEdit::passes(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace) {
        return true;
    }
    const bool digit = event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9;
    const Qt::KeyboardModifiers shifts =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
    return digit && !(event.modifiers() & shifts);
}

void CUltraEdit::keyPressEvent(QKeyEvent* event) {
    // Enter is checked before the filter and accepted, so it neither reaches QLineEdit nor travels
    // on to a parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit enterPressed();
        return;
    }
    if (passes(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The rejected key is accepted here without being handed on, which drops it rather than
    // letting it propagate to the parent.
    event->accept();
}

// Releases are filtered by the same rule as presses, so QLineEdit sees only the releases of keys
// it saw pressed.
void CUltraEdit::keyReleaseEvent(QKeyEvent* event) {
    if (passes(*event)) {
        QLineEdit::keyReleaseEvent(event);
        return;
    }
    event->accept();
}

void CUltraEdit::mousePressEvent(QMouseEvent* event) {
    // The right button brings no menu; the middle one would paste the selection.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void CUltraEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CUltraEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

int CUltraEdit::numberOf(QStringView text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative) {
        ++i;
    }
    // The bound INT_MAX + 1 lets "-2147483648" reach exactly INT_MIN. For example, "9999999999"
    // stops at that value and clamps to INT_MAX, "-12x" gives -12, and "" or "-" gives 0.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Past the 32-bit range the rest cannot bring it back.
        if (value > std::int64_t{INT_MAX} + 1) {
            break;
        }
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}
