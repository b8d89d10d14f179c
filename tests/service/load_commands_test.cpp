// The service's load commands: the load window's rules decide what is written
// where, what is refused before the bus, and how a failed write reads.
#include "device_map.h"
#include "load_commands.h"
#include "lum_io.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kv840::service {
namespace {

// One call the fake writer received, kept so each case can compare the device, register and value
// that reached the writer with what the command asked for.
struct Write {
    std::string device;
    uint16_t reg = 0;
    int32_t value = 0;
};

using namespace std::chrono_literals;

// Generous: the machine may be busy with other builds and tests.
template <typename Condition>
bool waitFor(std::mutex& mutex, Condition condition) {
    // The ten-second deadline is shared by every wait in this file.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The condition reads vectors that the writer or answer callbacks fill on another
            // thread, so it is checked only while holding the same mutex.
            const std::lock_guard lock(mutex);
            if (condition()) {
                return true;
            }
        }
        // The sleep happens outside the lock, so the other thread can take the mutex and record
        // its write or result between checks.
        std::this_thread::sleep_for(2ms);
    }
    // One last check after the deadline passes, so a condition that came true during the final
    // sleep still counts as met.
    const std::lock_guard lock(mutex);
    return condition();
}

TEST(LoadCommands, WritesTheLoadOutputOrRefusesBeforeTheBus) {
    struct Case {
        int channel;
        mqtt::LoadAction action;
        int32_t value;
        std::optional<uint16_t> reg; // the write expected; none when refused
        const char* reason;          // part of the refusal's reason
    };
    // The accepted rows expect register 8, 9, 10 and 11 for channels 1 to 4. Power values 0 and
    // 100 pass, while 101 and -1 are refused with "0..100". Channels 0 and 5 are refused by name.
    // A row with no register must give a reason.
    const Case cases[] = {
        {1, mqtt::LoadAction::On, 1, 8, nullptr},
        {4, mqtt::LoadAction::Off, 0, 11, nullptr},
        {2, mqtt::LoadAction::Power, 0, 9, nullptr},
        {3, mqtt::LoadAction::Power, 100, 10, nullptr},
        {3, mqtt::LoadAction::Power, 101, std::nullopt, "0..100"},
        {3, mqtt::LoadAction::Power, -1, std::nullopt, "0..100"},
        {0, mqtt::LoadAction::On, 1, std::nullopt, "no channel 0"},
        {5, mqtt::LoadAction::On, 1, std::nullopt, "no channel 5"},
    };
    // Each case builds its own mutex, vectors and LoadCommands, so one case never sees another
    // case's writes or answers.
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " value " + std::to_string(c.value));
        std::mutex mutex;
        std::vector<Write> writes;
        std::vector<mqtt::LoadCommandResult> results;
        // This writer records the write and then reports success at once with done(0, 0), so any
        // failure a case shows comes from the command itself and not from the bus.
        LoadCommands commands(
            [&](const std::string& device, uint16_t reg, int32_t value, WriteDone done) {
                {
                    const std::lock_guard lock(mutex);
                    writes.push_back({device, reg, value});
                }
                done(0, 0);
            });
        commands.execute({"oven", c.channel, c.action, c.value, "x"},
                         [&](const mqtt::LoadCommandResult& r) {
                             const std::lock_guard lock(mutex);
                             results.push_back(r);
                         });
        // A refusal is checked straight away, with no waiting, because it must arrive before
        // execute() returns.
        if (!c.reg) {
            // Refused at once, on the caller's thread, before any bus.
            const std::lock_guard lock(mutex);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(results[0].outcome, mqtt::LoadOutcome::Refused);
            EXPECT_NE(results[0].reason.find(c.reason), std::string::npos) << results[0].reason;
            continue;
        }
        // An accepted command may be answered from another thread, so the test waits for the
        // answer.
        ASSERT_TRUE(waitFor(mutex, [&] { return !results.empty(); }));
        const std::lock_guard lock(mutex);
        ASSERT_EQ(results.size(), 1u) << "one answer per command";
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].device, "oven");
        EXPECT_EQ(writes[0].reg, *c.reg);
        // The table's register must also match device::reg::loadOutput, so the table and the
        // device map cannot drift apart unnoticed.
        EXPECT_EQ(writes[0].reg, device::reg::loadOutput(c.channel));
        EXPECT_EQ(writes[0].value, c.value);
        EXPECT_EQ(results[0].outcome, mqtt::LoadOutcome::Written);
        EXPECT_EQ(results[0].reg, *c.reg);
        EXPECT_EQ(results[0].value, c.value);
    }
}

TEST(LoadCommands, AFailedWriteSaysWhy) {
    struct Case {
        int code;
        uint32_t deviceError;
        const char* reason;
    };
    // The exception rows with device error 3 or 0 carry the rS.A hint, while error 2 gives only
    // the bare exception number. Timeout, closed and an unknown code each get their own wording.
    // An unknown code such as -42 is echoed as "lum_io error -42".
    const Case cases[] = {
        {LUM_ERR_EXCEPTION, 3, "exception 3; is remote load control rS.A = 2 set?"},
        {LUM_ERR_EXCEPTION, 2, "exception 2)"},
        {LUM_ERR_EXCEPTION, 0, "an exception answer; is remote load control rS.A = 2 set?"},
        {LUM_ERR_TIMEOUT, 0, "did not answer"},
        {LUM_ERR_CLOSED, 0, "closed"},
        {-42, 0, "lum_io error -42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Answered later, as the poller does: the result waits for it.
        std::mutex mutex;
        // Holds the writer's done callback, so the test decides when the device "answers", as a
        // poller would.
        WriteDone pending;
        std::optional<mqtt::LoadCommandResult> result;
        LoadCommands commands([&](const std::string&, uint16_t, int32_t, WriteDone done) {
            const std::lock_guard lock(mutex);
            pending = done;
        });
        commands.execute({"tank", 2, mqtt::LoadAction::Power, 40, "40"},
                         [&](const mqtt::LoadCommandResult& r) {
                             const std::lock_guard lock(mutex);
                             result = r;
                         });
        // Once pending is set, the writer has been called. From then on, the missing result shows
        // that the answer waits for done.
        ASSERT_TRUE(waitFor(mutex, [&] { return static_cast<bool>(pending); }));
        EXPECT_FALSE(result.has_value());
        // Called on the test thread without holding the mutex, because the result callback takes
        // that mutex itself.
        pending(c.code, c.deviceError);
        // Checked with no wait: calling done delivers the result before it returns.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, mqtt::LoadOutcome::Failed);
        // Register 9 is the load output of channel 2, the same as in the first test's table.
        EXPECT_EQ(result->reg, 9);
        EXPECT_EQ(result->value, 40);
        EXPECT_NE(result->reason.find(c.reason), std::string::npos) << result->reason;
    }
}

// The broker connection hands a command over and goes on, even while the
// writer waits (a plant being reloaded); the commands keep their order.
TEST(LoadCommands, AWaitingWriterHoldsUpNoCaller) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<int32_t> written;
    // This writer blocks until the test sets release, standing in for a bus that is busy for a
    // long time.
    LoadCommands commands([&](const std::string&, uint16_t, int32_t value, WriteDone done) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        written.push_back(value);
        // The lock is dropped before done, because the answer callback locks the same
        // non-recursive mutex.
        lock.unlock();
        done(0, 0);
    });
    std::vector<int32_t> answered;
    const auto answer = [&](const mqtt::LoadCommandResult& r) {
        const std::lock_guard lock(mutex);
        answered.push_back(*r.value);
    };
    // Both commands are handed over from a separate thread, so a blocking execute() stalls only
    // that thread and the test can still release the writer.
    auto handing = std::async(std::launch::async, [&] {
        commands.execute({"oven", 1, mqtt::LoadAction::Power, 10, "10"}, answer);
        commands.execute({"oven", 1, mqtt::LoadAction::Power, 20, "20"}, answer);
    });
    // Records whether both execute() calls came back while the writer was still blocked. It is
    // checked only after the release, so a failure cannot leave the writer hanging.
    const bool returned = handing.wait_for(10s) == std::future_status::ready;
    {
        const std::lock_guard lock(mutex);
        // Before the release, no command can have been answered.
        EXPECT_TRUE(answered.empty());
        release = true;
    }
    // The notify comes after the lock scope ends, so the woken writer can take the mutex at once.
    released.notify_all();
    // Waits for the handing thread to finish even if the timed wait gave up, so it cannot outlive
    // the captured locals.
    handing.wait();
    EXPECT_TRUE(returned) << "execute() waited for the writer";
    ASSERT_TRUE(waitFor(mutex, [&] { return answered.size() == 2; }));
    const std::lock_guard lock(mutex);
    // The values come back in hand-over order, both on the bus and in the answers.
    EXPECT_EQ(written, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(answered, (std::vector<int32_t>{10, 20}));
}

} // namespace
} // namespace kv840::service
