// The load management rules without a window: the power check, where a box's
// start value comes from, and the program-logic reset at every opening.
#include "load_control.h"
#include "register_access.h"
#include "text_rows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv840::params {
namespace {

struct PowerCase {
    const char* name;
    int32_t stored;
    const char* text;
    int32_t value;
    bool refused;
};

class PowerCheckTest : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerCheckTest, KeepsTheLastValidValue) {
    const PowerCase& c = GetParam();
    const PowerCheck check = checkPower(c.stored, QString::fromUtf8(c.text));
    EXPECT_EQ(check.value, c.value);
    EXPECT_EQ(check.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Load, PowerCheckTest,
    ::testing::Values(PowerCase{"InRange", 40, "55", 55, false},
                      PowerCase{"Zero", 40, "0", 0, false},
                      PowerCase{"Hundred", 40, "100", 100, false},
                      PowerCase{"LeadingZeros", 40, "007", 7, false},
                      PowerCase{"EmptyIsZero", 40, "", 0, false},
                      PowerCase{"AboveHundredKeepsPrevious", 40, "150", 40, true},
                      PowerCase{"JustAbove", 40, "101", 40, true},
                      PowerCase{"NegativeKeepsPrevious", 40, "-5", 40, true},
                      // A stored value outside the range cannot come back.
                      PowerCase{"StoredOutsideFallsToZero", 150, "150", 0, true},
                      // Numbers past 32 bits must not wrap into the range:
                      // 2^32 + 50 would read as 50.
                      PowerCase{"PastThirtyTwoBits", 40, "4294967346", 40, true},
                      PowerCase{"VeryLong", 40, "99999999999999999999999", 40, true},
                      // The decimal number the text starts with, like "%d".
                      PowerCase{"TrailingText", 40, "12abc", 12, false},
                      PowerCase{"LeadingBlanks", 40, "  9", 9, false},
                      PowerCase{"NoNumber", 40, "abc", 0, false}),
    [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

TEST(LoadStartValues, ComeFromTheRegistersThatTheCommandsWrite) {
    PollTable table;
    for (int c = 1; c <= 4; ++c) {
        // The poll table and the writes must name the same register.
        EXPECT_EQ(table.entry(poll::loadOutput(c)).reg, device::reg::loadOutput(c));
        table.entry(poll::loadOutput(c)).value.store(c * 10 + 1);
    }
    EXPECT_EQ(startPowerText(table, 1), QStringLiteral("11"));
    EXPECT_EQ(startPowerText(table, 4), QStringLiteral("41"));
    table.entry(poll::loadOutput(2)).value.store(-3);
    EXPECT_EQ(startPowerText(table, 2), QStringLiteral("-3"));
}

struct LogicCase {
    const char* name;
    int32_t program;
    int32_t started;
    int selected;
    int infoRow;
    bool saved;
};

class ProgramLogicTest : public ::testing::TestWithParam<LogicCase> {};

TEST_P(ProgramLogicTest, ResetsAtEveryOpening) {
    const LogicCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    CAppSettings settings;
    settings.setDefaults();
    settings.setFilePath(path);
    settings.setAutostartDirectory(dir.filePath(QStringLiteral("autostart")));
    settings.manctrl_iProg = c.program;
    settings.manctrl_bStartProg = c.started;
    settings.manctrl_bEnableProg = 1;
    settings.m_bModified = 0;

    const ProgramLogicStart start = resetProgramLogic(settings);
    EXPECT_EQ(start.selected, c.selected);
    EXPECT_EQ(start.infoRow, c.infoRow);
    EXPECT_EQ(settings.manctrl_bStartProg, 0);
    EXPECT_EQ(settings.manctrl_bEnableProg, 0);
    EXPECT_EQ(settings.manctrl_iProg, c.selected);
    EXPECT_EQ(settings.m_bModified, 0);
    ASSERT_EQ(QFile::exists(path), c.saved);
    if (c.saved) {
        CAppSettings reread;
        reread.setFilePath(path);
        reread.setAutostartDirectory(settings.autostartDirectory());
        reread.LoadSettings();
        EXPECT_EQ(reread.manctrl_bStartProg, 0);
        EXPECT_EQ(reread.manctrl_iProg, c.selected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Load, ProgramLogicTest,
    ::testing::Values(
        // Nothing to change: the enable flag alone waits for the next save.
        LogicCase{"FirstProgramIdle", 0, 0, 0, kv840::row::kLoadProgram1Info, false},
        LogicCase{"SecondProgramRunningIsStopped", 1, 1, 1, kv840::row::kLoadProgram2Info, true},
        // A number that names no program selects none, and that is kept.
        LogicCase{"UnknownProgram", 7, 0, -1, -1, true},
        LogicCase{"NegativeProgram", -2, 0, -1, -1, true}),
    [](const ::testing::TestParamInfo<LogicCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv840::params
