// Parameter files: what a save writes, what a load takes and marks, and that a
// failed save leaves the old file and the marks alone.
#include "../settings/test_support.h"
#include "param_file.h"
#include "profile_file.h"
#include "test_texts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv840::params {
namespace {

using test::readBytes;
using test::writeBytes;

class ParamFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::Texts english;
    ParamCells cells = buildCells(55, english.texts);

    QString path(const char* name = "set.kv840") const { return dir.filePath(name); }
    ParamCell& cell(int reg) { return cells[static_cast<std::size_t>(cellIndex(cells, reg))]; }
    // Loads `bytes` as a file into the cells; returns the keys taken.
    int load(const QByteArray& bytes) {
        writeBytes(path("in.kv840"), bytes);
        ParamFileContents contents;
        EXPECT_TRUE(contents.read(path("in.kv840")));
        return applyParamFile(contents, cells);
    }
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
    QByteArray expected = "[KV840config]\n";
    for (const ParamCell& c : cells) {
        int32_t raw = 0;
        ASSERT_TRUE(c.raw(raw));
        expected += QByteArray::number(c.address()) + '=' + QByteArray::number(raw) + '\n';
    }
    EXPECT_EQ(readBytes(path()), expected);
    ProfileFile file(path());
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.intValue(u"KV840config", u"26"), 55);
    for (const char* key : {"41", "55", "69", "83"}) {
        EXPECT_EQ(file.intValue(u"KV840config", QString::fromLatin1(key)), 100) << key;
    }
    EXPECT_EQ(file.intValue(u"KV840config", u"32"), 30);
    EXPECT_EQ(file.intValue(u"KV840config", u"28"), 1);
}

TEST_F(ParamFileTest, SaveUnmarksAndTheSameFileLoadsWithoutMarks) {
    cell(32).setRaw(-12);
    cell(32).setChanged(true);
    cell(41).setRaw(57);
    cell(41).setChanged(true);
    ASSERT_TRUE(SaveParamFile(path(), cells));
    EXPECT_TRUE(marked().empty());

    ParamCells other = buildCells(55, english.texts);
    ParamFileContents contents;
    ASSERT_TRUE(contents.read(path()));
    EXPECT_EQ(contents.keyCount(), 66);
    EXPECT_EQ(applyParamFile(contents, other), 66);
    EXPECT_EQ(other[static_cast<std::size_t>(cellIndex(other, 32))].FormatValue(), "-12");
    EXPECT_EQ(other[static_cast<std::size_t>(cellIndex(other, 41))].FormatValue(), "0.57");
    EXPECT_TRUE(other[static_cast<std::size_t>(cellIndex(other, 32))].IsChanged());

    // The grid that saved it reads it back without a mark.
    ASSERT_EQ(applyParamFile(contents, cells), 66);
    EXPECT_TRUE(marked().empty());
}

TEST_F(ParamFileTest, SaveKeepsOtherSectionsAndReplacesKeysWhereTheyStand) {
    writeBytes(path(), "; notes\r\n[Other]\r\na=1\r\n[kv840CONFIG]\r\n32=7\r\nextra=x\r\n");
    ASSERT_TRUE(SaveParamFile(path(), cells));
    const QByteArray saved = readBytes(path());
    EXPECT_TRUE(saved.startsWith(
        "; notes\r\n[Other]\r\na=1\r\n[kv840CONFIG]\r\n32=30\r\nextra=x\r\n21=0\r\n"))
        << saved.left(120).toStdString();
    EXPECT_EQ(saved.count("\r\n"), 6 + 65);
}

TEST_F(ParamFileTest, LoadTakesValuesMarksDifferencesAndReadsLikeAtol) {
    cell(33).setRaw(5);
    cell(33).setChanged(true); // an edit the file does not touch
    const int taken = load("[KV840CONFIG]\n 32 = 250 \n41=57\n35=12abc\n36=abc\n37=\n"
                           "28=1\n26=57\n");
    EXPECT_EQ(taken, 6);                      // the empty value counts as absent
    EXPECT_EQ(cell(32).FormatValue(), "250"); // outside the range, shown as loaded
    EXPECT_EQ(cell(41).FormatValue(), "0.57");
    EXPECT_EQ(cell(35).FormatValue(), "12");
    EXPECT_EQ(cell(36).FormatValue(), "0");
    EXPECT_EQ(cell(37).FormatValue(), "10");
    EXPECT_EQ(cell(26).FormatValue(), "57"); // disabled cells load too
    EXPECT_EQ(marked(), (std::vector<int>{26, 32, 33, 35, 36, 41}));
}

TEST_F(ParamFileTest, FilesWithoutOurKeysChangeNothing) {
    cell(32).setRaw(45);
    cell(32).setChanged(true);
    const ParamCells before = cells;
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("[SETTINGS]\ncom_name=COM1\n32=99\n"),
          QByteArray("[KV840config]\n99=1\nfoo=2\n"), QByteArray("\xff\xfe garbage")}) {
        EXPECT_EQ(load(bytes), 0);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].value(), before[i].value());
            EXPECT_EQ(cells[i].IsChanged(), before[i].IsChanged());
        }
    }
}

TEST_F(ParamFileTest, MissingFileIsNoContents) {
    ParamFileContents contents;
    EXPECT_FALSE(contents.read(path("none.kv840")));
    EXPECT_FALSE(contents.error().isEmpty());
    EXPECT_EQ(contents.keyCount(), 0);
}

TEST_F(ParamFileTest, FailedSaveLeavesTheOldFileWholeAndTheMarksSet) {
    const QByteArray before = "[KV840config]\n" + QByteArray(4000, ';') + "\n32=1\n";
    writeBytes(path(), before);
    cell(32).setRaw(45);
    cell(32).setChanged(true);
    {
        test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        QString error;
        EXPECT_FALSE(SaveParamFile(path(), cells, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(readBytes(path()), before);
    EXPECT_EQ(test::entries(dir.path()), QStringList{QStringLiteral("set.kv840")});
    EXPECT_EQ(marked(), std::vector<int>{32});

    // A directory that is a file: nothing can be created there.
    writeBytes(path("plain"), "x");
    EXPECT_FALSE(SaveParamFile(dir.filePath("plain/set.kv840"), cells));
    EXPECT_EQ(marked(), std::vector<int>{32});
}

TEST(ParamFileName, IsTheDateWithoutSeparators) {
    EXPECT_EQ(proposedFileName({2024, 3, 7, 23, 59, 1}), QStringLiteral("20240307"));
    EXPECT_EQ(proposedFileName({987, 12, 31, 0, 0, 0}), QStringLiteral("09871231"));
}

TEST(ParamFileText, PlainNumbers) {
    EXPECT_TRUE(ParamFileContents::isPlainNumber(" -50 "));
    EXPECT_TRUE(ParamFileContents::isPlainNumber("+7"));
    EXPECT_FALSE(ParamFileContents::isPlainNumber("12abc"));
    EXPECT_FALSE(ParamFileContents::isPlainNumber("1.5"));
    EXPECT_FALSE(ParamFileContents::isPlainNumber("abc"));
    EXPECT_FALSE(ParamFileContents::isPlainNumber("99999999999"));
}

} // namespace
} // namespace kv840::params
