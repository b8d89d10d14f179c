#include "viewer_prompts.h"

#include "conf_dialog.h"
#include "file_dialog.h"
#include "goto_dlg.h"
#include "message_box.h"
#include "settings_graph_dlg.h"

#include <QFileDialog>
#include <QPointer>

namespace kv840 {

QtViewerPrompts& QtViewerPrompts::instance() {
    static QtViewerPrompts prompts;
    return prompts;
}

void QtViewerPrompts::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                  MessageIcon icon) {
    MessageBoxOptions options;
    options.objectName = QStringLiteral("viewerMessageBox");
    showMessageBox(owner, icon, caption, text, options);
}

bool QtViewerPrompts::askYesNo(QWidget* owner, const QString& text, const QString& caption) {
    MessageBoxOptions options;
    options.buttons = QMessageBox::Yes | QMessageBox::No;
    options.defaultButton = QMessageBox::No;
    options.escapeButton = QMessageBox::No;
    options.objectName = QStringLiteral("viewerQuestionBox");
    return showMessageBox(owner, MessageIcon::Warning, caption, text, options) == QMessageBox::Yes;
}

bool QtViewerPrompts::confirm(QWidget* owner, const TextSource& texts) {
    return CConfDialog::confirm(texts, owner);
}

QString QtViewerPrompts::chooseFile(QWidget* owner, const QString& qtFilter,
                                    const QString& directory, const QString& defaultName,
                                    const QString& defaultSuffix) {
    auto* dialog = new QFileDialog(owner, QString(), directory, qtFilter);
    dialog->setObjectName(QStringLiteral("viewerFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(defaultName);
    return runFileDialog(dialog);
}

std::optional<QDateTime> QtViewerPrompts::chooseTime(QWidget* owner, const TextSource& texts,
                                                     const DialogColours& colours,
                                                     const QDateTime& initial) {
    QPointer<CGotoDlg> dialog = new CGotoDlg(texts, initial, *this, owner);
    applyDialogColours(*dialog, colours);
    const int result = dialog->exec();
    if (dialog.isNull()) {
        return std::nullopt;
    }
    std::optional<QDateTime> chosen;
    if (result == QDialog::Accepted) {
        chosen = dialog->chosenTime();
    }
    dialog->deleteLater();
    return chosen;
}

void QtViewerPrompts::editGraphSettings(QWidget* owner, CAppSettings& settings,
                                        const CLanguage& language) {
    SettingsGraphDlgEnv env;
    env.settings = &settings;
    env.language = &language;
    QPointer<CSettingsGraphDlg> dialog = new CSettingsGraphDlg(env, owner);
    dialog->exec();
    if (!dialog.isNull()) {
        dialog->deleteLater();
    }
}

} // namespace kv840
