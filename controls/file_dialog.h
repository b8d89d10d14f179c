// Running a file dialog whose owner may go away while it is up.
#pragma once

#include <QString>

class QFileDialog;

namespace kv840 {

// Runs `dialog`, made on the heap by the caller and set up as it needs, and
// deletes it afterwards. Its owner may be destroyed meanwhile (a disconnect,
// the program closing) and take the dialog with it. Returns the chosen file,
// or an empty text when the user cancelled or the dialog is gone.
QString runFileDialog(QFileDialog* dialog);

} // namespace kv840
