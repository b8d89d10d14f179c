#include "progress_window.h"

#include "dialog_units.h"
#include "kv840_icons.h"
#include "svg_pixmap.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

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

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Nothing to cancel: the operation ends the window itself.
    event->accept();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ShowProgressWindow(const QString& caption, ProgressHolder& holder, QWidget* parent) {
    DestroyProgressWindow(holder);
    holder = new ProgressWindow(parent);
    holder->setWindowTitle(caption);
    holder->setText(QString());
    holder->show();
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
    holder.clear();
    window->hide();
    delete window;
}

} // namespace kv840
