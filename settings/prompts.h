// One way to put a message or a question in front of the user. Every window asks
// through kv840::Prompts, so that tests answer in the user's place and record
// what was asked; a window's own choosers (files, colours, firmware) sit on that
// window's interface beside it. The boxes themselves are drawn by the controls.
#pragma once

#include "message_icon.h"

#include <QString>

class CLanguage;
class QWidget;

namespace kv840 {

enum class PromptButtons { Ok, OkCancel, YesNo, CancelTryAgainContinue };
enum class PromptAnswer { Ok, Cancel, Yes, No, TryAgain, Continue };

/// One message box. `textRow` and `captionRow` name the text table rows the texts came from,
/// or -1 for a text the table does not hold.
struct Prompt {
    int textRow = -1;
    int captionRow = -1;
    QString text; ///< "\r\n" line breaks of the table are shown as line breaks
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
    /// Not one of `buttons`: the box's own choice.
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
    /// Above every other window, also those of other programs.
    bool onTop = false;
    /// Modal to the owner's window only, so the program's other windows stay live; false makes
    /// it modal to the whole program.
    bool ownerModal = false;
    /// The box's object name, by which tests find it.
    QString objectName = QStringLiteral("messageBox");
};

class Prompts {
public:
    virtual ~Prompts() = default;

    /// Shows `prompt` modally over `owner` (null: no owner) and returns the button pressed.
    /// Closing the box, and an owner destroyed while the box is up (it takes the box with
    /// it), give negativeAnswer(prompt.buttons).
    virtual PromptAnswer ask(QWidget* owner, const Prompt& prompt) = 0;
};

/// The answer of closing a box with `buttons`: Ok, Cancel, No and Cancel.
PromptAnswer negativeAnswer(PromptButtons buttons);

/// OK only.
Prompt messagePrompt(const QString& text, const QString& caption, MessageIcon icon);

/// Yes and No, Yes or No preselected.
Prompt yesNoPrompt(const QString& text, const QString& caption, MessageIcon icon, bool defaultYes);

/// A box whose text and caption are rows of the text table, the text's "\r\n" turned into
/// plain line breaks.
Prompt rowPrompt(const CLanguage& language, int textRow, int captionRow, MessageIcon icon,
                 PromptButtons buttons, PromptAnswer defaultAnswer);

/// What to do after a failed step: Cancel, Try Again (preselected) and Continue, the warning
/// icon. The buttons read in the program's language.
Prompt failurePrompt(const QString& text, const QString& caption);

} // namespace kv840
