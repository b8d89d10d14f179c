/*
 * Turns the parameters window's questions into the common Prompt form and answers them through
 * ask(). Every message and question goes through placed(), so each gets the same owner-modal
 * placement and object name; only the range message then takes a name of its own. The Qt
 * implementation sends ask() to the program's shared prompts and builds the file dialogs and the
 * firmware chooser itself, so a test subclass can answer all of them.
 */
#include "params_prompts.h"

#include "file_dialog.h"
#include "firmware_dlg.h"
#include "message_box.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace kv840::params {
namespace {

// The owner may be destroyed while the box is up (the connection closes), and
// takes the box with it; modal to the owner only, so the main window stays live.
Prompt placed(Prompt prompt, bool onTop) {
    // Callers pass true for every question, every error and the range message; an information or
    // warning message passes false and keeps the normal window stacking.
    prompt.onTop = onTop;
    prompt.ownerModal = true;
    // Set on every prompt built here; showRangeMessage() replaces it afterwards, so the range box
    // can be told apart from the other boxes.
    prompt.objectName = QStringLiteral("paramsMessageBox");
    return prompt;
}

QString chooseFile(QWidget* owner, QFileDialog::AcceptMode mode, const QString& name,
                   const QString& filter, const QString& suffix) {
    auto* dialog = new QFileDialog(owner, QString(), name, filter);
    dialog->setObjectName(QStringLiteral("paramsFileDialog"));
    dialog->setAcceptMode(mode);
    // Save accepts a name that does not exist yet; open accepts only an existing file.
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(suffix);
    // With no owner there is no window for a window-modal dialog to block, so the whole
    // application is blocked instead.
    dialog->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Open passes an empty name, so only the save dialog starts with a proposed name selected.
    if (!name.isEmpty()) {
        dialog->selectFile(name);
    }
    return runFileDialog(dialog);
}

} // namespace

void ParamsPrompts::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                MessageIcon icon) {
    ask(owner, placed(messagePrompt(text, caption, icon), icon == MessageIcon::Error));
}

bool ParamsPrompts::askYesNo(QWidget* owner, const QString& text, const QString& caption,
                             bool defaultYes) {
    return ask(owner, placed(yesNoPrompt(text, caption, MessageIcon::Warning, defaultYes), true)) ==
           PromptAnswer::Yes;
}

FailureAnswer ParamsPrompts::askFailure(QWidget* owner, const QString& text,
                                        const QString& caption) {
    switch (ask(owner, placed(failurePrompt(text, caption), true))) {
    case PromptAnswer::TryAgain:
        return FailureAnswer::TryAgain;
    case PromptAnswer::Continue:
        return FailureAnswer::Continue;
    // Any other answer, a closed box included, falls through to Cancel.
    default:
        break;
    }
    return FailureAnswer::Cancel;
}

void ParamsPrompts::showRangeMessage(QWidget* owner, const QString& text) {
    Prompt range =
        placed(messagePrompt(text, QCoreApplication::applicationName(), MessageIcon::None), true);
    // Replaces the name that placed() gave it.
    range.objectName = QStringLiteral("rangeMessageBox");
    ask(owner, range);
}

PromptAnswer QtParamsPrompts::ask(QWidget* owner, const Prompt& prompt) {
    return qtPrompts().ask(owner, prompt);
}

QString QtParamsPrompts::saveFileName(QWidget* owner, const QString& proposedName,
                                      const QString& filter, const QString& suffix) {
    return chooseFile(owner, QFileDialog::AcceptSave, proposedName, filter, suffix);
}

QString QtParamsPrompts::openFileName(QWidget* owner, const QString& filter,
                                      const QString& suffix) {
    return chooseFile(owner, QFileDialog::AcceptOpen, QString(), filter, suffix);
}

std::optional<int> QtParamsPrompts::chooseFirmware(QWidget* owner, const TextSource& texts) {
    return CFirmwareDlg::choose(texts, owner);
}

QtParamsPrompts& QtParamsPrompts::instance() {
    // A function-local static: built on the first call and shared by every later caller.
    static QtParamsPrompts prompts;
    return prompts;
}

} // namespace kv840::params
