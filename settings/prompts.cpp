#include "prompts.h"

namespace kv840 {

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

} // namespace kv840
