/*
 * Builds a row of four line edits joined by dot labels, all sharing one digits-only validator and
 * one event filter. User typing goes through octetEdited(), which clamps the box and may move
 * focus on. A '.' key is caught by eventFilter() and moves to the next box. Every text change,
 * typed or set, is re-emitted as changed(). octets() and setOctets() convert between the boxes and
 * numbers.
 */
#include "ip_address_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The validator is parented to the widget and shared by every box; it admits 0 to 3 digits
    // only, so the 255 limit is enforced in octetEdited().
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("octet%1").arg(i));
        edit->setValidator(validator);
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 10);
        edit->installEventFilter(this);
        layout->addWidget(edit);
        m_octets[static_cast<size_t>(i)] = edit;
        // textEdited fires only on user input, not on setText(), so setOctets() never clamps or
        // moves focus; `i` is captured by value as the box index.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { octetEdited(i); });
        // textChanged also fires for programmatic setText(), so setOctets() can emit changed() up
        // to four times.
        connect(edit, &QLineEdit::textChanged, this, &CIpAddressEdit::changed);
    }
    layout->addStretch(1);
    setFocusProxy(m_octets[0]);
}

std::array<int, 4> CIpAddressEdit::octets() const {
    std::array<int, 4> values{};
    for (size_t i = 0; i < 4; ++i) {
        const QString text = m_octets[i]->text();
        // toInt() drops leading zeros: "007" reads as 7.
        values[i] = text.isEmpty() ? -1 : text.toInt();
    }
    return values;
}

void CIpAddressEdit::setOctets(const std::array<int, 4>& octets) {
    for (size_t i = 0; i < 4; ++i) {
        m_octets[i]->setText(octets[i] < 0 ? QString() : QString::number(octets[i]));
    }
}

void CIpAddressEdit::octetEdited(int index) {
    QLineEdit* edit = m_octets[static_cast<size_t>(index)];
    // For example, "300" becomes "255"; this setText() raises textChanged but not textEdited, so
    // it cannot re-enter.
    if (edit->text().toInt() > 255) {
        edit->setText(QStringLiteral("255"));
    }
    // Checking the cursor keeps an edit in the middle of a full box from jumping; box 3 has no
    // next box.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3 && index < 3) {
        QLineEdit* next = m_octets[static_cast<size_t>(index + 1)];
        next->setFocus();
        next->selectAll();
    }
}

bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Period) {
            for (size_t i = 0; i + 1 < 4; ++i) {
                if (watched == m_octets[i]) {
                    m_octets[i + 1]->setFocus();
                    m_octets[i + 1]->selectAll();
                    break;
                }
            }
            // The period is consumed in every box, the last included, so it never reaches a line
            // edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
