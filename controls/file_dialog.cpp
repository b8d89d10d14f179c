/*
 * Runs a heap-made file dialog modally behind a guard, so a dialog destroyed with its owner
 * mid-run yields empty text.
 */
#include "file_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace kv840 {

QString runFileDialog(QFileDialog* dialog) {
    QPointer<QFileDialog> guard = dialog;
    const int result = guard->exec();
    if (guard.isNull()) {
        return {};
    }
    const QStringList files = guard->selectedFiles();
    // Deletion waits for the event loop, so the dialog is freed only after control has left this
    // call.
    guard->deleteLater();
    return result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
}

} // namespace kv840
