// Read all and write all against the simulator: what reaches the device, what
// the grid shows and marks afterwards, and the three answers to a failure.
#include "link_support.h"
#include "lum_io.h"
#include "param_loops.h"
#include "test_texts.h"

#include <deque>
#include <gtest/gtest.h>
#include <set>

namespace kv840::params {
namespace {

// Answers the failure questions from a script (Cancel once it runs out).
class ScriptedHost final : public LoopHost {
public:
    // The text and caption are logged before the script is consulted, so a test can check the
    // question even when it ends in the default Cancel.
    FailureAnswer askFailure(const QString& text, const QString& caption) override {
        questions.push_back(text);
        captions.push_back(caption);
        if (answers.empty()) {
            return FailureAnswer::Cancel;
        }
        const FailureAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Every cell update is logged by index, and stopRequested counts these entries.
    void cellUpdated(std::size_t index, const ParamCell&) override { updated.push_back(index); }
    // With the default -1 the loop is never stopped; with 5 it is asked to stop once five cells
    // have been updated.
    bool stopRequested() override {
        return stopAfterUpdates >= 0 && int(updated.size()) >= stopAfterUpdates;
    }

    // Answers are used front first, one per question.
    std::deque<FailureAnswer> answers;
    std::vector<QString> questions;
    std::vector<QString> captions;
    std::vector<std::size_t> updated;
    int stopAfterUpdates = -1;
};

// Fails every request and counts them.
class DeadRegisters final : public RegisterAccess {
public:
    // Each attempt is counted and fails at once, and the buffer is never touched, so a failed read
    // cannot change the caller's value.
    int read03(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) override {
        ++reads;
        return LUM_ERR_TIMEOUT;
    }
    int write06(uint32_t, uint32_t, int) override {
        ++writes;
        return LUM_ERR_TIMEOUT;
    }
    int reads = 0;
    int writes = 0;
};

// Answers one read with fixed bytes.
class FixedBytes final : public RegisterAccess {
public:
    // Always puts the high byte first and the low byte second, whatever register or count is
    // asked, and reports two bytes read.
    FixedBytes(uint8_t high, uint8_t low) : m_high(high), m_low(low) {}
    int read03(uint32_t, uint32_t, uint32_t, uint8_t* buffer, uint32_t) override {
        buffer[0] = m_high;
        buffer[1] = m_low;
        return 2;
    }
    // Returns 1, the same result the recording wrapper counts as an accepted write.
    int write06(uint32_t, uint32_t, int) override { return 1; }

private:
    uint8_t m_high;
    uint8_t m_low;
};

// The second field of the link settings is the retry setting. Values below 1 still give one
// attempt; from 1 on, that many attempts are made. For example, 3 gives three timeouts before the
// call gives up.
TEST(ParamRequests, AttemptsFollowTheRetrySetting) {
    const std::pair<int32_t, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {10, 10}};
    for (const auto& [retries, attempts] : cases) {
        DeadRegisters dead;
        int32_t value = 77;
        EXPECT_EQ(ReadParamRegister(dead, {1, retries}, 32, value), LUM_ERR_TIMEOUT);
        EXPECT_EQ(WriteParamRegister(dead, {1, retries}, 32, 5), LUM_ERR_TIMEOUT);
        EXPECT_EQ(dead.reads, attempts) << retries;
        EXPECT_EQ(dead.writes, attempts) << retries;
        // A read that failed on every attempt leaves the output value as it was.
        EXPECT_EQ(value, 77);
    }
}

// The two bytes form a signed 16-bit value, high byte first: 0xFF,0xCE gives -50, and 0x80,0x00
// gives -32768.
TEST(ParamRequests, ReadsSignedSixteenBitValues) {
    const struct {
        uint8_t high, low;
        int32_t value;
    } cases[] = {{0xFF, 0xCE, -50}, {0x00, 0xC8, 200}, {0x80, 0x00, -32768}, {0x7F, 0xFF, 32767}};
    for (const auto& c : cases) {
        FixedBytes io(c.high, c.low);
        int32_t value = 0;
        ASSERT_EQ(ReadParamRegister(io, {1, 1}, 32, value), 0);
        EXPECT_EQ(value, c.value);
    }
}

// Channel 0 or 5 and value -1 or 101 are refused before any request. Channels 1 to 4 and values 0,
// 1 and 100 pass in the load output test below.
TEST(ParamRequests, LoadOutputArgumentsAreCheckedBeforeSending) {
    for (const auto& [channel, value] :
         {std::pair{0, 1}, std::pair{5, 1}, std::pair{1, -1}, std::pair{1, 101}}) {
        DeadRegisters dead;
        EXPECT_EQ(WriteLoadRegister(dead, {1, 3}, channel, value), kLoadCommandRefused);
        EXPECT_EQ(dead.writes, 0) << channel << " " << value;
    }
}

// Refuses every write with an exception answer.
class RefusingRegisters final : public RegisterAccess {
public:
    // Reads fail with a CRC error. Writes get an exception answer whose device error is 3, which
    // the question below turns into its reason text.
    int read03(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) override { return LUM_ERR_CRC; }
    int write06(uint32_t, uint32_t, int) override { return LUM_ERR_EXCEPTION; }
    uint32_t deviceError() override { return 3; }
};

// The question after a failure says why, from the last attempt's code; the
// result keeps that code.
TEST(ParamRequests, FailureQuestionGivesTheReason) {
    test::Texts english;
    ParamCells cells = buildCells(59, english.texts);
    ParamCell& setpoint = cells[std::size_t(cellIndex(cells, 32))];
    // Marking register 32 alone makes the only-changed write send exactly one request.
    setpoint.setRaw(40);
    setpoint.setChanged(true);
    RefusingRegisters io;
    ScriptedHost host;
    // With the retry setting at 1 there is one attempt and then one question, naming the register,
    // the parameter and the reason.
    LoopResult result = WriteAllParams(cells, true, io, {1, 1}, english.texts, host);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0],
              QStringLiteral("Error write value 'address:32'\r\n\"SP.1 : Setting temperature\""
                             "\r\nThe device refused the request: illegal data value (code 3)."));
    EXPECT_EQ(result.lastFailure, LUM_ERR_EXCEPTION);

    // The fresh host has an empty script, so the first failed read, register 21, is answered
    // Cancel and only one question is asked.
    host = ScriptedHost{};
    result = ReadAllParams(cells, io, {1, 1}, english.texts, host);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_TRUE(host.questions[0].endsWith(QStringLiteral("\r\nThe answer has a wrong CRC.")))
        << host.questions[0].toStdString();
    EXPECT_EQ(result.lastFailure, LUM_ERR_CRC);
}

// Each test gets a simulator link, a recording wrapper over lum_io and cells built for firmware
// 59. The link allows two attempts per request.
class LoopTest : public test::SimulatorLink {
protected:
    test::Texts english;
    test::RecordingRegisters io;
    ScriptedHost host;
    LinkSettings link{1, 2};
    ParamCells cells = buildCells(59, english.texts);

    // Finds a cell by its register number rather than by its position in the grid.
    ParamCell& cell(int reg) { return cells[static_cast<std::size_t>(cellIndex(cells, reg))]; }
    // Keeps only the registers of the accepted writes, dropping their order and any repeats.
    std::set<int> writtenRegisters() const {
        std::set<int> regs;
        for (const auto& [reg, value] : io.writes()) {
            regs.insert(reg);
        }
        return regs;
    }
    // Commits text the way the grid's editor does. A range message fails the test, and the commit
    // must end Stored.
    void edit(int reg, const char* text) {
        struct NoMessage final : RangeMessageSink {
            void showRangeMessage(const QString& text) override {
                ADD_FAILURE() << text.toStdString();
            }
        } sink;
        ASSERT_EQ(cell(reg).commitEdit(QString::fromLatin1(text), english.texts, sink),
                  CommitResult::Stored);
    }
};

TEST_F(LoopTest, ReadAllShowsTheDeviceValuesAndUnmarks) {
    sim.setReg(32, 0xFFCE);
    sim.setReg(41, 57);
    sim.setReg(72, 16);
    // Register 33 is marked beforehand to show that reading all removes the mark.
    cell(33).setChanged(true);
    const LoopResult result = ReadAllParams(cells, io, link, english.texts, host);
    EXPECT_FALSE(result.cancelled);
    // 66 is one read for each register from 21 to 86, in register order.
    EXPECT_EQ(result.done, 66);
    std::vector<int> expectedOrder;
    for (int reg = 21; reg <= 86; ++reg) {
        expectedOrder.push_back(reg);
    }
    EXPECT_EQ(io.readRegisters(), expectedOrder);
    // The raw 0xFFCE reads as -50. Register 41 counts hundredths, so the raw 57 shows as 0.57.
    EXPECT_EQ(cell(32).FormatValue(), "-50");
    EXPECT_EQ(cell(41).FormatValue(), "0.57");
    EXPECT_EQ(cell(72).FormatValue(), "16");
    EXPECT_EQ(cell(26).FormatValue(), "55"); // the device's firmware, not the grid's 59
    EXPECT_FALSE(anyChanged(cells));
    EXPECT_EQ(host.updated.size(), 66u);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(LoopTest, OnlyChangedWritesExactlyTheEditedRegisters) {
    // Reading first makes the cells hold the device's values, so only the two edits below are
    // marked.
    ASSERT_FALSE(ReadAllParams(cells, io, link, english.texts, host).cancelled);
    edit(32, "45");
    edit(41, "1.25");
    io.clear();
    const LoopResult result = WriteAllParams(cells, true, io, link, english.texts, host);
    EXPECT_FALSE(result.cancelled);
    // The writes go in register order with raw values, so 1.25 is sent as 125.
    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{32, 45}, {41, 125}}));
    EXPECT_EQ(sim.reg(32), 45);
    EXPECT_EQ(sim.reg(41), 125);
    EXPECT_FALSE(anyChanged(cells));
    // A write does not read the values back.
    EXPECT_TRUE(io.readRegisters().empty());

    io.clear();
    // With nothing marked, the only-changed write sends nothing and counts nothing done.
    const LoopResult nothing = WriteAllParams(cells, true, io, link, english.texts, host);
    EXPECT_EQ(nothing.done, 0);
    EXPECT_TRUE(io.writes().empty());
}

TEST_F(LoopTest, WriteAllSendsTheSixtyTwoEnabledParameters) {
    // Cells built for firmware 55 and written without the only-changed choice, so every enabled
    // cell is sent.
    cells = buildCells(55, english.texts);
    const LoopResult result = WriteAllParams(cells, false, io, link, english.texts, host);
    EXPECT_EQ(result.done, 62);
    std::set<int> expected;
    for (int reg = 21; reg <= 86; ++reg) {
        // Registers 23 to 26 are the read-only ones, which leaves 66 - 4 = 62.
        if (reg < 23 || reg > 26) {
            expected.insert(reg);
        }
    }
    EXPECT_EQ(writtenRegisters(), expected);
    EXPECT_EQ(io.writes().front().first, 21);
    EXPECT_EQ(io.writes().back().first, 86);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(LoopTest, ReadFailureAnswers) {
    // Try Again: a fresh round of attempts for the same register.
    io.failReads(40, 2);
    // The two failed reads use up the link's two attempts, so one question is asked. Try Again
    // starts a fresh round whose first read succeeds, so register 40 is read three times and 41
    // once.
    host.answers = {FailureAnswer::TryAgain};
    ReadAllParams(cells, io, link, english.texts, host);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(
        host.questions[0],
        QStringLiteral("Error read value 'address:40'\r\n\"Sh.1 : Shift characteristic\"\r\nNo "
                       "answer from the device within the answer timeout."));
    EXPECT_EQ(host.captions[0], QStringLiteral("Warning"));
    EXPECT_EQ(io.readsOf(40), 3);
    EXPECT_EQ(io.readsOf(41), 1);

    // Continue: the cell keeps its value and loses its mark.
    cells = buildCells(59, english.texts);
    io.clear();
    host = ScriptedHost{};
    sim.setReg(40, 7);
    // The cell holds -3 and is marked while the device holds 7. Continue keeps -3 on display and
    // removes the mark.
    cell(40).setRaw(-3);
    cell(40).setChanged(true);
    // clear() does not reset failure counts; the first section already used its two, so each
    // section sets them again.
    io.failReads(40, 2);
    host.answers = {FailureAnswer::Continue};
    LoopResult result = ReadAllParams(cells, io, link, english.texts, host);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.skippedAfterFailure, std::vector<int>{40});
    EXPECT_EQ(result.lastFailure, LUM_ERR_TIMEOUT);
    EXPECT_EQ(cell(40).FormatValue(), "-3");
    EXPECT_FALSE(cell(40).IsChanged());
    // After Continue the loop goes on to the last register, 86.
    EXPECT_EQ(io.readsOf(86), 1);

    // Cancel: nothing after it is read.
    cells = buildCells(59, english.texts);
    io.clear();
    host = ScriptedHost{};
    io.failReads(40, 2);
    // Cancel stops at 40: registers 21 to 39 are 19 reads, plus the two failed attempts on 40.
    host.answers = {FailureAnswer::Cancel};
    result = ReadAllParams(cells, io, link, english.texts, host);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.stoppedAt, 40);
    EXPECT_EQ(io.readsOf(41), 0);
    EXPECT_EQ(io.readRegisters().size(), 19u + 2u);
}

TEST_F(LoopTest, WriteFailureAnswers) {
    edit(32, "45");
    edit(33, "4");
    edit(34, "1");
    // Register 33 fails on both attempts of the first round. Try Again gives a third attempt,
    // which reaches the simulator.
    io.failWrites(33, 2);
    host.answers = {FailureAnswer::TryAgain};
    WriteAllParams(cells, true, io, link, english.texts, host);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(
        host.questions[0],
        QStringLiteral(
            "Error write value 'address:33'\r\n\"HS.1 : "
            "Differential temperature\"\r\nNo answer from the device within the answer timeout."));
    // writeAttemptsOf counts failed attempts as well as the accepted one.
    EXPECT_EQ(io.writeAttemptsOf(33), 3);
    EXPECT_EQ(sim.reg(33), 4);
    // All three edited cells were written, so none stays marked.
    EXPECT_FALSE(anyChanged(cells));

    // Continue: the failed cell stays marked, the next one is written.
    edit(32, "46");
    edit(33, "5");
    edit(34, "0");
    io.clear();
    host = ScriptedHost{};
    io.failWrites(33, 2);
    host.answers = {FailureAnswer::Continue};
    LoopResult result = WriteAllParams(cells, true, io, link, english.texts, host);
    // Register 33 was skipped after its two failures, and its failed attempts do not appear among
    // the writes.
    EXPECT_EQ(writtenRegisters(), (std::set<int>{32, 34}));
    EXPECT_TRUE(cell(33).IsChanged());
    EXPECT_EQ(sim.reg(33), 4);
    EXPECT_EQ(result.skippedAfterFailure, std::vector<int>{33});

    // Cancel: stops there.
    edit(34, "1");
    io.clear();
    host = ScriptedHost{};
    io.failWrites(33, 2);
    result = WriteAllParams(cells, true, io, link, english.texts, host);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.stoppedAt, 33);
    EXPECT_TRUE(io.writes().empty());
    EXPECT_TRUE(cell(34).IsChanged());
}

// A parameter file can hold values outside a parameter's range; the write
// must not pass them to the device, and the cell stays marked.
TEST_F(LoopTest, OutOfRangeValuesAreNeverSent) {
    // setRaw skips the editor's range check, as a loaded file can. 250 is outside -50 to 200, and
    // 20 is outside 50 to 200 for hundredths.
    cell(32).setRaw(250);
    cell(32).setChanged(true);
    cell(41).setRaw(20);
    cell(41).setChanged(true);
    edit(33, "3");
    const LoopResult result = WriteAllParams(cells, true, io, link, english.texts, host);
    // Only 33 is sent. The two skipped cells are reported by cell index in grid order.
    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{33, 3}}));
    EXPECT_EQ(result.outOfRange, (std::vector<std::size_t>{std::size_t(cellIndex(cells, 32)),
                                                           std::size_t(cellIndex(cells, 41))}));
    EXPECT_TRUE(cell(32).IsChanged());
    EXPECT_TRUE(cell(41).IsChanged());
    // The simulator keeps register 32 at 30, the default the map gives it.
    EXPECT_EQ(sim.reg(32), 30);
    EXPECT_EQ(outOfRangeText(cell(32), english.texts),
              QStringLiteral("Error write value 'address:32'\r\n\"SP.1 : Setting temperature\""
                             "\r\nValue must be between -50 and 200."));
    // Out-of-range cells raise no question to the host; their message is built apart by
    // outOfRangeText.
    EXPECT_TRUE(host.questions.empty());

    // Without the only-changed choice the same holds.
    io.clear();
    // Without the only-changed choice, the 62 enabled cells minus the two out of range make 60.
    const LoopResult all = WriteAllParams(cells, false, io, link, english.texts, host);
    EXPECT_EQ(all.outOfRange.size(), 2u);
    EXPECT_EQ(writtenRegisters().count(32), 0u);
    EXPECT_EQ(all.done, 60);
}

// The stop request is checked before each cell. After the fifth update the loop ends, with exactly
// five reads.
TEST_F(LoopTest, StopRequestEndsTheLoopBeforeTheNextCell) {
    host.stopAfterUpdates = 5;
    const LoopResult result = ReadAllParams(cells, io, link, english.texts, host);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.done, 5);
    EXPECT_EQ(io.readRegisters().size(), 5u);
}

TEST_F(LoopTest, LoadOutputWritesRegisterSevenPlusChannel) {
    // Register 27 is set non-zero here and to 0 further down, where the device refuses.
    sim.setReg(27, 2);
    EXPECT_EQ(WriteLoadRegister(io, link, 3, 1), 0);
    EXPECT_EQ(WriteLoadRegister(io, link, 4, 0), 0);
    EXPECT_EQ(WriteLoadRegister(io, link, 2, 100), 0);
    // Each channel N goes to register 7 + N: channel 3 to 10, 4 to 11 and 2 to 9.
    EXPECT_EQ(io.writes(), (std::vector<std::pair<int, int>>{{10, 1}, {11, 0}, {9, 100}}));
    EXPECT_EQ(sim.reg(10), 1);
    EXPECT_EQ(sim.reg(9), 100);
    sim.setReg(27, 0); // the device refuses while remote control is off
    EXPECT_EQ(WriteLoadRegister(io, link, 1, 1), LUM_ERR_EXCEPTION);
    // An exception answer is still retried: two attempts on register 8 with the link's setting of
    // 2.
    EXPECT_EQ(io.writeAttemptsOf(8), 2);
    EXPECT_EQ(io.deviceError(), 3u); // illegal data value
}

} // namespace
} // namespace kv840::params
