#include "load_messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace kv840::params {
namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// On the heap behind a guard: the owner takes the box with it when it is
// destroyed while the box is up.
QPointer<QMessageBox> makeBox(QWidget* owner, MessageIcon icon, const QString& caption,
                              const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QPointer<QMessageBox> box =
        new QMessageBox(boxIcon(icon), caption, shown, QMessageBox::NoButton, owner);
    box->setObjectName(QStringLiteral("loadMessageBox"));
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

QAbstractButton* runBox(QPointer<QMessageBox>& box) {
    box->exec();
    if (box.isNull()) {
        return nullptr;
    }
    QAbstractButton* clicked = box->clickedButton();
    box->deleteLater();
    return clicked;
}

} // namespace

void LoadMessageBoxes::showMessage(const QString& text, const QString& caption, MessageIcon icon) {
    QPointer<QMessageBox> box = makeBox(m_owner.data(), icon, caption, text);
    box->addButton(QMessageBox::Ok);
    runBox(box);
}

bool LoadMessageBoxes::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                bool defaultYes) {
    QPointer<QMessageBox> box = makeBox(m_owner.data(), icon, caption, text);
    QPushButton* yes = box->addButton(QMessageBox::Yes);
    QPushButton* no = box->addButton(QMessageBox::No);
    box->setDefaultButton(defaultYes ? yes : no);
    box->setEscapeButton(no);
    return runBox(box) == yes;
}

} // namespace kv840::params
