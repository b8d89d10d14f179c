// What the viewer shows as text: sizes, record times, backup names and the
// go-to field.
#include "viewer_data.h"
#include "viewer_test_support.h"

namespace kv840::test {
namespace {

// Each size is shown in the largest unit that keeps the number below 1024, with one decimal from
// Kb up. For example, 1536 / 1024 gives 1.5 Kb, and three and a half gigabytes give 3.5 Gb. At
// 1024 Gb and above the text is the fixed "> 1024 Gb".
TEST(ViewerTextTest, FileSizesTakeTheFirstUnitBelow1024) {
    const EnglishTexts english;
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 Kb"},
        {1536, "1.5 Kb"},
        {1024 * 1024 - 1, "1024.0 Kb"}, // rounds up in print, still below the next unit
        {5ull * 1024 * 1024, "5.0 Mb"},
        {3ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024, "3.5 Gb"},
        {1024ull * 1024 * 1024 * 1024, "> 1024 Gb"},
    };
    for (const auto& c : cases) {
        // Streaming the byte count names the case that failed.
        EXPECT_EQ(formatFileSize(c.bytes, english.texts).toStdString(), c.text) << c.bytes;
    }
}

// Times print as zero-padded day.month.year / hh:mm:ss, so an OLE value of 0.0 is midnight of 30
// December 1899. A null time prints nothing. An Invalid status and a valid status whose value has
// no calendar day both print the same marker.
TEST(ViewerTextTest, RecordTimesAreTwoDigitPartsEmptyForNullAndMarkedWhenInvalid) {
    const struct {
        DBDateTime time;
        const char* text;
    } cases[] = {
        {{ole(2010, 5, 4, 9, 5, 3), DBDateTime::Status::Valid}, "04.05.2010 / 09:05:03"},
        {{0.0, DBDateTime::Status::Valid}, "30.12.1899 / 00:00:00"},
        {{0.0, DBDateTime::Status::Null}, ""},
        {{0.0, DBDateTime::Status::Invalid}, "Invalid DateTime"},
        {{1e12, DBDateTime::Status::Valid}, "Invalid DateTime"}, // no calendar day
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatRecordTime(c.time).toStdString(), c.text) << c.time.value;
    }
}

// Each day is written as day, month and year run together without padding, with the hours dropped:
// 4.5.2010 becomes 452010 and 21.6.2010 becomes 2162010. A null or invalid time gives -1 for each
// of its three parts, and the extension is appended as passed.
TEST(ViewerTextTest, BackupNameHoldsTheDaysOfTheFirstAndLastRow) {
    const DBDateTime first{ole(2010, 5, 4, 8, 0, 0), DBDateTime::Status::Valid};
    const DBDateTime last{ole(2010, 6, 21, 23, 0, 0), DBDateTime::Status::Valid};
    const DBDateTime null{};
    const DBDateTime invalid{0.0, DBDateTime::Status::Invalid};
    EXPECT_EQ(backupFileName(first, last, QStringLiteral(".mdb")),
              QStringLiteral("KV840(452010-2162010).mdb"));
    EXPECT_EQ(backupFileName(null, invalid, QStringLiteral(".db")),
              QStringLiteral("KV840(-1-1-1--1-1-1).db"));
}

TEST(ViewerTextTest, GotoFieldStartsWithTheTimeAndAcceptsOnlySixNumbersInRange) {
    // The field shows day and month without padding but each part of the time with two digits.
    EXPECT_EQ(formatGotoTime(QDateTime(QDate(2010, 5, 4), QTime(9, 5, 3))),
              QStringLiteral("4.5.2010 09:05:03"));

    const struct {
        const char* text;
        QDateTime expected; // invalid: rejected
    } cases[] = {
        {"4.5.2010 22:15:43", QDateTime(QDate(2010, 5, 4), QTime(22, 15, 43))},
        {"21.04.2010 22:15:23", QDateTime(QDate(2010, 4, 21), QTime(22, 15, 23))},
        {"1.1.1970 0:0:0", QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0))},
        {"31.12.3000 23:59:59", QDateTime(QDate(3000, 12, 31), QTime(23, 59, 59))},
        {"4.5.2010 22:15", {}},
        {"4.13.2010 10:00:00", {}},
        {"0.5.2010 10:00:00", {}},
        {"32.5.2010 10:00:00", {}},
        {"4.5.1969 10:00:00", {}},
        {"4.5.3001 10:00:00", {}},
        {"4.5.2010 24:00:00", {}},
        {"4.5.2010 10:60:00", {}},
        {"4.5.2010 10:00:60", {}},
        {"31.4.2010 10:00:00", {}}, // no such day
        {"today", {}},
        {"", {}},
    };
    // An invalid expected value marks text that must be rejected, such as a missing seconds field,
    // a month of 13, a year outside 1970 to 3000 or an hour of 24.
    for (const auto& c : cases) {
        const std::optional<QDateTime> parsed = parseGotoTime(QString::fromLatin1(c.text));
        if (c.expected.isValid()) {
            // ASSERT rather than EXPECT, so an empty result is never dereferenced on the next
            // line.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

} // namespace
} // namespace kv840::test
