// Parameter files: what a save writes, what a load takes and marks, and that a
// failed save leaves the old file and the marks alone.
#include "../settings/test_support.h"
#include "param_file.h"
#include "profile_file.h"
#include "test_texts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace kv840::params {
namespace {

using test::readBytes;
using test::writeBytes;

// Each test gets its own temporary directory and a factory grid; the 55 passed to buildCells comes
// back as the value of key 26 in the saved file.
class ParamFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::Texts english;
    ParamCells cells = buildCells(55, english.texts);

    QString path(const char* name = "set.kv840") const { return dir.filePath(name); }
    // Looks up a cell by its register address, not by its position in the grid.
    ParamCell& cell(int reg) { return cells[static_cast<std::size_t>(cellIndex(cells, reg))]; }
    // Loads `bytes` as a file into the cells; returns the keys taken.
    int load(const QByteArray& bytes) {
        // Input always goes to in.kv840, so the default set.kv840 stays free for saves.
        writeBytes(path("in.kv840"), bytes);
        ParamFileContents contents;
        EXPECT_TRUE(contents.read(path("in.kv840")));
        return applyParamFile(contents, cells);
    }
    // Collects the addresses of the cells whose changed mark is set, in grid order.
    std::vector<int> marked() const {
        std::vector<int> regs;
        for (const ParamCell& c : cells) {
            if (c.IsChanged()) {
                regs.push_back(c.address());
            }
        }
        return regs;
    }
};

TEST_F(ParamFileTest, FactoryGridSavesEveryKeyInGridOrder) {
    ASSERT_TRUE(SaveParamFile(path(), cells));
    // Expected bytes are built from the cells themselves: a single section header, then one
    // "address=raw" line per cell with LF endings, in grid order, and nothing else.
    QByteArray expected = "[KV840config]\n";
    for (const ParamCell& c : cells) {
        int32_t raw = 0;
        ASSERT_TRUE(c.raw(raw));
        expected += QByteArray::number(c.address()) + '=' + QByteArray::number(raw) + '\n';
    }
    EXPECT_EQ(readBytes(path()), expected);
    // Reading the file back through ProfileFile checks several factory values, including 30 for
    // key 32 and 1 for key 28, which the later tests rely on.
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.intValue(u"KV840config", u"26"), 55);
    for (const char* key : {"41", "55", "69", "83"}) {
        EXPECT_EQ(file.intValue(u"KV840config", QString::fromLatin1(key)), 100) << key;
    }
    EXPECT_EQ(file.intValue(u"KV840config", u"32"), 30);
    EXPECT_EQ(file.intValue(u"KV840config", u"28"), 1);
}

TEST_F(ParamFileTest, SaveUnmarksAndTheSameFileLoadsWithoutMarks) {
    // setRaw alone leaves a cell unmarked, so each edit is also marked explicitly.
    cell(32).setRaw(-12);
    cell(32).setChanged(true);
    cell(41).setRaw(57);
    cell(41).setChanged(true);
    ASSERT_TRUE(SaveParamFile(path(), cells));
    EXPECT_TRUE(marked().empty());

    ParamCells other = buildCells(55, english.texts);
    ParamFileContents contents;
    ASSERT_TRUE(contents.read(path()));
    // 66 keys, one per cell of the grid.
    EXPECT_EQ(contents.keyCount(), 66);
    EXPECT_EQ(applyParamFile(contents, other), 66);
    EXPECT_EQ(other[static_cast<std::size_t>(cellIndex(other, 32))].FormatValue(), "-12");
    EXPECT_EQ(other[static_cast<std::size_t>(cellIndex(other, 41))].FormatValue(), "0.57");
    // A fresh grid still holds the factory 30 for key 32, so loading -12 marks the cell there.
    EXPECT_TRUE(other[static_cast<std::size_t>(cellIndex(other, 32))].IsChanged());

    // The grid that saved it reads it back without a mark.
    ASSERT_EQ(applyParamFile(contents, cells), 66);
    EXPECT_TRUE(marked().empty());
}

TEST_F(ParamFileTest, SaveKeepsOtherSectionsAndReplacesKeysWhereTheyStand) {
    // The existing file has a comment, another section, the section name in different case, CRLF
    // endings and a key that is not a parameter.
    writeBytes(path(), "; notes\r\n[Other]\r\na=1\r\n[kv840CONFIG]\r\n32=7\r\nextra=x\r\n");
    ASSERT_TRUE(SaveParamFile(path(), cells));
    const QByteArray saved = readBytes(path());
    // The section is matched regardless of case and CRLF is kept; 32 is rewritten in place with
    // the grid's 30, the extra key stays, and the remaining keys follow it, starting with 21.
    EXPECT_TRUE(saved.startsWith(
        "; notes\r\n[Other]\r\na=1\r\n[kv840CONFIG]\r\n32=30\r\nextra=x\r\n21=0\r\n"))
        << saved.left(120).toStdString();
    // The six original lines plus the 65 other cells appended, since key 32 was replaced where it
    // stood.
    EXPECT_EQ(saved.count("\r\n"), 6 + 65);
}

TEST_F(ParamFileTest, LoadTakesValuesAndMarksDifferences) {
    cell(33).setRaw(5);
    cell(33).setChanged(true); // an edit the file does not touch
    // The input covers blanks around key and value, a quoted value, -0, an empty value, 28=1
    // (equal to the factory value) and 26=57 (differing from the factory 55).
    const int taken = load("[KV840CONFIG]\n 32 = 250 \n41=57\n35=\"12\"\n36=-0\n37=\n"
                           "28=1\n26=57\n");
    EXPECT_EQ(taken, 6);                      // the empty value counts as absent
    EXPECT_EQ(cell(32).FormatValue(), "250"); // outside the range, shown as loaded
    EXPECT_EQ(cell(41).FormatValue(), "0.57");
    EXPECT_EQ(cell(35).FormatValue(), "12");
    EXPECT_EQ(cell(36).FormatValue(), "0");
    EXPECT_EQ(cell(37).FormatValue(), "10");
    EXPECT_EQ(cell(26).FormatValue(), "57"); // disabled cells load too
    // 28 stays unmarked because it equals the factory value, 37 keeps its 10 because the empty
    // value is ignored, and 33 keeps its earlier mark.
    EXPECT_EQ(marked(), (std::vector<int>{26, 32, 33, 35, 36, 41}));
}

// One row of the table of file rules below.
struct FileCase {
    const char* name;
    QByteArray bytes;
    std::optional<int32_t> sp1;  // key 32 of an accepted file; nullopt: absent
    const char* fault = nullptr; // a refused file: a part of its fault text
};

// Lets gtest print only the case name instead of the raw bytes when a case fails.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Prefixes the parameter section header to the given key lines.
QByteArray kv(const QByteArray& keys) {
    return "[KV840config]\n" + keys;
}

// Encodes the text as UTF-16 little endian behind the FF FE byte order mark, writing the low byte
// of each QChar and then the high byte.
QByteArray utf16(const QString& text) {
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xff);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Joins the fixture's temporary directory to the parameter interface, so every table row runs in a
// fresh directory.
class ParamFileRules : public ParamFileTest, public ::testing::WithParamInterface<FileCase> {};

// What is checked is what is taken: a value is a number only when the whole
// of it is one, and a file that leaves doubt is refused whole.
TEST_P(ParamFileRules, TakeWholeNumbersOnly) {
    const FileCase& c = GetParam();
    writeBytes(path("in.kv840"), c.bytes);
    ParamFileContents contents;
    const bool accepted = contents.read(path("in.kv840"));
    // A refused file must name its fault, and key 32 must stay unreadable even when its value was
    // valid.
    if (c.fault != nullptr) {
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(contents.error().contains(QLatin1String(c.fault)))
            << contents.error().toStdString();
        EXPECT_FALSE(contents.raw(32).has_value());
        return;
    }
    ASSERT_TRUE(accepted) << contents.error().toStdString();
    EXPECT_EQ(contents.raw(32), c.sp1);
}

// For example, leading zeros are accepted at any length, -2147483648 (the int32 minimum) passes
// while 2147483648 is refused, 40 followed by 040 is the same value and is taken once, and the key
// 032 is not the key 32.
const FileCase kFileCases[] = {
    {"Plain", kv("32=45\n"), 45},
    {"SignsAndBlanks", kv("32 =  -7 \n33=+4\n"), -7},
    {"Quoted", kv("32=\"45\"\n"), 45},
    {"TwentyCharacters", kv("32=00000000000000000045\n"), 45},
    {"TwentyFourCharacters", kv("32=000000000000000000000045\n"), 45},
    {"LongNegative", kv("32=-00000000000000000000000000012\n"), -12},
    {"SameValueTwice", kv("32=40\n32=040\n"), 40},
    {"EmptyKeyIsAbsent", kv("32=\n33=5\n"), std::nullopt},
    {"SmallestNumber", kv("32=-2147483648\n"), std::numeric_limits<int32_t>::min()},
    {"NulInsideValue",
     kv(QByteArray("32=4\0"
                   "5\n",
                   7)),
     std::nullopt, "key 32"},
    {"NulAfterValue", kv(QByteArray("32=45\0\n", 7)), std::nullopt, "key 32"},
    {"LoneLeadByte", kv("32=45\xc3\n"), std::nullopt, "key 32"},
    {"TrailingText", kv("32=12abc\n"), std::nullopt, "key 32"},
    {"Decimal", kv("32=1.5\n"), std::nullopt, "key 32"},
    {"SignOnly", kv("32=-\n"), std::nullopt, "key 32"},
    {"BeyondThirtyTwoBits", kv("32=2147483648\n"), std::nullopt, "key 32"},
    {"ManyDigits", kv("32=99999999999999999999999\n"), std::nullopt, "key 32"},
    {"TwiceDifferent", kv("32=40\n32=250\n"), std::nullopt, "given twice"},
    {"EmptyThenValue", kv("32=\n32=40\n"), std::nullopt, "given twice"},
    {"EmptyFile", "", std::nullopt, "no parameter"},
    {"OnlyTheSection", kv(""), std::nullopt, "no parameter"},
    {"RandomBytes", "\x8f\x01\xfe\x9c\x00\x13=]\x7f", std::nullopt, "no parameter"},
    {"SettingsFile", "[SETTINGS]\ncom_name=COM1\n32=99\n", std::nullopt, "no parameter"},
    {"Utf16", utf16(QStringLiteral("[KV840config]\n32=40\n")), std::nullopt, "no parameter"},
    {"NulInKey",
     kv(QByteArray("3\0"
                   "2=40\n",
                   6)),
     std::nullopt, "no parameter"},
    {"LeadingZeroKey", kv("032=40\n"), std::nullopt, "no parameter"},
    {"ForeignKeysOnly", kv("99=1\nfoo=2\n"), std::nullopt, "no parameter"},
};

// The case names become the test names, so each one must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Files, ParamFileRules, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamFileTest, RefusedFileReportsEveryFault) {
    // Three faults are expected: the non-number x, key 33 given twice with different values, and
    // the trailing ; after 41's value; 45=7 passes.
    writeBytes(path("in.kv840"), kv("32=x\n33=1\n33=2\n41=5;\n45=7\n"));
    ParamFileContents contents;
    EXPECT_FALSE(contents.read(path("in.kv840")));
    EXPECT_EQ(contents.faults().size(), 3) << contents.error().toStdString();
    // Only what passed stays readable, for a caller that checks ranges too.
    EXPECT_EQ(contents.raw(45), 7);
    EXPECT_FALSE(contents.raw(33).has_value());
    EXPECT_EQ(contents.error(1).count(u'\n'), 1);
}

// Reading a missing file fails with an error text and leaves no keys.
TEST_F(ParamFileTest, MissingFileIsNoContents) {
    ParamFileContents contents;
    EXPECT_FALSE(contents.read(path("none.kv840")));
    EXPECT_FALSE(contents.error().isEmpty());
    EXPECT_EQ(contents.keyCount(), 0);
}

TEST_F(ParamFileTest, FailedSaveLeavesTheOldFileWholeAndTheMarksSet) {
    // Padding makes the old file about 4000 bytes, far over the size limit set below, so writing
    // the new contents cannot finish.
    const QByteArray before = "[KV840config]\n" + QByteArray(4000, ';') + "\n32=1\n";
    writeBytes(path(), before);
    cell(32).setRaw(45);
    cell(32).setChanged(true);
    {
        // The limit applies only inside this scope; active() is asserted so the failure below
        // really comes from the limit.
        test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        QString error;
        EXPECT_FALSE(SaveParamFile(path(), cells, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(readBytes(path()), before);
    // Only the old file remains in the directory, so the failed save left no partial or temporary
    // file behind.
    EXPECT_EQ(test::entries(dir.path()), QStringList{QStringLiteral("set.kv840")});
    EXPECT_EQ(marked(), std::vector<int>{32});

    // A directory that is a file: nothing can be created there.
    writeBytes(path("plain"), "x");
    // The parent directory is a regular file, so the save fails and the marks again stay set.
    EXPECT_FALSE(SaveParamFile(dir.filePath("plain/set.kv840"), cells));
    EXPECT_EQ(marked(), std::vector<int>{32});
}

TEST(ParamFileName, IsTheDateWithoutSeparators) {
    // Only year, month and day are used, zero-padded to 4, 2 and 2 digits, so the time 23:59:01
    // does not appear and year 987 becomes 0987.
    EXPECT_EQ(proposedFileName({2024, 3, 7, 23, 59, 1}), QStringLiteral("20240307"));
    EXPECT_EQ(proposedFileName({987, 12, 31, 0, 0, 0}), QStringLiteral("09871231"));
}

} // namespace
} // namespace kv840::params
