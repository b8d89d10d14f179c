// Helpers of the params window tests: questions answered from a script, and
// finding the controls of a window by their names.
#pragma once

#include "params_prompts.h"

#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kv840::test {

using kv840::params::FailureAnswer;

// Answers the window's questions from a script and records every one.
class ScriptedPrompts final : public kv840::params::ParamsPrompts {
public:
    struct Entry {
        QString kind;
        QString text;
        QString caption;
    };

    void showMessage(QWidget*, const QString& text, const QString& caption,
                     QMessageBox::Icon) override {
        log.push_back({QStringLiteral("message"), text, caption});
        if (onMessage) {
            onMessage(text);
        }
    }
    bool askYesNo(QWidget*, const QString& text, const QString& caption, bool) override {
        log.push_back({QStringLiteral("yesno"), text, caption});
        return yes;
    }
    FailureAnswer askFailure(QWidget*, const QString& text, const QString& caption) override {
        log.push_back({QStringLiteral("failure"), text, caption});
        if (onFailure) {
            onFailure();
        }
        if (failureAnswers.empty()) {
            return FailureAnswer::Cancel;
        }
        const FailureAnswer answer = failureAnswers.front();
        failureAnswers.pop_front();
        return answer;
    }
    void showRangeMessage(QWidget*, const QString& text) override {
        log.push_back({QStringLiteral("range"), text, QString()});
        if (onRange) {
            onRange();
        }
    }
    QString saveFileName(QWidget*, const QString& proposed, const QString& filter,
                         const QString& suffix) override {
        log.push_back({QStringLiteral("save"), proposed, filter + QLatin1Char('|') + suffix});
        return saveName;
    }
    QString openFileName(QWidget*, const QString& filter, const QString&) override {
        log.push_back({QStringLiteral("open"), QString(), filter});
        return openName;
    }
    std::optional<int> chooseFirmware(QWidget*, const kv840::TextSource&) override {
        log.push_back({QStringLiteral("firmware"), QString(), QString()});
        return firmware;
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

    std::vector<Entry> log;
    bool yes = true;
    std::deque<FailureAnswer> failureAnswers;
    QString saveName;
    QString openName;
    std::optional<int> firmware;
    std::function<void(const QString&)> onMessage;
    std::function<void()> onFailure;
    std::function<void()> onRange;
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
