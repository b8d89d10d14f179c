/*
 * Shows the load window's plain message boxes and yes/no questions through showMessageBox, passing
 * the owner widget held by a QPointer, which reads as null once that widget is destroyed. Every
 * box gets the object name loadMessageBox.
 */
#include "load_messages.h"

#include "message_box.h"

namespace kv840::params {
namespace {

MessageBoxOptions loadBoxOptions() {
    MessageBoxOptions options;
    options.objectName = QStringLiteral("loadMessageBox");
    return options;
}

} // namespace

void LoadMessageBoxes::showMessage(const QString& text, const QString& caption, MessageIcon icon) {
    showMessageBox(m_owner.data(), icon, caption, text, loadBoxOptions());
}

// Escape counts as No, and any result other than Yes, including a box closed without an answer,
// returns false.
bool LoadMessageBoxes::askYesNo(const QString& text, const QString& caption, MessageIcon icon,
                                bool defaultYes) {
    MessageBoxOptions options = loadBoxOptions();
    options.buttons = QMessageBox::Yes | QMessageBox::No;
    options.defaultButton = defaultYes ? QMessageBox::Yes : QMessageBox::No;
    options.escapeButton = QMessageBox::No;
    return showMessageBox(m_owner.data(), icon, caption, text, options) == QMessageBox::Yes;
}

} // namespace kv840::params
