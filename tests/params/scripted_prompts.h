// Helpers of the params window tests: the window's questions answered by the
// common scripted fake, its file and firmware choosers added here, and finding
// the controls of a window by their names.
#pragma once

#include "params_prompts.h"
#include "recording_prompts.h"

#include <QWidget>
#include <optional>

namespace kv840::test {

// Yes to a yes/no question and Cancel to a failure unless the test queues
// other answers; the choosers answer from the fields below and are logged as
// "save", "open" and "firmware".
class ScriptedPrompts final : public RecordingPrompts<kv840::params::ParamsPrompts> {
public:
    ScriptedPrompts() {
        standing[PromptButtons::YesNo] = PromptAnswer::Yes;
        standing[PromptButtons::CancelTryAgainContinue] = PromptAnswer::Cancel;
    }

    QString saveFileName(QWidget*, const QString& proposed, const QString& filter,
                         const QString& suffix) override {
        record(QStringLiteral("save"), proposed, filter + QLatin1Char('|') + suffix);
        return saveName;
    }
    QString openFileName(QWidget*, const QString& filter, const QString&) override {
        record(QStringLiteral("open"), QString(), filter);
        return openName;
    }
    std::optional<int> chooseFirmware(QWidget*, const kv840::TextSource&) override {
        record(QStringLiteral("firmware"), QString(), QString());
        return firmware;
    }

    void answerYesNo(bool yes) {
        standing[PromptButtons::YesNo] = yes ? PromptAnswer::Yes : PromptAnswer::No;
    }

    QString saveName;
    QString openName;
    std::optional<int> firmware;
};

template <typename T>
T* child(QWidget& parent, const QString& name) {
    T* w = parent.findChild<T*>(name);
    if (w == nullptr) {
        qFatal("missing child %s", qPrintable(name));
    }
    return w;
}

} // namespace kv840::test
