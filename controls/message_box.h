// The program's message boxes in one place: the icon of a message kind, the
// table's "\r\n" line breaks turned into what a box shows, always-on-top and
// modality, and a box that survives its owner going away while it is up.
#pragma once

#include "message_icon.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace kv840 {

QMessageBox::Icon messageBoxIcon(MessageIcon icon);

// The text table breaks lines with "\r\n"; a message box wants "\n".
QString messageBoxText(QString tableText);

struct MessageBoxOptions {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // NoButton: the box's own choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    bool onTop = true;
    // Modal to the owner's window only, so the program's other windows stay
    // live; false makes it modal to the whole program.
    bool ownerModal = true;
    QString objectName = QStringLiteral("messageBox");
};

// Made on the heap behind a guard: an owner destroyed while the box is up
// takes the box with it, and the guard then reads null.
QPointer<QMessageBox> makeMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, const MessageBoxOptions& options = {});

// Runs the box and deletes it. The button clicked, or nullptr when the box
// went with its owner.
QAbstractButton* runMessageBox(QPointer<QMessageBox>& box);

// Makes and runs a box; the standard button clicked (NoButton when the box
// went with its owner).
QMessageBox::StandardButton showMessageBox(QWidget* owner, MessageIcon icon, const QString& caption,
                                           const QString& text,
                                           const MessageBoxOptions& options = {});

} // namespace kv840
