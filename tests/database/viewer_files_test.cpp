// The viewer's file list, its refusal to touch the logger's file, and the
// online backup taken while a logger appends.
#include "viewer_data.h"
#include "viewer_test_support.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace kv840::test {
namespace {

// Creates or truncates the file and fills it with the given number of 'x' bytes. A failed open
// ends the helper early through ASSERT_TRUE. The known content lets a later check tell whether the
// file was left alone.
void writeFile(const QString& path, int bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Keeps the rows' names in listing order so a whole listing can be compared in one expectation.
std::vector<std::string> names(const std::vector<DatabaseFileRow>& rows) {
    std::vector<std::string> result;
    for (const DatabaseFileRow& row : rows) {
        result.push_back(row.name.toStdString());
    }
    return result;
}

TEST(ViewerFilesTest, FilesOfTheExtensionAreListedInReverseNameOrder) {
    QTemporaryDir dir;
    const EnglishTexts english;
    // 1536 bytes is one and a half times 1024 and must show as 1.5 Kb, while 1023 is one byte
    // short of 1024 and must stay in bytes. d.txt has another extension, e.MDB differs only in
    // case and is still listed, and the f.mdb directory is left out.
    writeFile(dir.filePath(QStringLiteral("b.mdb")), 1536);
    writeFile(dir.filePath(QStringLiteral("a.mdb")), 10);
    writeFile(dir.filePath(QStringLiteral("c.mdb")), 1023);
    writeFile(dir.filePath(QStringLiteral("d.txt")), 1);
    writeFile(dir.filePath(QStringLiteral("e.MDB")), 1);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("f.mdb"))); // a directory is no file

    std::vector<DatabaseFileRow> rows;
    // The named file need not exist: only its directory and its extension choose what is listed.
    ASSERT_TRUE(
        ListDatabaseFiles(dir.filePath(QStringLiteral("whatever.mdb")), rows, english.texts));
    EXPECT_EQ(names(rows), (std::vector<std::string>{"e.MDB", "c.mdb", "b.mdb", "a.mdb"}));
    // In reverse name order rows[1] is c.mdb and rows[2] is b.mdb.
    EXPECT_EQ(rows[1].size, QStringLiteral("1023 bytes"));
    EXPECT_EQ(rows[2].size, QStringLiteral("1.5 Kb"));
    // The files were written moments earlier, so their creation day is today's date in dd.MM.yyyy
    // form.
    EXPECT_EQ(rows[1].created, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(databaseListDirectory(dir.filePath(QStringLiteral("whatever.mdb"))),
              dir.path() + QLatin1Char('/'));
}

TEST(ViewerFilesTest, DirectoryWithoutMatchingFilesGivesFalse) {
    QTemporaryDir dir;
    const EnglishTexts english;
    writeFile(dir.filePath(QStringLiteral("notes.txt")), 1);
    // A stale row is put in first to show that a false result still empties the vector.
    std::vector<DatabaseFileRow> rows{{QStringLiteral("old"), {}, {}}};
    EXPECT_FALSE(
        ListDatabaseFiles(dir.filePath(QStringLiteral("KV840_db.mdb")), rows, english.texts));
    EXPECT_TRUE(rows.empty());
    // A directory that does not exist also gives false.
    EXPECT_FALSE(ListDatabaseFiles(dir.filePath(QStringLiteral("missing/KV840_db.mdb")), rows,
                                   english.texts));
}

TEST(ViewerFilesTest, LoggerFileIsRecognisedUnderEveryNameItHas) {
    QTemporaryDir dir;
    const QString logger = dir.filePath(QStringLiteral("KV840_db.mdb"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    writeFile(logger, 1);
    writeFile(other, 1);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString symlink = dir.filePath(QStringLiteral("link.mdb"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.mdb"));
    ASSERT_TRUE(QFile::link(logger, symlink));
    ASSERT_EQ(
        ::link(QFile::encodeName(logger).constData(), QFile::encodeName(hardlink).constData()), 0);

    EXPECT_TRUE(isLoggerFile(logger, logger));
    // This path reaches the logger's file only once "sub/.." is resolved.
    EXPECT_TRUE(isLoggerFile(dir.filePath(QStringLiteral("sub/../KV840_db.mdb")), logger));
    EXPECT_TRUE(isLoggerFile(symlink, logger));
    // A hard link shares no path with the logger's file, so recognising it needs more than
    // comparing cleaned-up paths.
    EXPECT_TRUE(isLoggerFile(hardlink, logger));
    EXPECT_FALSE(isLoggerFile(other, logger));
    // With an empty logger path no file counts as the logger's.
    EXPECT_FALSE(isLoggerFile(logger, QString())); // the logger is not logging
}

TEST(ViewerBackupTest, CopyTakenWhileALoggerAppendsIsWholeAndHoldsEveryCommittedRow) {
    ViewerFile viewer;
    // 200 rows one second apart, since i / 86400 is i seconds as a fraction of a day.
    for (int i = 0; i < 200; ++i) {
        viewer.add(40000.0 + i / 86400.0, 20.0 + i % 7, 0);
    }
    // The logger: its own connection to the same file, appending until told to stop.
    std::atomic<bool> stop{false};
    // Starts at the 200 rows the viewer wrote and is raised only after AddRow returns, so it never
    // counts a row that is not yet in the file.
    std::atomic<int64_t> committed{200};
    std::thread logger([&] {
        EnglishTexts english;
        RecordingMessages messages;
        CMeasurementDB db(english.texts, messages);
        if (!db.SetPath(viewer.path()) || db.Open(false) != db::kOk ||
            db.OpenTable(false) != db::kOk) {
            ADD_FAILURE() << "the logger cannot open the file";
            return;
        }
        const QStringList names{QStringLiteral("Time"), QStringLiteral("temp1")};
        for (int64_t i = 200; !stop.load(); ++i) {
            ASSERT_EQ(db.AddRow(names, {40000.0 + static_cast<double>(i) / 86400.0, 25.0}),
                      db::kOk);
            committed.store(i + 1);
        }
    });
    // Waits until the logger has appended at least 200 rows of its own, so that the backup runs
    // while appends are going on.
    while (committed.load() < 400) {
        std::this_thread::yield();
    }

    const QString target = viewer.dir() + QStringLiteral("/KV840(copy).mdb");
    // The stale 100 bytes must be gone from the target after a successful backup.
    writeFile(target, 100); // an earlier file of that name is replaced
    // Every row counted here was committed before the backup began, so the copy must hold at least
    // this many.
    const int64_t before = committed.load();
    QString error;
    const bool ok = backupDatabase(viewer.db(), target, error);
    // The logger is stopped only after the backup returns, so it keeps appending through the whole
    // copy.
    stop.store(true);
    logger.join();
    ASSERT_TRUE(ok) << error.toStdString();

    RawDb copy(target);
    EXPECT_EQ(copy.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(copy.value("PRAGMA journal_mode"), "delete");
    EXPECT_GE(std::stoll(copy.value("SELECT count(*) FROM KV840_table")), before);
    // Rows are whole and in sequence: no later row without every earlier one.
    EXPECT_EQ(copy.value("SELECT count(*) FROM KV840_table"),
              copy.value("SELECT max(rowid) FROM KV840_table"));
    // No leftover file matching "*.part-*" may remain beside the copy.
    EXPECT_TRUE(QDir(viewer.dir()).entryList({QStringLiteral("*.part-*")}, QDir::Files).isEmpty());
}

TEST(ViewerBackupTest, FailedBackupLeavesAnEarlierCopyAlone) {
    ViewerFile viewer;
    viewer.add(40000.0, 1.0, 0);
    QString error;
    EXPECT_FALSE(
        backupDatabase(viewer.db(), viewer.dir() + QStringLiteral("/no/such/dir/x.mdb"), error));
    EXPECT_FALSE(error.isEmpty());

    // Onto itself (a copy of a copy opened and backed up again under its own name).
    EXPECT_FALSE(backupDatabase(viewer.db(), viewer.path(), error));
    // The refused self-backup leaves the source with its single row.
    EXPECT_EQ(RawDb(viewer.path()).value("SELECT count(*) FROM KV840_table"), "1");

    const QString target = viewer.dir() + QStringLiteral("/copy.mdb");
    writeFile(target, 10);
    viewer.db().Close();
    // Once the source connection is closed the backup fails, and the 10 'x' bytes of the earlier
    // copy stay as they were.
    EXPECT_FALSE(backupDatabase(viewer.db(), target, error));
    EXPECT_EQ(fileBytes(target), QByteArray(10, 'x'));
}

} // namespace
} // namespace kv840::test
