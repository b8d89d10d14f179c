#pragma once

#include <QColor>

class QDialog;
class QKeyEvent;

namespace kv840 {

// Interface colours of the program's dialogs: background and static texts.
struct DialogColours {
    QColor background{213, 219, 210};
    QColor text{0, 0, 0};
};

// Paints the dialog's background and its static texts (labels, group box titles) in the
// interface colours; buttons, sliders and edit fields keep the platform's colours.
void applyDialogColours(QDialog& dialog, const DialogColours& colours);

// The program's dialogs close only through their own buttons or the close box: Enter and
// Escape are swallowed.
bool isEnterOrEscape(const QKeyEvent& event);

} // namespace kv840
