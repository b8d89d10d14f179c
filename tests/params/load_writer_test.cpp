// The load management worker against the simulator over a real lum_io link:
// commands in order, the attempts of the retry setting, one message per
// failed command, and an end that does not wait for every attempt.
#include "link_support.h"
#include "load_writer.h"
#include "lum_io.h"
#include "recording_prompts.h"
#include "recording_registers.h"
#include "test_texts.h"

#include <QCoreApplication>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <optional>

namespace kv840::params {
namespace {

constexpr int kWait = 20000; // generous: the machine is shared

class LoadWriterTest : public test::SimulatorLink {
protected:
    void SetUp() override {
        SimulatorLink::SetUp();
        sim.setReg(27, 2); // remote load control
    }

    // Runs the event loop until every command has ended.
    bool waitIdle(LoadWriter& writer) {
        return QTest::qWaitFor([&] { return !writer.busy(); }, kWait);
    }

    test::Texts texts;
    test::RecordingRegisters io;
    test::RecordingPrompts<> messages;
};

TEST_F(LoadWriterTest, WritesTheCommandsInTheOrderGiven) {
    sim.setReg(11, 1);
    LoadWriter writer(io, messages, texts.texts);
    std::vector<std::pair<int, bool>> ended;
    bool allOnThisThread = true;
    writer.onFinished([&](const LoadCommand& command, bool written) {
        ended.emplace_back(command.channel, written);
        allOnThisThread = allOnThisThread && QThread::currentThread() == qApp->thread();
    });
    const LinkSettings link{1, 3};
    writer.submit({3, kLoadSwitchOn}, link);
    writer.submit({4, kLoadSwitchOff}, link);
    writer.submit({2, 55}, link);
    writer.submit({2, 70}, link);
    EXPECT_TRUE(writer.busy());
    ASSERT_TRUE(waitIdle(writer));

    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{10, 1}, {11, 0}, {9, 55}, {9, 70}}));
    EXPECT_EQ(sim.reg(10), 1);
    EXPECT_EQ(sim.reg(11), 0);
    EXPECT_EQ(sim.reg(9), 70);
    EXPECT_EQ(ended,
              (std::vector<std::pair<int, bool>>{{3, true}, {4, true}, {2, true}, {2, true}}));
    EXPECT_TRUE(allOnThisThread);
    EXPECT_TRUE(messages.asked.empty());
}

struct AttemptCase {
    int32_t retries;
    int attempts;
};

class LoadWriterRetries : public LoadWriterTest,
                          public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(LoadWriterRetries, SilentDeviceGetsTheAttemptsAndOneMessage) {
    const AttemptCase c = GetParam();
    DLL_SetIOTimeout(100);
    sim.setSilent(true);
    LoadWriter writer(io, messages, texts.texts);
    std::optional<bool> written;
    writer.onFinished([&](const LoadCommand&, bool ok) { written = ok; });
    writer.submit({3, kLoadSwitchOn}, {1, c.retries});
    ASSERT_TRUE(waitIdle(writer));

    EXPECT_EQ(io.writeAttemptsOf(10), c.attempts);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text,
              QStringLiteral("Error write value to device!\r\nNo answer from the device within the "
                             "answer timeout."));
    EXPECT_EQ(messages.asked[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(messages.asked[0].icon, MessageIcon::Error);
    EXPECT_EQ(written, std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(Load, LoadWriterRetries,
                         ::testing::Values(AttemptCase{3, 3}, AttemptCase{1, 1}, AttemptCase{0, 1}),
                         [](const ::testing::TestParamInfo<AttemptCase>& info) {
                             return "Retries" + std::to_string(info.param.retries);
                         });

TEST_F(LoadWriterTest, LaterAttemptSucceedsWithoutMessage) {
    io.failWrites(8, 2);
    LoadWriter writer(io, messages, texts.texts);
    writer.submit({1, kLoadSwitchOn}, {1, 3});
    ASSERT_TRUE(waitIdle(writer));
    EXPECT_EQ(io.writeAttemptsOf(8), 3);
    EXPECT_EQ(sim.reg(8), 1);
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(LoadWriterTest, DeviceRefusalIsAFailure) {
    sim.setReg(27, 1); // remote load control off: the device answers with an exception
    LoadWriter writer(io, messages, texts.texts);
    writer.submit({2, 40}, {1, 2});
    ASSERT_TRUE(waitIdle(writer));
    EXPECT_EQ(io.writeAttemptsOf(9), 2);
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(sim.reg(9), 0);
}

// As if the window waited for the device: the next command goes out only
// after the failed one's message is closed.
TEST_F(LoadWriterTest, NextCommandWaitsForTheMessage) {
    io.failWrites(8, 1);
    LoadWriter writer(io, messages, texts.texts);
    int attemptsWhileShown = -1;
    messages.onAsk = [&](const Prompt&) {
        QTest::qWait(200);
        attemptsWhileShown = io.writeAttemptsOf(9);
    };
    writer.submit({1, kLoadSwitchOn}, {1, 1});
    writer.submit({2, kLoadSwitchOn}, {1, 1});
    ASSERT_TRUE(waitIdle(writer));
    EXPECT_EQ(attemptsWhileShown, 0);
    EXPECT_EQ(io.writeAttemptsOf(9), 1);
    EXPECT_EQ(sim.reg(9), 1);
    EXPECT_EQ(messages.asked.size(), 1u);
}

// Destroyed with a command under way (the window closed, or the connection
// did): the attempt under way ends, no other is made, and nobody is told.
TEST_F(LoadWriterTest, EndsWithoutTheRemainingAttempts) {
    DLL_SetIOTimeout(300);
    sim.setSilent(true);
    bool finished = false;
    {
        LoadWriter writer(io, messages, texts.texts);
        writer.onFinished([&](const LoadCommand&, bool) { finished = true; });
        writer.submit({1, kLoadSwitchOn}, {1, 50});
        writer.submit({2, kLoadSwitchOn}, {1, 50});
        ASSERT_TRUE(QTest::qWaitFor([&] { return io.writeAttemptsOf(8) >= 1; }, kWait));
    }
    EXPECT_LE(io.writeAttemptsOf(8), 2);
    EXPECT_EQ(io.writeAttemptsOf(9), 0);
    QTest::qWait(50);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(messages.asked.empty());
}

// The window goes while the failure message is up: nothing of the writer is
// touched afterwards and the waiting command is dropped.
TEST_F(LoadWriterTest, DestroyedWhileItsMessageIsUp) {
    io.failWrites(8, 1);
    auto writer = std::make_unique<LoadWriter>(io, messages, texts.texts);
    bool finished = false;
    writer->onFinished([&](const LoadCommand&, bool) { finished = true; });
    messages.onAsk = [&](const Prompt&) { writer.reset(); };
    writer->submit({1, kLoadSwitchOn}, {1, 1});
    writer->submit({2, kLoadSwitchOn}, {1, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer == nullptr; }, kWait));
    QTest::qWait(100);
    EXPECT_FALSE(finished);
    EXPECT_EQ(io.writeAttemptsOf(9), 0);
}

} // namespace
} // namespace kv840::params

int main(int argc, char** argv) {
    // Results come back through the event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
