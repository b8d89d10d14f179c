// Shared fakes of the app core tests: a hand-driven clock, English texts and
// an observer that records what the core asks of the window.
#pragma once

#include "clock.h"
#include "connection_observer.h"
#include "language.h"
#include "language_texts.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kv840::test {

// Time moves only when a test (or a sleeping caller) moves it.
class FakeClock final : public Clock {
public:
    uint32_t tickMs() override { return tick.load(); }
    LocalDateTime localNow() override {
        std::lock_guard lock(mutex);
        return local;
    }
    void sleepMs(uint32_t ms) override {
        tick.fetch_add(ms);
        sleeps.fetch_add(1);
    }
    void setLocal(const LocalDateTime& when) {
        std::lock_guard lock(mutex);
        local = when;
    }

    std::atomic<uint32_t> tick{0};
    std::atomic<int> sleeps{0};

private:
    std::mutex mutex;
    LocalDateTime local{2024, 12, 16, 9, 40, 5};
};

// The program's own table in English.
struct EnglishTexts {
    EnglishTexts() { language.chooseLanguage(kLanguageEnglish); }
    CLanguage language;
    LanguageTexts texts{language};
};

// Records every call as one line, in order.
class RecordingObserver final : public ConnectionObserver {
public:
    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override {
        add("message " + caption + " / " + text +
            (icon == MessageIcon::Error ? " (error)" : " (other)"));
    }
    bool askYesNo(const QString& text, const QString& caption, MessageIcon,
                  bool defaultYes) override {
        add("ask " + caption + " / " + text + (defaultYes ? " [Yes]" : " [No]"));
        return answer;
    }
    void showProgressWindow(const QString& caption) override { add("progress window " + caption); }
    void setProgressText(const QString& text) override { add("progress " + text); }
    void destroyProgressWindow() override { add("progress closed"); }
    void pause(std::chrono::milliseconds duration) override {
        add(QString("pause %1").arg(duration.count()));
    }
    void setConnectButtonText(const QString& text) override { add("button " + text); }
    void setSettingsButtonEnabled(bool enabled) override {
        add(enabled ? "settings enabled" : "settings disabled");
    }
    void setLoadManagementButtonEnabled(bool enabled) override {
        add(enabled ? "load management enabled" : "load management disabled");
    }
    void showLinkIcon(LinkIcon icon) override {
        add(icon == LinkIcon::Idle      ? "link idle"
            : icon == LinkIcon::Failure ? "link failure"
                                        : "link success");
    }
    void setChannelCaption(int channel, const QString& text) override {
        add(QString("caption %1 %2").arg(channel).arg(text));
    }
    void startTrends() override { add("start trends"); }
    void stopTrends() override { add("stop trends"); }
    void destroyDialogWindow(DialogWindow, const QString& title) override {
        add("destroy window " + title);
    }
    void refreshDisplayNow() override { add("refresh"); }
    void displayTick() override { ticks.fetch_add(1); }

    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        auto result = std::move(calls);
        calls.clear();
        return result;
    }

    bool answer = true;
    std::atomic<int> ticks{0};

private:
    void add(const QString& line) {
        std::lock_guard lock(mutex);
        calls.push_back(line.toStdString());
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

} // namespace kv840::test
