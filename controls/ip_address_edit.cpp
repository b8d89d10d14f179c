/*
 * Builds a four-box IPv4 editor from QLineEdits that share one digit validator and all report to
 * this widget. User edits go through octetEdited, which clears any refusal mark and may jump focus
 * after a third digit. Refused keystrokes go through showRefused, which stores the box's palette,
 * paints it red and shows the range tip. The event filter on every box handles the dot key and
 * focus loss. It uses m_autoMovedTo, set by octetEdited and cleared by the next key press or focus
 * loss in that box, to swallow the dot that follows an automatic move.
 */
#include "ip_address_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace {

constexpr int kMaxOctet = 255;

/// Blank, or one to three digits worth at most 255. Anything else is Invalid, so QLineEdit
/// refuses the keystroke and reports it through inputRejected().
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;

    // A check, not a fixer: the text and cursor are never changed, so the result is only
    // Acceptable or Invalid, never Intermediate.
    State validate(QString& input, int&) const override {
        if (input.size() > 3) {
            return Invalid;
        }
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        // Blank is tested first because toInt() of an empty text gives 0. "255" passes and "256"
        // is Invalid; leading zeros such as "007" read as 7 and pass.
        return input.isEmpty() || input.toInt() <= kMaxOctet ? Acceptable : Invalid;
    }
};

} // namespace

namespace kv840 {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // One validator parented to this widget serves all four boxes, since its check depends on
    // nothing but the text.
    auto* validator = new OctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("octet%1").arg(i));
        edit->setValidator(validator);
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        // Wide enough for four zero digits plus 10 pixels, a little more than the three digits a
        // box can hold.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 10);
        // The filter routes each box's key presses and focus loss through eventFilter, which
        // handles the dot key.
        edit->installEventFilter(this);
        layout->addWidget(edit);
        m_octets[static_cast<size_t>(i)] = edit;
        // textEdited fires only for user typing, so a programmatic setOctets neither jumps focus
        // nor sets m_autoMovedTo; changed below also fires for setText.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { octetEdited(i); });
        connect(edit, &QLineEdit::textChanged, this, &IpAddressEdit::changed);
        connect(edit, &QLineEdit::inputRejected, this, [this, i] { showRefused(i); });
    }
    layout->addStretch(1);
    // Focus given to this widget lands in the first box.
    setFocusProxy(m_octets[0]);
}

std::array<int, 4> IpAddressEdit::octets() const {
    std::array<int, 4> values{};
    for (size_t i = 0; i < 4; ++i) {
        const QString text = m_octets[i]->text();
        // Each box holds at most three validated digits, so a non-blank value is 0..255 and -1
        // marks blank.
        values[i] = text.isEmpty() ? -1 : text.toInt();
    }
    return values;
}

void IpAddressEdit::setOctets(const std::array<int, 4>& octets) {
    for (size_t i = 0; i < 4; ++i) {
        const int value = octets[i];
        m_octets[i]->setText(value < 0 ? QString() : QString::number(value));
        // A programmatic value replaces whatever the user was refused, so the red mark and tip go
        // away.
        clearRefused(static_cast<int>(i));
    }
    // Text set from outside is no automatic move, so a following dot should act normally.
    m_autoMovedTo = -1;
}

int IpAddressEdit::indexOf(const QObject* box) const {
    for (size_t i = 0; i < m_octets.size(); ++i) {
        if (m_octets[i] == box) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void IpAddressEdit::octetEdited(int index) {
    clearRefused(index);
    QLineEdit* edit = m_octets[static_cast<size_t>(index)];
    // Jumps only when the third digit went in at the end: typing "192" into box 0 moves to box 1,
    // but editing the middle of "192" or filling box 3 does not.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3 && index < 3) {
        moveTo(index + 1);
        // Set after moveTo, because the move's focus change must not be taken as the user leaving
        // the new box.
        m_autoMovedTo = index + 1;
    }
}

void IpAddressEdit::moveTo(int index) {
    QLineEdit* next = m_octets[static_cast<size_t>(index)];
    next->setFocus(Qt::OtherFocusReason);
    // Selecting the whole box lets the next digits replace what it held.
    next->selectAll();
}

void IpAddressEdit::showRefused(int index) {
    QLineEdit* edit = m_octets[static_cast<size_t>(index)];
    // The palette is saved only on the first refusal; a second refusal in a row would otherwise
    // save the red palette and never restore the normal one.
    if (!edit->property("refused").toBool()) {
        edit->setProperty("refused", true);
        m_paletteBeforeRefusal[static_cast<size_t>(index)] = edit->palette();
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, QColor(255, 160, 160));
        edit->setPalette(palette);
    }
    // The range needs no words, so it reads the same in either language.
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                       QStringLiteral("0 \u2013 %1").arg(kMaxOctet), edit);
}

// Does nothing for a box not marked refused, so it can be called on every edit and focus loss.
void IpAddressEdit::clearRefused(int index) {
    QLineEdit* edit = m_octets[static_cast<size_t>(index)];
    if (!edit->property("refused").toBool()) {
        return;
    }
    edit->setProperty("refused", false);
    edit->setPalette(m_paletteBeforeRefusal[static_cast<size_t>(index)]);
    // The tip is hidden globally, which is fine because only one tip shows at a time.
    QToolTip::hideText();
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    // Events of objects other than the four boxes pass through unchanged.
    if (index < 0) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        clearRefused(index);
        if (m_autoMovedTo == index) {
            m_autoMovedTo = -1;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool justMovedHere = m_autoMovedTo == index;
        // Any key press in any box ends the automatic-move state, so only the first key after a
        // move can be the swallowed dot.
        m_autoMovedTo = -1;
        if (key->key() == Qt::Key_Period) {
            if (!justMovedHere && index < 3) {
                moveTo(index + 1);
            }
            // The dot is always consumed, so it never reaches a box's text; after an automatic
            // move or in the last box it simply does nothing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv840
