// Shared fakes of the app core tests: a hand-driven clock, English texts, an
// observer that records what the core asks and publishes, a recording sink and
// a bus of fake devices.
#pragma once

#include "clock.h"
#include "connection_observer.h"
#include "connection_state.h"
#include "device_link.h"
#include "language.h"
#include "language_texts.h"
#include "live_sample.h"
#include "recording_prompts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv840::test {

// Waits up to `limit` for `condition`; generous limits, the machine is shared.
template <typename Condition>
bool waitFor(Condition condition,
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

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

// Records every call, and every published connection state it is subscribed
// to, as one line, in order. Questions are answered Yes unless `standing` says
// otherwise.
class RecordingObserver final : public RecordingPrompts<ConnectionObserver> {
public:
    RecordingObserver() {
        standing[PromptButtons::YesNo] = PromptAnswer::Yes;
        onAsk = [this](const Prompt& prompt) {
            if (prompt.buttons == PromptButtons::YesNo) {
                add("ask " + prompt.caption + " / " + prompt.text +
                    (prompt.defaultAnswer == PromptAnswer::Yes ? " [Yes]" : " [No]"));
            } else {
                add("message " + prompt.caption + " / " + prompt.text +
                    (prompt.icon == MessageIcon::Error ? " (error)" : " (other)"));
            }
        };
    }
    void pause(std::chrono::milliseconds duration) override {
        add(QString("pause %1").arg(duration.count()));
        if (onPause) {
            onPause();
        }
    }
    // As a listener of ConnectionManager::subscribe.
    void state(const ConnectionState& state) {
        static const char* const names[] = {"idle", "connecting", "connected", "disconnecting"};
        QString line = QString("state ") + names[static_cast<int>(state.phase)];
        if (!state.progressCaption.isEmpty()) {
            line += " " + state.progressCaption + " / " + state.progressText;
        }
        if (state.polling) {
            line += " polling";
        }
        add(line);
        if (onState) {
            onState(state);
        }
    }

    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        auto result = std::move(calls);
        calls.clear();
        return result;
    }

    std::function<void()> onPause;
    std::function<void(const ConnectionState&)> onState;

private:
    void add(const QString& line) {
        std::lock_guard lock(mutex);
        calls.push_back(line.toStdString());
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Keeps what the connection did to it.
class RecordingSink final : public LiveSampleSink {
public:
    bool startSink() override {
        started.fetch_add(1);
        return startOk;
    }
    void consumeSample(const LiveSample& sample) override {
        std::lock_guard lock(mutex);
        samples.push_back(sample);
    }
    void stopSink() override {
        stopped.fetch_add(1);
        if (onStop) {
            onStop();
        }
    }
    std::vector<LiveSample> taken() {
        std::lock_guard lock(mutex);
        return samples;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return samples.size();
    }

    bool startOk = true;
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::function<void()> onStop;

private:
    std::mutex mutex;
    std::vector<LiveSample> samples;
};

// A bus of KV-840s at chosen addresses, answering at once from register
// arrays a test sets; reads of an address nobody has fail.
class FakeBus final : public DeviceLink {
public:
    static constexpr uint32_t kRegisters = 96;

    LinkOpenResult open(const LinkOptions&) override {
        opens.fetch_add(1);
        return {};
    }
    void close() override { closes.fetch_add(1); }
    int read03(uint32_t address, uint32_t first, uint32_t count, uint8_t* buffer,
               uint32_t size) override {
        std::lock_guard lock(mutex);
        const auto device = devices.find(address);
        if (device == devices.end() || silent || 2 * count > size || first + count > kRegisters) {
            if (onFailure) {
                onFailure(); // the time an unanswered request costs, say
            }
            return -1;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t value = device->second[first + i];
            buffer[2 * i] = static_cast<uint8_t>(value >> 8);
            buffer[2 * i + 1] = static_cast<uint8_t>(value & 0xff);
        }
        return static_cast<int>(2 * count);
    }
    // A KV-840 (id 2, firmware 55) at `address`, every other register 0.
    void addDevice(uint32_t address) {
        std::lock_guard lock(mutex);
        auto& regs = devices[address];
        regs.fill(0);
        regs[0] = 2;
        regs[1] = 55;
    }
    void setReg(uint32_t address, uint32_t reg, int16_t value) {
        std::lock_guard lock(mutex);
        devices[address][reg] = static_cast<uint16_t>(value);
    }
    void setSilent(bool on) {
        std::lock_guard lock(mutex);
        silent = on;
    }

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::function<void()> onFailure; // called with the bus locked

private:
    std::mutex mutex;
    std::map<uint32_t, std::array<uint16_t, kRegisters>> devices;
    bool silent = false;
};

} // namespace kv840::test
