// The viewer's worker on a thread of its own, driven by queued calls as the
// window drives it: every answer carries the id of its request.
#include "viewer_test_support.h"
#include "viewer_worker.h"

#include <QMetaObject>
#include <QThread>

namespace kv840::test {
namespace {

// Each test gets a fresh worker living on its own thread. The worker is built from the file's
// texts and the recorder, so `file` and `messages` must outlive it, and that is why they are
// declared before `thread` and `worker`.
class ViewerWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        worker = new ViewerWorker(file.texts(), messages);
        // The worker moves before the thread starts and before any queued call, so every invoked
        // slot runs on the worker thread rather than the test thread.
        worker->moveToThread(&thread);
        // The worker has no parent and is deleted nowhere else: it goes with `deleteLater` once
        // the thread's event loop has finished.
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
    }
    // `quit` ends the worker's event loop and `wait` blocks until the thread is gone, so the
    // worker is deleted before `messages` and `file` are destroyed.
    void TearDown() override {
        thread.quit();
        thread.wait();
    }
    ViewerFile file;
    RecordingMessages messages;
    QThread thread;
    ViewerWorker* worker = nullptr;
};

// Two rows fall on 4 May and one on 5 May. Five requests with ids 11 to 15 are queued before any
// of them runs; the single worker thread answers them in the order they were sent.
TEST_F(ViewerWorkerTest, AnswersComeBackQueuedWithTheIdsOfTheirRequests) {
    file.add(ole(2010, 5, 4, 8, 0, 0), 20.0, 0, true);
    file.add(ole(2010, 5, 4, 8, 0, 1), 21.0, 4);
    file.add(ole(2010, 5, 5, 8, 0, 0), 22.0, 0);

    // `size` holds the number of points for a series, or the number of steps for an event list.
    struct Answer {
        std::string kind;
        int id;
        std::size_t size;
    };
    std::vector<Answer> answers;
    ViewerFileInfo info;
    QString fullPath;
    bool openedOk = false;
    QObject context;
    QObject::connect(worker, &ViewerWorker::opened, &context,
                     [&](int id, bool ok, const ViewerFileInfo& i, const QString& path) {
                         EXPECT_EQ(QThread::currentThread(), context.thread());
                         answers.push_back({"opened", id, 0});
                         openedOk = ok;
                         info = i;
                         fullPath = path;
                     });
    QObject::connect(worker, &ViewerWorker::seriesLoaded, &context,
                     [&](int id, int series, const std::vector<ViewerPoint>& points) {
                         // For request 15 the series index equals the answer's position minus 4:
                         // answers 4, 5 and 6 carry series 0, 1 and 2. For example, the second
                         // series arrives when `answers.size()` is 5, giving series 1. Requests 12
                         // and 13 both asked for series 3.
                         EXPECT_EQ(series, id == 15 ? static_cast<int>(answers.size()) - 4 : 3);
                         answers.push_back({"series", id, points.size()});
                     });
    QObject::connect(worker, &ViewerWorker::errorListLoaded, &context,
                     [&](int id, const std::vector<ViewerEventStep>& steps) {
                         answers.push_back({"events", id, steps.size()});
                     });
    QObject::connect(worker, &ViewerWorker::loadFailed, &context,
                     [&](int id, const ViewerLoadError&) {
                         answers.push_back({"failed", id, 0});
                     });

    QMetaObject::invokeMethod(worker, "openFile", Qt::QueuedConnection, Q_ARG(int, 11),
                              Q_ARG(QString, file.path()));
    // Choice 1 is the first temperature; choice 0 is none.
    QMetaObject::invokeMethod(worker, "loadSeries", Qt::QueuedConnection, Q_ARG(int, 12),
                              Q_ARG(int, 3), Q_ARG(int, 1), Q_ARG(QDate, QDate(2010, 5, 4)),
                              Q_ARG(QDate, QDate(2010, 5, 4)));
    QMetaObject::invokeMethod(worker, "loadSeries", Qt::QueuedConnection, Q_ARG(int, 13),
                              Q_ARG(int, 3), Q_ARG(int, 0), Q_ARG(QDate, QDate(2010, 5, 4)),
                              Q_ARG(QDate, QDate(2010, 5, 4)));
    QMetaObject::invokeMethod(worker, "loadErrorList", Qt::QueuedConnection, Q_ARG(int, 14),
                              Q_ARG(QDate, QDate(2010, 5, 4)), Q_ARG(QDate, QDate(2010, 5, 5)));
    // All at once: series 0 and 2 of columns, series 1 none, then the events.
    QMetaObject::invokeMethod(worker, "loadAll", Qt::QueuedConnection, Q_ARG(int, 15),
                              Q_ARG(QList<int>, (QList<int>{1, 0, 1})),
                              Q_ARG(QDate, QDate(2010, 5, 4)), Q_ARG(QDate, QDate(2010, 5, 4)));
    // Eight answers are expected: opened, two series and events, then `loadAll`'s three series and
    // its events.
    ASSERT_TRUE(runUntil([&] { return answers.size() >= 8; }));

    // Exactly eight answers, so no request may answer twice.
    ASSERT_EQ(answers.size(), 8u);
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(answers[i].id, 15);
    }
    // Series 0 and 2 used choice 1 and get the two 4 May points each, like request 12. Series 1
    // used choice 0 and gets none.
    EXPECT_EQ(answers[4].size, 2u);
    EXPECT_EQ(answers[5].size, 0u);
    EXPECT_EQ(answers[6].size, 2u);
    EXPECT_EQ(answers[7].kind, "events");
    EXPECT_EQ(answers[7].size, 1u);
    EXPECT_EQ(answers[0].kind, "opened");
    EXPECT_EQ(answers[0].id, 11);
    EXPECT_EQ(answers[1].kind, "series");
    EXPECT_EQ(answers[1].id, 12);
    EXPECT_EQ(answers[1].size, 2u);
    EXPECT_EQ(answers[2].id, 13);
    EXPECT_EQ(answers[2].size, 0u);
    EXPECT_EQ(answers[3].kind, "events");
    EXPECT_EQ(answers[3].id, 14);
    EXPECT_EQ(answers[3].size, 2u);
    EXPECT_TRUE(openedOk);
    EXPECT_EQ(fullPath, file.path());
    // The info covers all three rows: first is the earliest row and last is the latest, across
    // both days.
    EXPECT_EQ(info.count, 3);
    EXPECT_EQ(formatRecordTime(info.first), QStringLiteral("04.05.2010 / 08:00:00"));
    EXPECT_EQ(formatRecordTime(info.last), QStringLiteral("05.05.2010 / 08:00:00"));
}

TEST_F(ViewerWorkerTest, ClearEmptiesAndClosesAndAMissingFileDoesNotOpen) {
    file.add(ole(2010, 5, 4, 8, 0, 0), 20.0);
    std::vector<std::pair<std::string, int>> answers;
    bool lastOpenOk = true;
    ViewerFileInfo lastInfo;
    QObject context;
    QObject::connect(worker, &ViewerWorker::opened, &context,
                     [&](int id, bool ok, const ViewerFileInfo& info, const QString&) {
                         answers.emplace_back("opened", id);
                         lastOpenOk = ok;
                         lastInfo = info;
                     });
    QObject::connect(worker, &ViewerWorker::cleared, &context,
                     [&](int id) { answers.emplace_back("cleared", id); });
    QObject::connect(worker, &ViewerWorker::backupDone, &context,
                     [&](int id, bool ok, const QString&) {
                         answers.emplace_back(ok ? "backup" : "backup failed", id);
                     });

    const QString copy = file.dir() + QStringLiteral("/copy.mdb");
    QMetaObject::invokeMethod(worker, "openFile", Qt::QueuedConnection, Q_ARG(int, 1),
                              Q_ARG(QString, file.path()));
    QMetaObject::invokeMethod(worker, "backup", Qt::QueuedConnection, Q_ARG(int, 2),
                              Q_ARG(QString, copy));
    QMetaObject::invokeMethod(worker, "clearTable", Qt::QueuedConnection, Q_ARG(int, 3));
    QMetaObject::invokeMethod(worker, "backup", Qt::QueuedConnection, Q_ARG(int, 4),
                              Q_ARG(QString, copy));
    ASSERT_TRUE(runUntil([&] { return answers.size() >= 4; }));
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, int>>{
                           {"opened", 1}, {"backup", 2}, {"cleared", 3}, {"backup failed", 4}}));
    // `RawDb` reads the files directly, not through the worker.
    EXPECT_EQ(RawDb(file.path()).value("SELECT count(*) FROM KV840_table"), "0");
    EXPECT_EQ(RawDb(copy).value("SELECT count(*) FROM KV840_table"), "1");

    // The emptied file opens with no rows; its times are the zero date.
    answers.clear();
    // The emptied file is reopened under a new id after the earlier answers are cleared.
    QMetaObject::invokeMethod(worker, "openFile", Qt::QueuedConnection, Q_ARG(int, 5),
                              Q_ARG(QString, file.path()));
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_TRUE(lastOpenOk);
    EXPECT_EQ(lastInfo.count, 0);
    EXPECT_EQ(formatRecordTime(lastInfo.last), QStringLiteral("30.12.1899 / 00:00:00"));

    answers.clear();
    QMetaObject::invokeMethod(worker, "openFile", Qt::QueuedConnection, Q_ARG(int, 6),
                              Q_ARG(QString, file.dir() + QStringLiteral("/missing.mdb")));
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers.front().second, 6);
    EXPECT_FALSE(lastOpenOk);
    EXPECT_FALSE(QFile::exists(file.dir() + QStringLiteral("/missing.mdb")));
    // `take` empties the recorder; exactly one message is expected.
    EXPECT_EQ(messages.take().size(), 1u); // the cannot-open message
}

} // namespace
} // namespace kv840::test
