// Profile file reading and writing.
#include "profile_file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

using kv840::test::readBytes;
using kv840::test::writeBytes;

// Fixture giving each test its own empty temporary directory, removed with the fixture. path()
// joins a file name into it and defaults to "test.ini".
class ProfileFileTest : public ::testing::Test {
protected:
    // ASSERT in SetUp skips the test body when the temporary directory could not be created, so no
    // test runs against a bad path.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name = "test.ini") const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// One read case. file is written to disk byte for byte before loading, and expected holds what
// value() should return for section and key.
struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    std::optional<QString> expected; ///< nullopt: the key counts as missing
};

// Gives gtest the case name instead of a raw byte dump of the struct, which would include the
// QByteArray internals. The overloads at 566 and 760 do the same for the other case types.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileRead : public ProfileFileTest, public ::testing::WithParamInterface<ReadCase> {};

// contains() and value() are checked together. A present but empty key must report true with an
// empty value, while a missing key must report false and return the "<default>" passed in.
TEST_P(ProfileRead, FindsValue) {
    const ReadCase& c = GetParam();
    writeBytes(path(), c.file);
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    EXPECT_EQ(file.contains(section, key), c.expected.has_value());
    EXPECT_EQ(file.value(section, key, QStringLiteral("<default>")),
              c.expected.value_or(QStringLiteral("<default>")));
}

// Sections and keys match without regard to case, and blanks around names and values are dropped.
// The first matching key and the first section of a name win. Lines starting with ; or # and lines
// without '=' are not keys. A BOM is skipped only at byte 0. A line with an unclosed '[' leaves
// the current section unchanged, and if it holds '=' it reads as an ordinary key such as
// "[broken".
const ReadCase kReadCases[] = {
    {"Exact", "[SETTINGS]\ncom_name=COM3\n", "SETTINGS", "com_name", QStringLiteral("COM3")},
    {"SectionOtherCase", "[settings]\ncom_name=COM3\n", "SETTINGS", "com_name",
     QStringLiteral("COM3")},
    {"KeyOtherCase", "[SETTINGS]\nCom_Name=COM3\n", "settings", "COM_NAME", QStringLiteral("COM3")},
    {"BlanksAround", "  [ SETTINGS ]  \n \t com_name  =   COM 3 \t \n", "SETTINGS", "com_name",
     QStringLiteral("COM 3")},
    {"PresentButEmpty", "[S]\nk=\n", "S", "k", QString()},
    {"PresentOnlyBlanks", "[S]\nk =   \n", "S", "k", QString()},
    {"MissingKey", "[S]\na=1\n", "S", "b", std::nullopt},
    {"MissingSection", "[T]\na=1\n", "S", "a", std::nullopt},
    {"KeyOfAnotherSection", "[A]\nx=1\n[B]\ny=2\n", "A", "y", std::nullopt},
    {"KeyBeforeAnySection", "a=1\n[S]\nb=2\n", "S", "a", std::nullopt},
    {"FirstDuplicateKeyWins", "[S]\nk=first\nk=second\n", "S", "k", QStringLiteral("first")},
    {"FirstDuplicateSectionWins", "[S]\nk=1\n[S]\nk=2\n", "S", "k", QStringLiteral("1")},
    {"CommentIsNoKey", "[S]\n;k=1\n#k=2\n", "S", "k", std::nullopt},
    {"LineWithoutEqualsIsNoKey", "[S]\nk\n", "S", "k", std::nullopt},
    {"EqualsInValue", "[S]\nk=a=b\n", "S", "k", QStringLiteral("a=b")},
    {"CrLfLines", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", QStringLiteral("w")},
    {"ByteOrderMark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", QStringLiteral("v")},
    {"NoFinalLineBreak", "[S]\nk=v", "S", "k", QStringLiteral("v")},
    {"Utf8Text", "[S]\nk=Связь\n", "S", "k", QStringLiteral("Связь")},
    // A line that opens a bracket without closing it starts no section.
    {"UnclosedBracketStartsNoSection", "[broken\nk=v\n", "broken", "k", std::nullopt},
    {"UnclosedBracketKeepsSection", "[S]\na=1\n[broken\nk=v\n", "S", "k", QStringLiteral("v")},
    {"UnclosedBracketIsAKey", "[S]\n[broken = 3\n", "S", "[broken", QStringLiteral("3")},
    // One pair of quotes around a value is no part of it.
    {"DoubleQuotes", "[S]\ncom_name=\"TCP/IP\"\n", "S", "com_name", QStringLiteral("TCP/IP")},
    {"SingleQuotes", "[S]\ntcp_port='502'\n", "S", "tcp_port", QStringLiteral("502")},
    {"QuotesKeepInnerBlanks", "[S]\nk =  \" a b \"  \n", "S", "k", QStringLiteral(" a b ")},
    {"OnlyOnePairOfQuotes", "[S]\nk=\"\"x\"\"\n", "S", "k", QStringLiteral("\"x\"")},
    {"EmptyQuotes", "[S]\nk=''\n", "S", "k", QString()},
    {"MismatchedQuotesKept", "[S]\nk=\"x'\n", "S", "k", QStringLiteral("\"x'")},
    {"OpeningQuoteOnlyKept", "[S]\nk=\"x\n", "S", "k", QStringLiteral("\"x")},
    {"LoneQuoteKept", "[S]\nk=\"\n", "S", "k", QStringLiteral("\"")},
    {"InnerQuotesKept", "[S]\nk=a \"b\" c\n", "S", "k", QStringLiteral("a \"b\" c")},
    // Only the mark at the very start of the file is one; elsewhere it is text.
    {"MarkBeforeLaterSection", "[A]\nx=1\n\xEF\xBB\xBF[S]\nk=v\n", "S", "k", std::nullopt},
    {"MarkBeforeKey", "[S]\n\xEF\xBB\xBFk=v\n", "S", "k", std::nullopt},
    {"MarkInValue", "[S]\nk=\xEF\xBB\xBFv\n", "S", "k", QStringLiteral("\uFEFFv")},
    {"SecondMarkAtStart", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=v\n", "S", "k", std::nullopt},
};

// Test names come from each case's name field, so every name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// before and after are exact file bytes. The test writes before, sets one value, saves, and
// expects the file to equal after byte for byte.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileWrite : public ProfileFileTest, public ::testing::WithParamInterface<WriteCase> {};

// After the byte comparison the file is read again, so whatever setValue wrote must read back as
// the same value. For example, "'502'" is written as "\"'502'\"", and reading strips the outer
// pair back to "'502'".
TEST_P(ProfileWrite, ChangesOnlyItsKey) {
    const WriteCase& c = GetParam();
    writeBytes(path(), c.before);
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    ASSERT_TRUE(file.setValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                              QString::fromUtf8(c.value)));
    // On failure, lastError() is printed with the assertion so the cause is visible.
    ASSERT_TRUE(file.save()) << file.lastError().toStdString();
    EXPECT_EQ(readBytes(path()), c.after);

    kv840::ProfileFile reread(path());
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
              QString::fromUtf8(c.value));
}

// A replaced key keeps the file's spelling but loses its blanks, so "  Key  =  old  " becomes
// "Key=new". A new key goes after the section's last non-blank line, ahead of any blank line
// before the next section. A new section goes at the end after one blank line, and a missing final
// newline is added first. CRLF files get CRLF lines, a BOM is kept, and non-UTF-8 bytes such as
// \xE9 on other lines are left untouched.
const WriteCase kWriteCases[] = {
    {"ReplaceInPlace", "[S]\na=1\nb=2\nc=3\n", "S", "b", "9", "[S]\na=1\nb=9\nc=3\n"},
    {"ReplaceKeepsFileSpelling", "[S]\n  Key  =  old  \n", "S", "KEY", "new", "[S]\nKey=new\n"},
    {"ReplaceInOtherCaseSection", "[settings]\nA=1\n", "SETTINGS", "a", "2", "[settings]\nA=2\n"},
    {"ReplaceFirstOfDuplicates", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
    {"AppendAtSectionEnd", "[S]\na=1\n\n[T]\nx=1\n", "S", "b", "2", "[S]\na=1\nb=2\n\n[T]\nx=1\n"},
    {"AppendToLastSection", "[T]\nx=1\n[S]\na=1\n", "S", "b", "2", "[T]\nx=1\n[S]\na=1\nb=2\n"},
    {"AppendToEmptySection", "[S]\n[T]\n", "S", "a", "1", "[S]\na=1\n[T]\n"},
    {"AppendAfterLineWithoutBreak", "[T]\nx=1", "T", "y", "2", "[T]\nx=1\ny=2\n"},
    {"CommentedKeyIsNotReplaced", "[S]\n;a=1\n", "S", "a", "2", "[S]\n;a=1\na=2\n"},
    {"NewSectionAtEnd", "[T]\nx=1\n", "S", "a", "1", "[T]\nx=1\n\n[S]\na=1\n"},
    {"NewSectionAfterLineWithoutBreak", "[T]\nx=1", "S", "a", "1", "[T]\nx=1\n\n[S]\na=1\n"},
    {"NewSectionAfterBlankLine", "[T]\nx=1\n\n", "S", "a", "1", "[T]\nx=1\n\n[S]\na=1\n"},
    {"EmptyFile", "", "S", "a", "1", "[S]\na=1\n"},
    {"CrLfFileStaysCrLf", "[S]\r\na=1\r\n", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[S]\na=1\n", "S", "a", "2", "\xEF\xBB\xBF[S]\na=2\n"},
    {"ForeignBytesUntouched", "[L]\nname=caf\xE9\n[S]\na=1\n", "S", "a", "Связь",
     "[L]\nname=caf\xE9\n[S]\na=Связь\n"},
    {"EmptyValue", "[S]\na=1\n", "S", "a", "", "[S]\na=\n"},
    {"AppendAfterUnclosedBracket", "[S]\na=1\n[broken\n[T]\nx=1\n", "S", "b", "2",
     "[S]\na=1\n[broken\nb=2\n[T]\nx=1\n"},
    // Values that reading would change go in one more pair of quotes.
    {"QuotedValueKeepsItsQuotes", "[S]\na=1\n", "S", "a", "'502'", "[S]\na=\"'502'\"\n"},
    {"BlanksAroundValueKept", "[S]\n", "S", "a", " x ", "[S]\na=\" x \"\n"},
    {"LoneQuoteNotWrapped", "[S]\n", "S", "a", "\"", "[S]\na=\"\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing file loads as empty with existed() false. The static writeString creates it with a
// single section, readString finds the key in "kv840CONFIG" regardless of case, and readString on
// an absent file returns the given default.
TEST_F(ProfileFileTest, MissingFileReadsEmptyAndIsCreatedOnSave) {
    kv840::ProfileFile file(path("new.ini"));
    ASSERT_TRUE(file.load());
    EXPECT_FALSE(file.existed());
    EXPECT_EQ(file.value(u"S", u"a", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(kv840::ProfileFile::writeString(path("new.ini"), u"KV840config", u"32", u"30"));
    EXPECT_EQ(readBytes(path("new.ini")), QByteArray("[KV840config]\n32=30\n"));
    EXPECT_EQ(kv840::ProfileFile::readString(path("new.ini"), u"kv840CONFIG", u"32"),
              QStringLiteral("30"));
    EXPECT_EQ(kv840::ProfileFile::readString(path("absent.ini"), u"S", u"k", QStringLiteral("d")),
              QStringLiteral("d"));
}

// setValue refuses any value holding a line break, any key holding '=', starting with ';' or made
// only of blanks, and any section holding ']' or empty. Each refusal sets lastError and leaves the
// loaded text as it was, so save() writes back exactly the original bytes.
TEST_F(ProfileFileTest, RejectsTextThatWouldBreakTheLayout) {
    const QByteArray before("[S]\na=1\n");
    writeBytes(path(), before);
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    EXPECT_FALSE(file.setValue(u"S", u"a", u"1\n[Evil]\nx=2"));
    EXPECT_FALSE(file.setValue(u"S", u"a", u"1\r"));
    EXPECT_FALSE(file.setValue(u"S", u"a=b", u"1"));
    EXPECT_FALSE(file.setValue(u"S", u";a", u"1"));
    EXPECT_FALSE(file.setValue(u"S", u"  ", u"1"));
    EXPECT_FALSE(file.setValue(u"S]x", u"a", u"1"));
    EXPECT_FALSE(file.setValue(u"", u"a", u"1"));
    EXPECT_FALSE(file.lastError().isEmpty());
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readBytes(path()), before);
}

TEST_F(ProfileFileTest, UnreadableFileIsNeverOverwritten) {
    // A directory in place of the file cannot be read whatever the user's rights.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("test.ini")));
    // A directory in place of the file fails to load yet counts as existing. setValue still
    // changes the copy in memory, but save() refuses, so the directory is not replaced. The static
    // writeString fails the same way and reports through its error pointer.
    kv840::ProfileFile file(path());
    EXPECT_FALSE(file.load());
    EXPECT_TRUE(file.existed());
    EXPECT_TRUE(file.setValue(u"S", u"a", u"1"));
    EXPECT_FALSE(file.save());
    EXPECT_FALSE(file.lastError().isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    QString error;
    EXPECT_FALSE(kv840::ProfileFile::writeString(path(), u"S", u"a", u"1", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A FIFO would block the reader for good and /dev/zero never ends: only regular
// files up to the limit are read, and the refusal says why.
TEST_F(ProfileFileTest, OnlyRegularFilesOfASaneSizeAreRead) {
    // Sets up three unusable files: a FIFO made with mkfifo, a symbolic link to /dev/zero, and a
    // file one byte over kMaxFileSize. The expected "character device" reason shows the link is
    // followed to its target.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.ini")));
    QFile large(path("large.ini"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(kv840::ProfileFile::kMaxFileSize + 1)); // sparse: costs no disk
    large.close();
    // Each file name is paired with a phrase that lastError() must contain after both the failed
    // load and the failed save.
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.ini", "FIFO"},
        {"zero.ini", "character device"},
        {"large.ini", "larger than 16 MiB"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        kv840::ProfileFile file(path(name));
        EXPECT_FALSE(file.load());
        EXPECT_TRUE(file.existed());
        EXPECT_TRUE(file.lastError().contains(QLatin1String(reason)))
            << file.lastError().toStdString();
        EXPECT_TRUE(file.setValue(u"S", u"a", u"1"));
        EXPECT_FALSE(file.save());
        EXPECT_TRUE(file.lastError().contains(QLatin1String(reason)))
            << file.lastError().toStdString();
    }
    // The refused save must leave the oversized file at its full size, neither truncated nor
    // rewritten.
    EXPECT_EQ(QFileInfo(path("large.ini")).size(), kv840::ProfileFile::kMaxFileSize + 1);

    // At the limit it is still read.
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // Shrinking to kMaxFileSize - 8 and writing the 8 bytes "\n[S]\na=7" at that offset gives
    // exactly kMaxFileSize bytes. The zero bytes form a first line with no '=', and the leading
    // newline starts a fresh line for "[S]".
    ASSERT_TRUE(large.resize(kv840::ProfileFile::kMaxFileSize - 8));
    ASSERT_TRUE(large.seek(kv840::ProfileFile::kMaxFileSize - 8));
    ASSERT_EQ(large.write("\n[S]\na=7"), 8);
    large.close();
    kv840::ProfileFile file(path("large.ini"));
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    EXPECT_EQ(file.value(u"S", u"a"), QStringLiteral("7"));
}

// Many keys, some of them repeated, and many sections of one name: the index
// answers as the first line of the file would.
TEST_F(ProfileFileTest, LargeFileKeepsTheFirstKeyAndTheFirstSection) {
    // Section S gets 20000 keys, k0 to k19999, then "K5=dup", a duplicate of k5 in another case. A
    // second section "[s]" follows, holding k5 and new, and the file ends with an empty [T].
    QByteArray text = "[S]\n";
    for (int i = 0; i < 20000; ++i) {
        text += "k" + QByteArray::number(i) + '=' + QByteArray::number(i) + '\n';
    }
    text += "K5=dup\n[s]\nk5=other\nnew=x\n[T]\n";
    writeBytes(path(), text);
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.value(u"S", u"k5"), QStringLiteral("5"));
    EXPECT_EQ(file.value(u"s", u"K19999"), QStringLiteral("19999"));
    EXPECT_FALSE(file.contains(u"S", u"new")); // in the second section of the name
    int entries = 0;
    // forEachEntry visits only the first section named S, which has 20000 + 1 = 20001 lines. The
    // two key lines under "[s]" are not counted.
    file.forEachEntry(u"S", [&](QStringView, QStringView) { ++entries; });
    EXPECT_EQ(entries, 20001);
    // k7 is replaced in place. "added" goes after the first S section's last line, "K5=dup", and
    // before "[s]". "t" is appended under [T], which ends the file with a newline.
    ASSERT_TRUE(file.setValue(u"S", u"k7", u"seven"));
    ASSERT_TRUE(file.setValue(u"S", u"added", u"1"));
    ASSERT_TRUE(file.setValue(u"T", u"t", u"2"));
    ASSERT_TRUE(file.save());
    QByteArray expected = text;
    expected.replace("\nk7=7\n", "\nk7=seven\n");
    expected.replace("K5=dup\n", "K5=dup\nadded=1\n");
    expected += "t=2\n";
    EXPECT_EQ(readBytes(path()), expected);
}

// Saving a value of 200 characters while the helper's file size limit of 64 is in force makes
// save() fail. The old bytes must stay as they were, and the directory must hold no file but
// test.ini.
TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFileWhole) {
    const QByteArray before("[S]\na=1\n");
    writeBytes(path(), before);
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    ASSERT_TRUE(file.setValue(u"S", u"b", QString(200, u'x')));
    {
        kv840::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(file.save());
    }
    EXPECT_EQ(readBytes(path()), before);
    EXPECT_EQ(kv840::test::entries(m_dir.path()), QStringList{QStringLiteral("test.ini")});
}

// intValue returns nullopt for a missing key and for an empty value. Blanks are trimmed, so " -12
// " gives -12. A non-numeric "abc" gives 0 as parseInt reads it, not nullopt.
TEST_F(ProfileFileTest, IntValueTreatsEmptyAsAbsent) {
    writeBytes(path(), "[S]\nn= -12 \ne=\nt=abc\n");
    kv840::ProfileFile file(path());
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.intValue(u"s", u"N"), -12);
    EXPECT_EQ(file.intValue(u"S", u"e"), std::nullopt);
    EXPECT_EQ(file.intValue(u"S", u"missing"), std::nullopt);
    EXPECT_EQ(file.intValue(u"S", u"t"), 0);
}

struct IntCase {
    const char* text;
    int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseInt : public ::testing::TestWithParam<IntCase> {};

// parseInt skips leading blanks, takes an optional sign and then decimal digits, and stops at the
// first other character. Its result is clamped to the int32_t range, and only the first 19
// characters of the text are looked at.
TEST_P(ParseInt, ReadsLikeAtol) {
    EXPECT_EQ(kv840::ProfileFile::parseInt(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << GetParam().text;
}

// kMax and kMin are the int32_t bounds that out-of-range inputs clamp to.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Some cases traced: "3.9" stops at '.' and gives 3, and "0x1F" stops at 'x' and gives 0. "- 5"
// gives 0 because no digit follows the sign directly. "2147483648" clamps to kMax.
// "00000000000000000012" is cut to 18 zeros and '1', giving 1. Nineteen blanks before '5' leave
// only blanks, giving 0. "-000000000000000009" is exactly 19 characters and gives -9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseInt,
    ::testing::Values(IntCase{"42", 42}, IntCase{"-17", -17}, IntCase{"+5", 5}, IntCase{"  12", 12},
                      IntCase{"\t7", 7}, IntCase{"12abc", 12}, IntCase{"3.9", 3},
                      IntCase{"0x1F", 0}, IntCase{"abc", 0}, IntCase{"", 0}, IntCase{"-", 0},
                      IntCase{"- 5", 0}, IntCase{"true", 0}, IntCase{"2147483647", kMax},
                      IntCase{"2147483648", kMax}, IntCase{"-2147483648", kMin},
                      IntCase{"-2147483649", kMin}, IntCase{"9999999999999999999", kMax},
                      // Only the first 19 characters count.
                      IntCase{"0000000000000000012", 12}, IntCase{"00000000000000000012", 1},
                      IntCase{"                  5", 5}, IntCase{"                   5", 0},
                      IntCase{"-000000000000000009", -9}, IntCase{"-0000000000000000009", 0}),
    [](const auto& info) { return "Text" + std::to_string(info.index); });

} // namespace
