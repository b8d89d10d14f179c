/*
 * Builds a fixed-size, window-modal progress dialog laid out in dialog units from the window font,
 * plus free functions that manage one window through a QPointer holder. allowCancel adds the
 * Cancel button and enlarges the window. The button, Esc and the close box all lead to
 * requestCancel, which emits cancelRequested once and disables the button. The window never closes
 * itself; DestroyProgressWindow ends it.
 */
#include "progress_window.h"

#include "dialog_units.h"
#include "kv840_icons.h"
#include "svg_pixmap.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Template of the window, in dialog units.
constexpr int kWidthDu = 187;
constexpr int kHeightDu = 34;
constexpr int kIconXDu = 7;
constexpr int kIconYDu = 7;
constexpr int kTextXDu = 35;
constexpr int kTextYDu = 11;
constexpr int kTextWidthDu = 147;
constexpr int kTextHeightDu = 20;
// The Cancel button's row below the text, when there is one.
constexpr int kCancelRowDu = 20;
// 50 dialog units wide, centred: it starts at (187 - 50) / 2 = 68.
constexpr int kCancelWidthDu = 50;
constexpr int kCancelHeightDu = 14;

} // namespace

namespace kv840 {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("progressWindow"));
    setWindowModality(Qt::WindowModal);
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    setFixedSize(du.size(kWidthDu, kHeightDu));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("progressIcon"));
    // The icon is square, 20 vertical dialog units on each side.
    const int iconSide = du.y(20);
    m_icon->setGeometry(du.x(kIconXDu), du.y(kIconYDu), iconSide, iconSide);
    m_icon->setPixmap(kv840::loadPicture(QString::fromLatin1(kv840::icons::kProgress),
                                         QSize(iconSide, iconSide)));

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("ctl1066"));
    m_text->setGeometry(du.x(kTextXDu), du.y(kTextYDu), du.x(kTextWidthDu), du.y(kTextHeightDu));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString ProgressWindow::text() const {
    return m_text->text();
}

void ProgressWindow::setText(const QString& text) {
    m_text->setText(text);
}

void ProgressWindow::allowCancel(const QString& buttonText) {
    // A second call only relabels the button; the window does not grow again.
    if (m_cancel != nullptr) {
        m_cancel->setText(buttonText);
        return;
    }
    const kv840::DialogUnits du = kv840::DialogUnits::forFont(font());
    // The height grows by the button's row, and the button sits at the old bottom edge.
    setFixedSize(du.size(kWidthDu, kHeightDu + kCancelRowDu));
    m_cancel = new QPushButton(buttonText, this);
    m_cancel->setObjectName(QStringLiteral("progressCancel"));
    m_cancel->setGeometry(du.x((kWidthDu - kCancelWidthDu) / 2), du.y(kHeightDu),
                          du.x(kCancelWidthDu), du.y(kCancelHeightDu));
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::requestCancel);
    // Children added to a window that is already shown stay hidden until shown.
    m_cancel->show();
}

void ProgressWindow::requestCancel() {
    // Returns without a button, so Esc and closing do nothing then, and after the first request,
    // because the button is disabled.
    if (m_cancel == nullptr || !m_cancel->isEnabled()) {
        return;
    }
    // Once is enough: the operation ends at its next step and ends the window.
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Without a Cancel button there is nothing to stop: the operation ends the window itself.
    if (event->key() == Qt::Key_Escape) {
        requestCancel();
    }
    // Every key is consumed, so QDialog never sees Esc or Enter and cannot close the window on its
    // own.
    event->accept();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    requestCancel();
    // Ignored, so the window stays open until its owner destroys it.
    event->ignore();
}

void ShowProgressWindow(const QString& caption, ProgressHolder& holder, QWidget* parent) {
    // Any earlier window is destroyed first, so a holder never owns two.
    DestroyProgressWindow(holder);
    holder = new ProgressWindow(parent);
    holder->setWindowTitle(caption);
    holder->setText(QString());
    holder->show();
    // Paints now, without waiting for the event loop, which the operation may keep busy.
    holder->repaint();
}

void SetProgressText(const QString& text, ProgressHolder& holder) {
    if (holder.isNull()) {
        return;
    }
    holder->setText(text);
    holder->repaint();
}

void DestroyProgressWindow(ProgressHolder& holder) {
    if (holder.isNull()) {
        return;
    }
    ProgressWindow* window = holder.data();
    // The holder is emptied before the delete, so it never points at a window being destroyed.
    holder.clear();
    window->hide();
    delete window;
}

} // namespace kv840
