// Every question and message of the parameters window and its small dialogs,
// behind one interface so that tests answer them. QtParamsPrompts shows them
// as message boxes and file dialogs, modal to their owner window only, so that
// the main window stays live.
#pragma once

#include "param_loops.h"
#include "text_source.h"

#include <QMessageBox>
#include <QString>
#include <optional>

namespace kv840::params {

class ParamsPrompts {
public:
    virtual ~ParamsPrompts() = default;

    // OK only; an error message stays on top of all windows.
    virtual void showMessage(QWidget* owner, const QString& text, const QString& caption,
                             QMessageBox::Icon icon) = 0;
    // Yes and No with a warning icon, on top of all windows; true for Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text, const QString& caption,
                          bool defaultYes) = 0;
    // Cancel, Try Again and Continue with a warning icon, Try Again the default,
    // on top of all windows.
    virtual FailureAnswer askFailure(QWidget* owner, const QString& text,
                                     const QString& caption) = 0;
    // The range message of a refused edit: titled with the program's name, no
    // icon, OK only, on top of all windows.
    virtual void showRangeMessage(QWidget* owner, const QString& text) = 0;
    // The file dialogs; an empty name when the user cancelled. `filter` is in
    // Qt's form; `suffix` is added to a name typed without one.
    virtual QString saveFileName(QWidget* owner, const QString& proposedName, const QString& filter,
                                 const QString& suffix) = 0;
    virtual QString openFileName(QWidget* owner, const QString& filter, const QString& suffix) = 0;
    // The firmware version to build an offline grid for; nullopt when the
    // user closed the question without OK.
    virtual std::optional<int> chooseFirmware(QWidget* owner, const TextSource& texts) = 0;
};

class QtParamsPrompts final : public ParamsPrompts {
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption,
                     QMessageBox::Icon icon) override;
    bool askYesNo(QWidget* owner, const QString& text, const QString& caption,
                  bool defaultYes) override;
    FailureAnswer askFailure(QWidget* owner, const QString& text, const QString& caption) override;
    void showRangeMessage(QWidget* owner, const QString& text) override;
    QString saveFileName(QWidget* owner, const QString& proposedName, const QString& filter,
                         const QString& suffix) override;
    QString openFileName(QWidget* owner, const QString& filter, const QString& suffix) override;
    std::optional<int> chooseFirmware(QWidget* owner, const TextSource& texts) override;

    // The program's one instance.
    static QtParamsPrompts& instance();
};

} // namespace kv840::params
