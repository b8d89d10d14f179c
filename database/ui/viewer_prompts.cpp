/*
 * Implements the viewer's prompts. ViewerPrompts provides message and yes/no helpers built on ask,
 * and for save-file and printer choice it has defaults that choose nothing. QtViewerPrompts, one
 * static instance, shows the real Qt dialogs. Its file dialogs go through runFileDialog. The
 * print, go-to and graph settings dialogs run with exec and are held by QPointer, so a dialog
 * deleted while open is never touched afterwards.
 */
#include "viewer_prompts.h"

#include "conf_dialog.h"
#include "file_dialog.h"
#include "goto_dlg.h"
#include "message_box.h"
#include "settings_graph_dlg.h"

#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QRegularExpression>

namespace kv840 {

QtViewerPrompts& QtViewerPrompts::instance() {
    // A function-local static, built on first use and shared by every caller.
    static QtViewerPrompts prompts;
    return prompts;
}

namespace {

// Every viewer message and question is marked on top and owner-modal, and gets an object name by
// which it can be found.
Prompt placed(Prompt prompt, const QString& objectName) {
    prompt.onTop = true;
    prompt.ownerModal = true;
    prompt.objectName = objectName;
    return prompt;
}

} // namespace

void ViewerPrompts::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                MessageIcon icon) {
    ask(owner, placed(messagePrompt(text, caption, icon), QStringLiteral("viewerMessageBox")));
}

bool ViewerPrompts::askYesNo(QWidget* owner, const QString& text, const QString& caption) {
    // Only a Yes answer gives true; every other answer gives false.
    return ask(owner, placed(yesNoPrompt(text, caption, MessageIcon::Warning, false),
                             QStringLiteral("viewerQuestionBox"))) == PromptAnswer::Yes;
}

PromptAnswer QtViewerPrompts::ask(QWidget* owner, const Prompt& prompt) {
    return qtPrompts().ask(owner, prompt);
}

bool QtViewerPrompts::confirm(QWidget* owner, const TextSource& texts) {
    return CConfDialog::confirm(texts, owner, this);
}

QString QtViewerPrompts::chooseFile(QWidget* owner, const QString& qtFilter,
                                    const QString& directory, const QString& defaultName,
                                    const QString& defaultSuffix) {
    auto* dialog = new QFileDialog(owner, QString(), directory, qtFilter);
    dialog->setObjectName(QStringLiteral("viewerFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile lets the user pick only a file that already exists.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(defaultName);
    return runFileDialog(dialog);
}

// The base defaults return an empty name and false, which ViewerExport treats as the user
// cancelling.
QString ViewerPrompts::chooseSaveFile(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) {
    return {};
}

bool ViewerPrompts::choosePrinter(QWidget*, QPrinter&) {
    return false;
}

QString QtViewerPrompts::chooseSaveFile(QWidget* owner, const QString& qtFilter,
                                        const QString& directory, const QString& defaultName,
                                        const QString& defaultSuffix) {
    auto* dialog = new QFileDialog(owner, QString(), directory, qtFilter);
    dialog->setObjectName(QStringLiteral("viewerSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(defaultName);
    // "Pictures (*.png)" chosen: a bare name becomes name.png.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        // The first "*.ext" of the chosen filter becomes the default suffix: "Pictures (*.png
        // *.svg)" gives png. A filter with only "*" leaves the previous suffix in place.
        static const QRegularExpression firstSuffix(QStringLiteral("\\*\\.(\\w+)"));
        const QRegularExpressionMatch match = firstSuffix.match(filter);
        if (match.hasMatch()) {
            dialog->setDefaultSuffix(match.captured(1));
        }
    });
    return runFileDialog(dialog);
}

bool QtViewerPrompts::choosePrinter(QWidget* owner, QPrinter& printer) {
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, owner);
    dialog->setObjectName(QStringLiteral("viewerPrintDialog"));
    const int result = dialog->exec();
    // If the dialog was deleted during exec, for example with its owner, the QPointer is null and
    // the choice counts as refused.
    if (dialog.isNull()) {
        return false;
    }
    // Deleted later rather than at once, after exec has fully returned.
    dialog->deleteLater();
    return result == QDialog::Accepted;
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
        // The chosen time is read only on Accepted, and before deleteLater.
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
    // env.prompts is left null, so the dialog uses the program's own settings prompts. Its result
    // is not used, since the dialog saves through its own Save button.
    QPointer<CSettingsGraphDlg> dialog = new CSettingsGraphDlg(env, owner);
    dialog->exec();
    if (!dialog.isNull()) {
        dialog->deleteLater();
    }
}

} // namespace kv840
