// The one test fake of the program's questions: answers in the user's place from
// a script and records everything asked. `Interface` is kv840::Prompts or a
// window's interface built on it, whose own choosers a subclass adds (recording
// them with record() so that the log keeps the order the user would see).
#pragma once

#include "prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace kv840::test {

/// Whether a box with `buttons` has the button of `answer`.
inline bool offers(PromptButtons buttons, PromptAnswer answer) {
    switch (buttons) {
    case PromptButtons::Ok:
        return answer == PromptAnswer::Ok;
    case PromptButtons::OkCancel:
        return answer == PromptAnswer::Ok || answer == PromptAnswer::Cancel;
    case PromptButtons::YesNo:
        return answer == PromptAnswer::Yes || answer == PromptAnswer::No;
    case PromptButtons::CancelTryAgainContinue:
        return answer == PromptAnswer::Cancel || answer == PromptAnswer::TryAgain ||
               answer == PromptAnswer::Continue;
    }
    return false;
}

/// The kind a prompt is logged under: "message" (OK only), "plain" (OK only without an
/// icon), "okcancel", "yesno" or "failure".
inline QString promptKind(const Prompt& prompt) {
    switch (prompt.buttons) {
    case PromptButtons::Ok:
        return prompt.icon == MessageIcon::None ? QStringLiteral("plain")
                                                : QStringLiteral("message");
    case PromptButtons::OkCancel:
        return QStringLiteral("okcancel");
    case PromptButtons::YesNo:
        return QStringLiteral("yesno");
    case PromptButtons::CancelTryAgainContinue:
        return QStringLiteral("failure");
    }
    return {};
}

template <typename Interface = Prompts>
class RecordingPrompts : public Interface {
public:
    struct Entry {
        QString kind; ///< promptKind() of a prompt, or what a subclass's chooser records
        QString text;
        QString caption;
    };

    /// The answer is the first of `answers` when the box offers it (it is then used up),
    /// else the standing answer for the box's buttons, else the box's default button.
    PromptAnswer ask(QWidget* owner, const Prompt& prompt) override {
        asked.push_back(prompt);
        owners.push_back(owner);
        record(promptKind(prompt), prompt.text, prompt.caption);
        if (onAsk) {
            onAsk(prompt);
        }
        if (!answers.empty() && offers(prompt.buttons, answers.front())) {
            const PromptAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (const auto it = standing.find(prompt.buttons); it != standing.end()) {
            return it->second;
        }
        return offers(prompt.buttons, prompt.defaultAnswer) ? prompt.defaultAnswer
                                                            : negativeAnswer(prompt.buttons);
    }

    void record(const QString& kind, const QString& text, const QString& caption) {
        log.push_back({kind, text, caption});
    }

    QStringList kinds() const {
        QStringList result;
        for (const Entry& e : log) {
            result << e.kind;
        }
        return result;
    }
    QStringList texts(const QString& kind) const {
        QStringList result;
        for (const Entry& e : log) {
            if (e.kind == kind) {
                result << e.text;
            }
        }
        return result;
    }
    /// The text rows of the prompts asked, in order.
    QList<int> rows() const {
        QList<int> result;
        for (const Prompt& p : asked) {
            result << p.textRow;
        }
        return result;
    }

    std::vector<Prompt> asked;
    /// The owner each of `asked` was shown over.
    std::vector<QWidget*> owners;
    std::vector<Entry> log;
    std::deque<PromptAnswer> answers;
    std::map<PromptButtons, PromptAnswer> standing;
    /// Runs as each prompt is asked, before it is answered.
    std::function<void(const Prompt&)> onAsk;
};

} // namespace kv840::test
