// Every question and message of the parameters window and its small dialogs.
// The messages are the program's common prompts, placed as this window wants
// them (modal to their owner window only, so that the main window stays live);
// the file and firmware choosers are the window's own. Tests answer both.
#pragma once

#include "param_loops.h"
#include "prompts.h"
#include "text_source.h"

#include <QString>
#include <optional>

namespace kv840::params {

class ParamsPrompts : public Prompts {
public:
    // OK only; an error message stays on top of all windows.
    void showMessage(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon);
    // Yes and No with a warning icon, on top of all windows; true for Yes.
    bool askYesNo(QWidget* owner, const QString& text, const QString& caption, bool defaultYes);
    // Cancel, Try Again and Continue with a warning icon, Try Again the default,
    // on top of all windows.
    FailureAnswer askFailure(QWidget* owner, const QString& text, const QString& caption);
    // The range message of a refused edit: titled with the program's name, no
    // icon, OK only, on top of all windows.
    void showRangeMessage(QWidget* owner, const QString& text);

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
    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override;
    QString saveFileName(QWidget* owner, const QString& proposedName, const QString& filter,
                         const QString& suffix) override;
    QString openFileName(QWidget* owner, const QString& filter, const QString& suffix) override;
    std::optional<int> chooseFirmware(QWidget* owner, const TextSource& texts) override;

    // The program's one instance.
    static QtParamsPrompts& instance();
};

} // namespace kv840::params
