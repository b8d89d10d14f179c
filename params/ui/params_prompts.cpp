#include "params_prompts.h"

#include "file_dialog.h"
#include "firmware_dlg.h"
#include "language.h"
#include "message_box.h"
#include "row_format.h"
#include "text_rows.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace kv840::params {
namespace {

// The owner may be destroyed while the box is up (the connection closes), and
// takes its children with it; modal to the owner only, so the main window
// stays live.
QPointer<QMessageBox> makeBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                              const QString& text, bool onTop) {
    MessageBoxOptions options;
    options.buttons = QMessageBox::NoButton;
    options.onTop = onTop;
    options.objectName = QStringLiteral("paramsMessageBox");
    return makeMessageBox(owner, icon, caption, text, options);
}

QString chooseFile(QWidget* owner, QFileDialog::AcceptMode mode, const QString& name,
                   const QString& filter, const QString& suffix) {
    auto* dialog = new QFileDialog(owner, QString(), name, filter);
    dialog->setObjectName(QStringLiteral("paramsFileDialog"));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (!name.isEmpty()) {
        dialog->selectFile(name);
    }
    return runFileDialog(dialog);
}

} // namespace

void QtParamsPrompts::showMessage(QWidget* owner, const QString& text, const QString& caption,
                                  QMessageBox::Icon icon) {
    QPointer<QMessageBox> box = makeBox(owner, icon, caption, text, icon == QMessageBox::Critical);
    box->addButton(QMessageBox::Ok);
    runMessageBox(box);
}

bool QtParamsPrompts::askYesNo(QWidget* owner, const QString& text, const QString& caption,
                               bool defaultYes) {
    QPointer<QMessageBox> box = makeBox(owner, QMessageBox::Warning, caption, text, true);
    QPushButton* yes = box->addButton(QMessageBox::Yes);
    QPushButton* no = box->addButton(QMessageBox::No);
    box->setDefaultButton(defaultYes ? yes : no);
    box->setEscapeButton(no);
    return runMessageBox(box) == yes;
}

FailureAnswer QtParamsPrompts::askFailure(QWidget* owner, const QString& text,
                                          const QString& caption) {
    QPointer<QMessageBox> box = makeBox(owner, QMessageBox::Warning, caption, text, true);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    QPushButton* retry = box->addButton(QMessageBox::Retry);
    QPushButton* next = box->addButton(QMessageBox::Ignore);
    cancel->setText(lang().text(row::kAnswerCancel));
    retry->setText(lang().text(row::kAnswerTryAgain));
    next->setText(lang().text(row::kAnswerContinue));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    retry->setObjectName(QStringLiteral("tryAgainButton"));
    next->setObjectName(QStringLiteral("continueButton"));
    box->setDefaultButton(retry);
    box->setEscapeButton(cancel);
    QAbstractButton* clicked = runMessageBox(box);
    if (clicked == retry) {
        return FailureAnswer::TryAgain;
    }
    if (clicked == next) {
        return FailureAnswer::Continue;
    }
    return FailureAnswer::Cancel;
}

void QtParamsPrompts::showRangeMessage(QWidget* owner, const QString& text) {
    QPointer<QMessageBox> box =
        makeBox(owner, QMessageBox::NoIcon, QCoreApplication::applicationName(), text, true);
    box->setObjectName(QStringLiteral("rangeMessageBox"));
    box->addButton(QMessageBox::Ok);
    runMessageBox(box);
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
    static QtParamsPrompts prompts;
    return prompts;
}

} // namespace kv840::params
