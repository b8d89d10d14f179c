/*
 * Shows the program's messages and yes/no questions through showMessageBox over the owner held in
 * a QPointer, so a destroyed owner gives a null parent rather than a dangling one. Both calls turn
 * off onTop and ownerModal.
 */
#include "message_presenter.h"

#include "message_box.h"

namespace kv840 {

QString messageText(const QString& tableText) {
    return messageBoxText(tableText);
}

void QtMessagePresenter::showMessage(const QString& text, const QString& caption,
                                     MessageIcon icon) {
    MessageBoxOptions options;
    options.onTop = false;
    options.ownerModal = false;
    showMessageBox(m_owner.data(), icon, caption, text, options);
}

// Only a Yes answer returns true; No, or any other result of the box, counts as No.
bool QtMessagePresenter::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                  bool defaultYes) {
    MessageBoxOptions options;
    options.buttons = QMessageBox::Yes | QMessageBox::No;
    options.defaultButton = defaultYes ? QMessageBox::Yes : QMessageBox::No;
    options.onTop = false;
    options.ownerModal = false;
    options.objectName = QStringLiteral("questionBox");
    return showMessageBox(m_owner.data(), icon, caption, text, options) == QMessageBox::Yes;
}

} // namespace kv840
