/*
 * Builds the Prompt records the windows pass to Prompts::ask, and gives the answer a box yields
 * when it is closed without a button. Each builder starts from the Prompt defaults and sets only
 * what it names. rowPrompt also records which text table rows it read, so a test can match a box
 * by row instead of by wording.
 */
#include "prompts.h"

#include "language.h"

namespace kv840 {

// Closing a box counts as its most negative button: Ok for an OK-only box (its only choice), No
// for Yes/No, and Cancel for the two boxes that have a Cancel button.
PromptAnswer negativeAnswer(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::CancelTryAgainContinue:
        break;
    }
    return PromptAnswer::Cancel;
}

Prompt messagePrompt(const QString& text, const QString& caption, MessageIcon icon) {
    Prompt p;
    p.text = text;
    p.caption = caption;
    p.icon = icon;
    return p;
}

Prompt yesNoPrompt(const QString& text, const QString& caption, MessageIcon icon, bool defaultYes) {
    Prompt p = messagePrompt(text, caption, icon);
    p.buttons = PromptButtons::YesNo;
    p.defaultAnswer = defaultYes ? PromptAnswer::Yes : PromptAnswer::No;
    return p;
}

Prompt failurePrompt(const QString& text, const QString& caption) {
    Prompt p = messagePrompt(text, caption, MessageIcon::Warning);
    p.buttons = PromptButtons::CancelTryAgainContinue;
    p.defaultAnswer = PromptAnswer::TryAgain;
    return p;
}

Prompt rowPrompt(const CLanguage& language, int textRow, int captionRow, MessageIcon icon,
                 PromptButtons buttons, PromptAnswer defaultAnswer) {
    Prompt p;
    p.textRow = textRow;
    p.captionRow = captionRow;
    // Only the text gets its "\r\n" pairs replaced by "\n"; the caption is used exactly as the
    // table holds it.
    p.text = language.text(textRow).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    p.caption = language.text(captionRow);
    p.icon = icon;
    p.buttons = buttons;
    p.defaultAnswer = defaultAnswer;
    return p;
}

} // namespace kv840
