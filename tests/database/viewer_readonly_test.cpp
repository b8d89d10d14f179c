// The viewer only looks: whatever file it opens, loads, refreshes and closes
// is left byte for byte as it was, with nothing made beside it, also on
// read-only storage; a file that is not a measurement log says so. A log that
// the logger is writing opens all the same and shows its new rows.
#include "db_logger.h"
#include "db_test_support.h"
#include "viewer_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kv840 {
namespace {

using namespace std::chrono_literals;
using Snapshot = std::map<QString, QByteArray>;

// Every file of `dir` with its bytes.
Snapshot snapshot(const QString& dir) {
    Snapshot files;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        files[info.fileName()] = test::fileBytes(info.absoluteFilePath());
    }
    return files;
}

const QDate kDay(2024, 12, 16);

// A measurement log of three rows on kDay, closed; in WAL mode as the logger
// leaves it, or turned back to a rollback journal.
void writeLog(const QString& path, bool rollbackJournal) {
    test::EnglishTexts english;
    test::RecordingMessages messages;
    {
        CMeasurementDB db(english.texts, messages);
        ASSERT_TRUE(db.SetPath(path));
        ASSERT_EQ(db.Open(true), db::kOk);
        ASSERT_EQ(db.OpenTable(true), db::kOk);
        for (int second = 0; second < 3; ++second) {
            ASSERT_EQ(
                db.AddRow({"Time", "Event", "temp1"},
                          {toOleDate(LocalDateTime{2024, 12, 16, 10, 0, second}),
                           QString(second == 0 ? "EVENT_START" : ""), DBValue(20.0 + second)}),
                db::kOk);
        }
    }
    if (rollbackJournal) {
        test::RawDb(path).exec("PRAGMA journal_mode=DELETE");
    }
    ASSERT_FALSE(QFileInfo::exists(path + "-wal"));
    const QByteArray header = test::fileBytes(path).mid(18, 2);
    ASSERT_EQ(header, rollbackJournal ? QByteArray("\x01\x01") : QByteArray("\x02\x02"));
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Makes `dir` read-only storage for this process: a read-only bind mount in a
// mount namespace of its own (root passes any permission check), or the
// permission bits for anyone else. False when neither is possible here.
bool makeReadOnly(const QString& dir) {
    const QByteArray name = QFile::encodeName(dir);
    if (::geteuid() != 0) {
        return ::chmod(name.constData(), 0555) == 0;
    }
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

void makeWritable(const QString& dir) {
    const QByteArray name = QFile::encodeName(dir);
    if (::geteuid() != 0) {
        ::chmod(name.constData(), 0755);
    } else {
        ::umount2(name.constData(), MNT_DETACH);
    }
}

// The worker's answers, taken synchronously on the test's thread.
struct Answers {
    explicit Answers(ViewerWorker& worker) {
        QObject::connect(&worker, &ViewerWorker::opened, &context,
                         [this](int, bool ok, const ViewerFileInfo& i, const QString&) {
                             opened = ok;
                             info = i;
                         });
        QObject::connect(&worker, &ViewerWorker::infoRead, &context,
                         [this](int, const ViewerFileInfo& i) { info = i; });
        QObject::connect(&worker, &ViewerWorker::seriesLoaded, &context,
                         [this](int, int series, const std::vector<ViewerPoint>& p) {
                             if (series == 0) {
                                 points = p.size();
                             }
                         });
        QObject::connect(&worker, &ViewerWorker::loadFailed, &context,
                         [this](int, const ViewerLoadError&) { ++failures; });
    }
    QObject context;
    bool opened = false;
    ViewerFileInfo info;
    size_t points = 0;
    int failures = 0;
};

struct FileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    bool readOnlyStorage;
    // Empty for a log (three rows), otherwise what the "not a measurement log" message says.
    const char* refusal;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerReadOnlyTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ViewerReadOnlyTest, OpeningLoadingRefreshingAndClosingChangeNothing) {
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("KV840_db.mdb");
    c.make(path);
    if (HasFatalFailure()) {
        return;
    }
    if (c.readOnlyStorage && !makeReadOnly(dir.path())) {
        GTEST_SKIP() << "read-only storage needs a mount namespace of its own (root)";
    }
    struct Restore {
        QString dir;
        bool active;
        ~Restore() {
            if (active) {
                makeWritable(dir);
            }
        }
    } restore{dir.path(), c.readOnlyStorage};
    const Snapshot before = snapshot(dir.path());

    test::EnglishTexts english;
    test::RecordingMessages messages;
    {
        ViewerWorker worker(english.texts, messages);
        Answers answers(worker);
        worker.openFile(1, path);
        const bool log = c.refusal[0] == '\0';
        EXPECT_EQ(answers.opened, log);
        if (log) {
            EXPECT_EQ(answers.info.count, 3);
            worker.loadAll(2, {1, 0, 0, 0, 0}, kDay, kDay);
            EXPECT_EQ(answers.points, 3u);
            worker.refreshInfo(3);
            EXPECT_EQ(answers.info.count, 3);
            worker.loadAll(4, {1, 0, 0, 0, 0}, kDay, kDay);
            EXPECT_EQ(answers.points, 3u);
            EXPECT_EQ(answers.failures, 0);
            EXPECT_TRUE(messages.take().empty());
        } else {
            const auto shown = messages.take();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].textRow, row::kDbNotALog);
            EXPECT_TRUE(shown[0].text.contains(path));
            EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(c.refusal)))
                << shown[0].text.toStdString();
        }
        worker.closeFile(5);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

const auto kLogRollback = [](const QString& path) { writeLog(path, true); };
const auto kLogWal = [](const QString& path) { writeLog(path, false); };

INSTANTIATE_TEST_SUITE_P(
    Files, ViewerReadOnlyTest,
    ::testing::Values(
        FileCase{"RollbackJournalLog", kLogRollback, false, ""},
        FileCase{"WalLog", kLogWal, false, ""},
        FileCase{"ZeroBytes", [](const QString& path) { writeBytes(path, {}); }, false,
                 "The file is empty (0 bytes)."},
        FileCase{"Text", [](const QString& path) { writeBytes(path, "Time;temp1\n10:00;20\n"); },
                 false, "file is not a database"},
        FileCase{"NoTable",
                 [](const QString& path) { test::RawDb(path).exec("CREATE TABLE other (a)"); },
                 false, "The file has no table KV840_table."},
        FileCase{"MissingColumns",
                 [](const QString& path) {
                     test::RawDb(path).exec(
                         "CREATE TABLE KV840_table (Time REAL, Event TEXT, temp1 REAL)");
                 },
                 false, "The table KV840_table has no column temp2."},
        FileCase{"RollbackJournalLogOnReadOnlyStorage", kLogRollback, true, ""},
        FileCase{"WalLogOnReadOnlyStorage", kLogWal, true, ""},
        FileCase{"ZeroBytesOnReadOnlyStorage", [](const QString& path) { writeBytes(path, {}); },
                 true, "The file is empty (0 bytes)."}),
    [](const auto& info) { return std::string(info.param.name); });

class NoticeSink final : public DBLoggerObserver {
public:
    void loggerStateChanged(const LoggerNotice&) override {}
    void loggerMessage(const DBMessage& message, std::shared_ptr<MessageAck>) override {
        ADD_FAILURE() << message.text.toStdString();
    }
    void loggerRowStored(int result, int64_t) override {
        EXPECT_EQ(result, db::kOk);
        ++rows;
    }
    std::atomic<int> rows{0};
};

// The logger is started on a log the viewer holds open already (the viewer
// opened before the panel connected), so the viewer goes from reading the file
// as it lies to sharing the logger's index.
TEST(ViewerBesideTheLogger, SeesNewRowsOnRefreshAndLeavesNothingBehind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("KV840_db.mdb");
    writeLog(path, false);

    test::EnglishTexts english;
    test::RecordingMessages messages;
    auto worker = std::make_unique<ViewerWorker>(english.texts, messages);
    Answers answers(*worker);
    worker->openFile(1, path);
    ASSERT_TRUE(answers.opened);
    EXPECT_EQ(answers.info.count, 3);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);

    CAppSettings settings;
    settings.setDefaults();
    settings.db_bEnable = 1;
    settings.db_dwTime = 1;
    settings.db_new_path = path;
    LiveState live;
    live.pollStatus.tableRead.store(1);
    live.pollTable.entry(poll::temperature(1)).value.store(30);
    NoticeSink sink;
    test::SteppedClock clock; // rows of 16.12.2024 from 09:40:05, a second apart
    DBLoggerThread logger(settings, live, english.texts, sink, clock);
    WorkerSlot slot;
    ASSERT_TRUE(startWorker(slot, logger.body()));
    const auto waitRows = [&sink](int count) {
        for (int i = 0; i < 2000 && sink.rows.load() < count; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        return sink.rows.load() >= count;
    };
    ASSERT_TRUE(waitRows(5));
    worker->refreshInfo(2);
    const int32_t seen = answers.info.count;
    EXPECT_GE(seen, 3 + 5);
    ASSERT_TRUE(waitRows(sink.rows.load() + 5));
    worker->refreshInfo(3);
    EXPECT_GT(answers.info.count, seen);
    worker->loadAll(4, {1, 0, 0, 0, 0}, kDay, kDay);
    // The rows of both runs, with the drop between them.
    EXPECT_GE(answers.points, static_cast<size_t>(seen) + 2);
    EXPECT_EQ(answers.failures, 0);
    EXPECT_TRUE(messages.take().empty());
    worker->closeFile(5);
    worker.reset();

    slot.requestStop();
    stopWorker(slot);
    // The logger's side files went with its connection; the file is whole.
    const Snapshot after = snapshot(dir.path());
    EXPECT_EQ(after.size(), 1u);
    EXPECT_EQ(after.count("KV840_db.mdb"), 1u);
    test::RawDb raw(path);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.value("SELECT count(*) FROM KV840_table"), std::to_string(3 + sink.rows.load()));
}

// Clearing is the one change the viewer makes: it empties the table and keeps the file's
// journal mode.
TEST(ViewerClear, KeepsARollbackJournalFileInItsMode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("KV840_db.mdb");
    writeLog(path, true);
    test::EnglishTexts english;
    test::RecordingMessages messages;
    {
        ViewerWorker worker(english.texts, messages);
        Answers answers(worker);
        worker.openFile(1, path);
        ASSERT_TRUE(answers.opened);
        worker.clearTable(2);
    }
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(test::fileBytes(path).mid(18, 2), QByteArray("\x01\x01"));
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
    EXPECT_EQ(test::RawDb(path).value("SELECT count(*) FROM KV840_table"), "0");
}

} // namespace
} // namespace kv840
