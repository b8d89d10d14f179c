#include "message_presenter.h"

#include <QMessageBox>

namespace kv840 {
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

} // namespace

QString messageText(const QString& tableText) {
    QString text = tableText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void QtMessagePresenter::showMessage(const QString& text, const QString& caption,
                                     MessageIcon icon) {
    QMessageBox box(boxIcon(icon), caption, messageText(text), QMessageBox::Ok, m_owner.data());
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

bool QtMessagePresenter::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                  bool defaultYes) {
    QMessageBox box(boxIcon(icon), caption, messageText(text), QMessageBox::Yes | QMessageBox::No,
                    m_owner.data());
    box.setObjectName(QStringLiteral("questionBox"));
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace kv840
