#include "message_box.h"

#include <QAbstractButton>

namespace kv840 {

QMessageBox::Icon messageBoxIcon(MessageIcon icon) {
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

QString messageBoxText(QString tableText) {
    tableText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return tableText;
}

QPointer<QMessageBox> makeMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, const MessageBoxOptions& options) {
    QPointer<QMessageBox> box =
        new QMessageBox(icon, caption, messageBoxText(text), options.buttons, owner);
    box->setObjectName(options.objectName);
    box->setWindowModality(options.ownerModal && owner != nullptr ? Qt::WindowModal
                                                                  : Qt::ApplicationModal);
    if (options.onTop) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    if (options.defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(options.defaultButton);
    }
    if (options.escapeButton != QMessageBox::NoButton) {
        box->setEscapeButton(options.escapeButton);
    }
    return box;
}

QAbstractButton* runMessageBox(QPointer<QMessageBox>& box) {
    box->exec();
    if (box.isNull()) {
        return nullptr;
    }
    QAbstractButton* clicked = box->clickedButton();
    box->deleteLater();
    return clicked;
}

QMessageBox::StandardButton showMessageBox(QWidget* owner, MessageIcon icon, const QString& caption,
                                           const QString& text, const MessageBoxOptions& options) {
    QPointer<QMessageBox> box = makeMessageBox(owner, messageBoxIcon(icon), caption, text, options);
    box->exec();
    if (box.isNull()) {
        return QMessageBox::NoButton;
    }
    const QMessageBox::StandardButton clicked = box->standardButton(box->clickedButton());
    box->deleteLater();
    return clicked;
}

} // namespace kv840
