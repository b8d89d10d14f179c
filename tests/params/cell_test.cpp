// The grid cell without painting: formatting, the commit rule with its range
// messages, the description lines, and factory reset leaving the marks alone.
#include "param_cell.h"
#include "row_format.h"
#include "test_texts.h"

#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kv840::params {
namespace {

// Records the range messages; may run a callback while "the box is up".
class RecordingSink final : public RangeMessageSink {
public:
    // whileShown runs inside the call, standing in for a modal message box that is still open when
    // the grid acts again.
    void showRangeMessage(const QString& text) override {
        messages.push_back(text);
        if (whileShown) {
            whileShown();
        }
    }
    std::vector<QString> messages;
    std::function<void()> whileShown;
};

// Cells built as for firmware 55. cell(reg) finds a cell by its register through cellIndex, so the
// register must be one of the built cells.
class CellTest : public ::testing::Test {
protected:
    test::Texts english;
    // The 55 reappears as register 26's value and as both ends of its range.
    ParamCells cells = buildCells(55, english.texts);

    ParamCell& cell(int reg) { return cells[static_cast<std::size_t>(cellIndex(cells, reg))]; }
};

TEST_F(CellTest, FormatsIntegersFloatsAndAnythingElse) {
    // Register 41's raw value is shown divided by 100 with two decimals: 100 shows as "1.00" and
    // 57 as "0.57".
    EXPECT_EQ(cell(32).FormatValue(), QStringLiteral("30"));
    EXPECT_EQ(cell(41).FormatValue(), QStringLiteral("1.00"));
    cell(41).setRaw(57);
    EXPECT_EQ(cell(41).FormatValue(), QStringLiteral("0.57"));
    cell(32).setRaw(-50);
    EXPECT_EQ(cell(32).FormatValue(), QStringLiteral("-50"));
    // A cell with no value shows "***err***". raw() then returns false and leaves its argument at
    // 7.
    cell(32).setValue(std::monostate{});
    EXPECT_EQ(cell(32).FormatValue(), QStringLiteral("***err***"));
    int32_t raw = 7;
    EXPECT_FALSE(cell(32).raw(raw));
    EXPECT_EQ(raw, 7);
}

TEST_F(CellTest, BuildsEveryCellWithItsFactoryDefaultUnmarked) {
    // 66 cells, each starting at its factory default, unmarked, and enabled exactly when its
    // definition is editable.
    ASSERT_EQ(cells.size(), 66u);
    for (const ParamCell& c : cells) {
        EXPECT_FALSE(c.IsChanged());
        EXPECT_EQ(c.value(), c.factoryDefault());
        EXPECT_EQ(c.enabled(), c.def().editable);
        EXPECT_FALSE(c.name().isEmpty());
    }
    EXPECT_EQ(cell(26).FormatValue(), QStringLiteral("55"));
    EXPECT_EQ(cell(26).minimum(), 55);
    EXPECT_EQ(cell(26).maximum(), 55);
    EXPECT_EQ(cell(72).name(), QStringLiteral("ct.3 : Sensor type"));
}

struct CommitCase {
    int reg;
    const char* entry;
    CommitResult result;
    const char* shownAfter;
    bool changed;
    const char* message; // empty: no message
};

// Observed rules: an entry equal to the shown text is Unchanged; "030" is Stored and marked
// because the text differs though the number does not; "abc" parses as 0, which register 32's
// range allows and register 35's (1 to 999) does not; "nan" is refused like an out-of-range value.
TEST_F(CellTest, CommitRule) {
    const CommitCase cases[] = {
        {32, "30", CommitResult::Unchanged, "30", false, ""},
        {32, "200", CommitResult::Stored, "200", true, ""},
        {32, "-50", CommitResult::Stored, "-50", true, ""},
        {32, "201", CommitResult::Rejected, "30", false, "Value must be between -50 and 200."},
        {32, "-51", CommitResult::Rejected, "30", false, "Value must be between -50 and 200."},
        {32, "  12abc", CommitResult::Stored, "12", true, ""}, // atol stops at the letter
        {32, "abc", CommitResult::Stored, "0", true, ""},      // no number is 0, in range here
        {35, "abc", CommitResult::Rejected, "50", false, "Value must be between 1 and 999."},
        {32, "030", CommitResult::Stored, "30", true, ""}, // other text, same number: marked
        {41, "1.00", CommitResult::Unchanged, "1.00", false, ""},
        {41, "0.5", CommitResult::Stored, "0.50", true, ""},
        {41, "2", CommitResult::Stored, "2.00", true, ""},
        {41, "2.01", CommitResult::Rejected, "1.00", false, "Value must be between 0.50 and 2.00."},
        {41, "0.49", CommitResult::Rejected, "1.00", false, "Value must be between 0.50 and 2.00."},
        {41, "1,5", CommitResult::Stored, "1.00", true, ""}, // atof stops at the comma
        {41, "1.5e0", CommitResult::Stored, "1.50", true, ""},
        {41, "nan", CommitResult::Rejected, "1.00", false, "Value must be between 0.50 and 2.00."},
    };
    for (const CommitCase& c : cases) {
        // Fresh cells for every case, so a value stored by one case cannot change the starting
        // text of the next.
        ParamCells fresh = buildCells(55, english.texts);
        ParamCell& target = fresh[static_cast<std::size_t>(cellIndex(fresh, c.reg))];
        RecordingSink sink;
        SCOPED_TRACE(std::string("register ") + std::to_string(c.reg) + " entry '" + c.entry + "'");
        EXPECT_EQ(target.commitEdit(QString::fromLatin1(c.entry), english.texts, sink), c.result);
        EXPECT_EQ(target.FormatValue(), QString::fromLatin1(c.shownAfter));
        EXPECT_EQ(target.IsChanged(), c.changed);
        // An empty message field means the case expects no message at all.
        if (*c.message == '\0') {
            EXPECT_TRUE(sink.messages.empty());
        } else {
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0], QString::fromLatin1(c.message));
        }
        // The in-message flag is clear after every commit, rejected ones included.
        EXPECT_FALSE(target.inMessage());
    }
}

TEST_F(CellTest, CommittingTheShownTextKeepsAnEarlierMark) {
    RecordingSink sink;
    ASSERT_EQ(cell(32).commitEdit("45", english.texts, sink), CommitResult::Stored);
    // The same text again is Unchanged, and Unchanged leaves the earlier mark in place.
    EXPECT_EQ(cell(32).commitEdit("45", english.texts, sink), CommitResult::Unchanged);
    EXPECT_TRUE(cell(32).IsChanged());
}

// The message box steals the editor's focus, and the grid commits a second
// time while the first commit's message is still up.
TEST_F(CellTest, SecondCommitWhileTheMessageIsUpIsDropped) {
    RecordingSink sink;
    CommitResult inner = CommitResult::Unchanged;
    bool flagSeen = false;
    bool nested = false;
    // The guard lets the inner commit run only once, even if it were to show a message of its own.
    sink.whileShown = [&] {
        if (nested) {
            return;
        }
        nested = true;
        flagSeen = cell(32).inMessage();
        inner = cell(32).commitEdit("500", english.texts, sink);
    };
    // "500" is above 200, so the outer commit shows its message. Inside it the flag is set, and
    // the repeated commit is Dropped with no second message. The value stays 30 and unmarked.
    EXPECT_EQ(cell(32).commitEdit("500", english.texts, sink), CommitResult::Rejected);
    EXPECT_TRUE(flagSeen);
    EXPECT_EQ(inner, CommitResult::Dropped);
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(cell(32).FormatValue(), QStringLiteral("30"));
    EXPECT_FALSE(cell(32).IsChanged());
    EXPECT_FALSE(cell(32).inMessage());
}

TEST_F(CellTest, RangeLines) {
    // Range lines show floats with one decimal ("0.5 - 2.0"), while the commit message uses two
    // ("0.50 and 2.00").
    EXPECT_EQ(cell(44).rangeLine(english.texts),
              QStringLiteral("Range [0 - 16], default settings [1]"));
    EXPECT_EQ(cell(41).rangeLine(english.texts),
              QStringLiteral("Range [0.5 - 2.0], default settings [1.0]"));
    EXPECT_EQ(cell(26).rangeLine(english.texts),
              QStringLiteral("Range [55 - 55], default settings [55]"));
    EXPECT_EQ(cell(32).rangeLine(english.texts),
              QStringLiteral("Range [-50 - 200], default settings [30]"));
    // The Russian texts give the same shape of line in their own words.
    test::Texts russian(kLanguageRussian);
    EXPECT_EQ(cell(44).rangeLine(russian.texts),
              QString::fromUtf8("Диапазон [0 - 16], заводская установка [1]"));
}

TEST_F(CellTest, FactoryResetRestoresValuesAndKeepsMarks) {
    RecordingSink sink;
    // This edit is stored through commitEdit and marked.
    ASSERT_EQ(cell(32).commitEdit("45", english.texts, sink), CommitResult::Stored);
    // setRaw changes the value without setting the mark, as the IsChanged checks after the reset
    // show.
    cell(41).setRaw(57);
    EXPECT_TRUE(cell(32).differsFromDefault());
    EXPECT_TRUE(anyChanged(cells));
    // The reset puts back every default, so differsFromDefault turns false, but register 32 keeps
    // the mark from its edit.
    resetToFactory(cells);
    EXPECT_EQ(cell(32).FormatValue(), QStringLiteral("30"));
    EXPECT_EQ(cell(41).FormatValue(), QStringLiteral("1.00"));
    EXPECT_FALSE(cell(32).differsFromDefault());
    EXPECT_TRUE(cell(32).IsChanged());
    EXPECT_FALSE(cell(41).IsChanged());
}

TEST(RowFormat, FillsConversionsInOrderAndLeavesTheRestAlone) {
    // Conversions are filled in order. A "%d" inside a string argument is not expanded again. "%%"
    // becomes "%". A conversion with no argument left stays as written, and so does "50% off".
    EXPECT_EQ(fillRow("Value must be between %d and %d.", {-50, 200}),
              QStringLiteral("Value must be between -50 and 200."));
    EXPECT_EQ(fillRow("Error write value 'address:%d'\r\n\"%s\"", {32, QStringLiteral("SP.1 %d")}),
              QStringLiteral("Error write value 'address:32'\r\n\"SP.1 %d\""));
    EXPECT_EQ(fillRow("%.2f..%.1f", {0.5, 2.0}), QStringLiteral("0.50..2.0"));
    EXPECT_EQ(fillRow("100%% of %d, then %d", {7}), QStringLiteral("100% of 7, then %d"));
    EXPECT_EQ(fillRow("50% off", {1}), QStringLiteral("50% off"));
}

// Qt programs run in the user's locale, whose decimal point may be a comma;
// the entry is read with a point whatever the locale says.
TEST(AtofParse, LikeTheCLibraryInTheCLocale) {
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Tries locales with a comma decimal point first and keeps the first one installed. If none
    // is, the C locale stays.
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            break;
        }
    }
    EXPECT_DOUBLE_EQ(parseLikeAtof(u"  -1.25xyz"), -1.25);
    EXPECT_DOUBLE_EQ(parseLikeAtof(u"+.5"), 0.5);
    EXPECT_DOUBLE_EQ(parseLikeAtof(u"2e-2"), 0.02);
    // Even under a comma locale the comma ends the number, so only the 1 counts.
    EXPECT_DOUBLE_EQ(parseLikeAtof(u"1,75"), 1.0);
    // No number can be read, so the result is 0, as with atof.
    EXPECT_DOUBLE_EQ(parseLikeAtof(u"--1"), 0.0);
    EXPECT_DOUBLE_EQ(parseLikeAtof(u""), 0.0);
    // Puts back the saved numeric locale so later tests run in the locale they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace kv840::params
