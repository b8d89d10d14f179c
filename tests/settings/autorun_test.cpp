// The autostart entry that starts the program at log-on.
#include "autorun.h"
#include "test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using kv840::AutorunResult;
using kv840::AutostartEntry;
using kv840::test::readBytes;

struct QuoteCase {
    const char* path;
    const char* exec; ///< as it stands in the file after "Exec="
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.path;
}

class ExecQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuoting, StartsExactlyThatProgram) {
    EXPECT_EQ(AutostartEntry::quoteExecArgument(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().exec));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecQuoting,
    ::testing::Values(QuoteCase{"/usr/bin/KV-840", R"("/usr/bin/KV-840")"},
                      QuoteCase{"/opt/my app/KV-840", R"("/opt/my app/KV-840")"},
                      QuoteCase{"/opt/$HOME/kv", R"("/opt/\\$HOME/kv")"},
                      QuoteCase{"/opt/`id`/kv", R"("/opt/\\`id\\`/kv")"},
                      QuoteCase{"/opt/a\"b/kv", R"("/opt/a\\"b/kv")"},
                      // Argument escapes take a backslash, which the string escapes double.
                      QuoteCase{"/opt/a\\b/kv", R"("/opt/a\\\\b/kv")"},
                      QuoteCase{"/opt/100%/kv", R"("/opt/100%%/kv")"},
                      QuoteCase{"/opt/a;b|c&d/kv", R"("/opt/a;b|c&d/kv")"},
                      QuoteCase{"/opt/line\nbreak/kv", R"("/opt/line\nbreak/kv")"},
                      QuoteCase{"/opt/Панель/KV-840", R"("/opt/Панель/KV-840")"}),
    [](const auto& info) { return "Path" + std::to_string(info.index); });

TEST(AutostartEntryTest, ContentsAreADesktopEntry) {
    EXPECT_EQ(AutostartEntry::contents(QStringLiteral("KV-840"), QStringLiteral("/opt/kv/KV-840")),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=KV-840\n"
                             "Exec=\"/opt/kv/KV-840\"\n"
                             "Terminal=false\n"));
}

// Walks one entry through its whole life in a temporary directory, starting from an autostart
// directory that does not exist yet. The directory is never made beforehand, so the first steps
// show that apply() creates it only when it has something to write.
TEST(AutostartEntryTest, CreatesReplacesAndRemoves) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "config/autostart" is two levels below the temporary directory, and neither level exists.
    // apply(true) therefore has to create the whole chain, not just the last directory.
    const QString autostart = dir.filePath(QStringLiteral("config/autostart"));
    const AutostartEntry entry(autostart, QStringLiteral("KV-840"), QStringLiteral("/a/KV-840"));
    EXPECT_EQ(entry.filePath(), autostart + QStringLiteral("/KV-840.desktop"));

    // Turning autorun off when there is no entry is reported as Ok, not as an error. The next
    // check shows that this path leaves no directory behind.
    EXPECT_EQ(entry.apply(false), AutorunResult::Ok); // nothing there yet
    EXPECT_FALSE(QFileInfo::exists(autostart));

    EXPECT_EQ(entry.apply(true), AutorunResult::Ok); // directory made on the way
    EXPECT_EQ(
        readBytes(entry.filePath()),
        AutostartEntry::contents(QStringLiteral("KV-840"), QStringLiteral("/a/KV-840")).toUtf8());
    EXPECT_EQ(entry.apply(true), AutorunResult::Ok); // already right

    // A moved program rewrites the entry.
    const AutostartEntry moved(autostart, QStringLiteral("KV-840"), QStringLiteral("/b/KV-840"));
    // A second object with the same directory and name but another program path rewrites the
    // existing file in place. The directory listing that follows shows that no second or temporary
    // file is left beside it.
    EXPECT_EQ(moved.apply(true), AutorunResult::Ok);
    EXPECT_TRUE(readBytes(entry.filePath()).contains("Exec=\"/b/KV-840\"\n"));
    EXPECT_EQ(kv840::test::entries(autostart), QStringList{QStringLiteral("KV-840.desktop")});

    // The first object can remove the file written through the second, because filePath() comes
    // only from the directory and the name, both of which the two objects share.
    EXPECT_EQ(entry.apply(false), AutorunResult::Ok);
    EXPECT_FALSE(QFileInfo::exists(entry.filePath()));
}

// Maps two kinds of blocked path to the results the caller gets back.
TEST(AutostartEntryTest, ReportsWhatCannotBeDone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file named "file" makes "file/autostart" impossible to create as a directory, so
    // apply(true) reports NoAccess.
    kv840::test::writeBytes(dir.filePath(QStringLiteral("file")), "x");
    const AutostartEntry blocked(dir.filePath(QStringLiteral("file/autostart")),
                                 QStringLiteral("KV-840"), QStringLiteral("/a/KV-840"));
    EXPECT_EQ(blocked.apply(true), AutorunResult::NoAccess);

    const QString autostart = dir.filePath(QStringLiteral("autostart"));
    // A directory that holds the entry's own file name gives different results per direction:
    // writing over it reports CannotSave, and removing it reports NoAccess.
    ASSERT_TRUE(QDir().mkpath(autostart + QStringLiteral("/KV-840.desktop")));
    const AutostartEntry occupied(autostart, QStringLiteral("KV-840"), QStringLiteral("/a/KV-840"));
    EXPECT_EQ(occupied.apply(true), AutorunResult::CannotSave);
    EXPECT_EQ(occupied.apply(false), AutorunResult::NoAccess);
}

} // namespace
