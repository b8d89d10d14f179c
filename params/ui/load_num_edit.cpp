#include "load_num_edit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QToolButton>

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) {
    // Paste and drop do not pass through keyPressEvent.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this));
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Keys that type something printable must type a digit or '.'; editing
    // keys, shortcuts and navigation go on as usual.
    if (!typed.isEmpty() && typed.front().isPrint() &&
        !(event->modifiers() & Qt::ControlModifier)) {
        bool allowed = true;
        for (QChar c : typed) {
            allowed = allowed && ((c >= u'0' && c <= u'9') || c == u'.');
        }
        // "2,5" must not become 25: the digit after a dropped key stays out
        // as long as it would land right beside the digits before it.
        const bool besideDrop =
            m_droppedAt == cursorPosition() && m_droppedText == text() && !hasSelectedText();
        if (!allowed || besideDrop) {
            m_droppedAt = cursorPosition();
            m_droppedText = text();
            event->accept();
            return;
        }
    }
    m_droppedAt = -1;
    QLineEdit::keyPressEvent(event);
}

namespace kv840::params {

namespace {

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The box keeps the keyboard focus, as beside a platform spin control.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PowerSpin::PowerSpin(QWidget* parent) : QWidget(parent) {
    m_up = makeArrow(this, Qt::UpArrow, "spinUp");
    m_down = makeArrow(this, Qt::DownArrow, "spinDown");
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

void PowerSpin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

} // namespace kv840::params
