/*
 * Helpers shared by the dialogs: recolouring a dialog's window and static text, and recognising
 * the keys they swallow.
 */
#include "dialog_style.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPalette>

namespace kv840 {

void applyDialogColours(QDialog& dialog, const DialogColours& colours) {
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, colours.background);
    pal.setColor(QPalette::WindowText, colours.text);
    dialog.setPalette(pal);
    // Without auto-fill the Window colour set above would not be painted behind the children.
    dialog.setAutoFillBackground(true);
}

bool isEnterOrEscape(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace kv840
