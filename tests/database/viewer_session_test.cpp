// The viewer's session without a window: what it holds after an open, a failed open, a
// refresh and a load taken back; that answers of replaced requests change nothing; the data
// last loaded with the days it was read for; clearing and deleting files on the worker.
#include "viewer_session.h"
#include "viewer_test_support.h"

#include <QDir>
#include <QFile>

namespace kv840::test {
namespace {

// Everything the session told, in order.
struct Record {
    std::vector<std::string> events;
    std::vector<int> seriesLoaded;
    std::vector<bool> opened;
    std::vector<std::pair<ViewerDeleteResult, QString>> deleted;
    std::vector<ViewerLoadError> failures;

    int count(const std::string& kind) const {
        return static_cast<int>(std::count(events.begin(), events.end(), kind));
    }
};

class ViewerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // Two days: one run on 3 May, two runs on 4 May; the events mask 0, 4, 6, 2, 0.
        file.add(ole(2010, 5, 3, 10, 0, 0), 5.0, 0, true);
        file.add(ole(2010, 5, 3, 10, 0, 10), 6.0, 0);
        file.add(ole(2010, 5, 4, 8, 0, 0), 20.0, 0, true);
        file.add(ole(2010, 5, 4, 8, 0, 10), 21.0, 4);
        file.add(ole(2010, 5, 4, 8, 0, 20), 22.0, 6);
        file.add(ole(2010, 5, 4, 14, 0, 0), 30.0, 2, true);
        file.add(ole(2010, 5, 4, 14, 0, 10), 31.0, 0);
        session = std::make_unique<ViewerSession>(file.texts(), messages);
        listen(*session);
    }

    void listen(ViewerSession& s) {
        QObject::connect(&s, &ViewerSession::opened, &context, [this](bool ok) {
            record.events.push_back("opened");
            record.opened.push_back(ok);
        });
        QObject::connect(&s, &ViewerSession::infoRead, &context,
                         [this] { record.events.push_back("infoRead"); });
        QObject::connect(&s, &ViewerSession::settled, &context,
                         [this] { record.events.push_back("settled"); });
        QObject::connect(&s, &ViewerSession::idle, &context,
                         [this] { record.events.push_back("idle"); });
        QObject::connect(&s, &ViewerSession::seriesLoaded, &context, [this](int series) {
            record.events.push_back("series");
            record.seriesLoaded.push_back(series);
        });
        QObject::connect(&s, &ViewerSession::eventsLoaded, &context,
                         [this] { record.events.push_back("events"); });
        QObject::connect(&s, &ViewerSession::loadFailed, &context,
                         [this](const ViewerLoadError& e) { record.failures.push_back(e); });
        QObject::connect(&s, &ViewerSession::cleared, &context,
                         [this] { record.events.push_back("cleared"); });
        QObject::connect(&s, &ViewerSession::deleted, &context,
                         [this](ViewerDeleteResult result, const QString& path) {
                             record.events.push_back("deleted");
                             record.deleted.emplace_back(result, path);
                         });
    }

    bool settle() {
        return runUntil([this] { return !session->busy(); });
    }

    // Opens the file and, as the window does, asks for the events alone.
    bool open(const QString& path) {
        QObject context2;
        QObject::connect(session.get(), &ViewerSession::opened, &context2, [this](bool ok) {
            if (ok) {
                session->loadEvents();
            }
        });
        session->open(path);
        return settle();
    }

    ViewerFile file;
    RecordingMessages messages;
    QObject context;
    Record record;
    std::unique_ptr<ViewerSession> session;
};

std::vector<double> valuesOf(const ViewerSeriesData& series) {
    std::vector<double> values;
    for (const ViewerPoint& p : series.points) {
        values.push_back(p.value);
    }
    return values;
}

TEST_F(ViewerSessionTest, OpeningShowsTheLastDayWithItsEventsAndSettlesOnce) {
    EXPECT_EQ(session->state(), ViewerState::WindowOpened);
    EXPECT_FALSE(session->fileOpen());
    ASSERT_TRUE(open(file.path()));

    EXPECT_TRUE(session->fileOpen());
    EXPECT_EQ(session->openPath(), file.path());
    EXPECT_EQ(session->state(), ViewerState::FileOpen);
    EXPECT_EQ(session->info().count, 7);
    EXPECT_EQ(session->dayLimits(), (ViewerDays{QDate(2010, 5, 3), QDate(2010, 5, 4)}));
    EXPECT_EQ(session->days(), (ViewerDays{QDate(2010, 5, 4), QDate(2010, 5, 4)}));
    EXPECT_DOUBLE_EQ(session->span().from, ole(2010, 5, 4, 0, 0, 0));
    EXPECT_DOUBLE_EQ(session->span().to, ole(2010, 5, 4, 23, 59, 59));
    // Without a view to ask, what is viewed is the whole span.
    EXPECT_DOUBLE_EQ(session->visibleRange().from, session->span().from);
    for (int n = 0; n < kViewerSeriesCount; ++n) {
        EXPECT_EQ(session->choice(n), 0);
        EXPECT_TRUE(session->loaded().series[static_cast<size_t>(n)].points.empty());
    }
    // 0, 4, 6, 2, 0 on 4 May: bit 4 up, bit 2 up, bit 4 down, bit 2 down.
    EXPECT_EQ(session->loaded().events.size(), 4u);
    EXPECT_EQ(session->loaded().eventDays, session->days());
    EXPECT_EQ(record.events, (std::vector<std::string>{"opened", "events", "settled", "idle"}));
    EXPECT_TRUE(record.failures.empty());
}

TEST_F(ViewerSessionTest, DataLastLoadedKeepsItsChoiceAndDays) {
    ASSERT_TRUE(open(file.path()));
    session->setDays({QDate(2010, 5, 3), QDate(2010, 5, 4)});
    session->loadAll({1, 0, 5, 0, 0});
    ASSERT_TRUE(settle());
    const ViewerLoaded& loaded = session->loaded();
    // Seven rows and a drop to 0 before each later run; these rows hold no setpoint.
    EXPECT_EQ(loaded.series[0].choice, 1);
    EXPECT_EQ(valuesOf(loaded.series[0]),
              (std::vector<double>{5, 6, 0, 0, 20, 21, 22, 0, 0, 30, 31}));
    EXPECT_EQ(loaded.series[2].choice, 5);
    EXPECT_EQ(loaded.series[1].choice, 0);
    EXPECT_TRUE(loaded.series[1].points.empty());
    EXPECT_EQ(loaded.seriesDays[0], (ViewerDays{QDate(2010, 5, 3), QDate(2010, 5, 4)}));
    EXPECT_EQ(loaded.eventDays, loaded.seriesDays[0]);

    // Moving the days reads nothing: the data keeps the days it was read for.
    const std::size_t before = record.events.size();
    session->setDays({QDate(2010, 5, 4), QDate(2010, 5, 4)});
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(record.events.size(), before);
    EXPECT_EQ(loaded.seriesDays[0].from, QDate(2010, 5, 3));
    EXPECT_DOUBLE_EQ(session->span().from, ole(2010, 5, 4, 0, 0, 0));
    // The next choice reads the new days.
    session->choose(1, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(valuesOf(loaded.series[1]), (std::vector<double>{20, 21, 22, 0, 0, 30, 31}));
    EXPECT_EQ(loaded.seriesDays[1], session->days());

    // What is viewed comes from whoever shows it.
    session->setVisibleRangeSource([] { return ViewerDateRange{1.0, 2.0}; });
    EXPECT_DOUBLE_EQ(session->visibleRange().to, 2.0);
}

TEST_F(ViewerSessionTest, AnswersOfReplacedRequestsAreDropped) {
    ASSERT_TRUE(open(file.path()));
    record = {};
    // Taken back before its answer: the answer changes nothing.
    session->choose(0, 1);
    session->choose(0, 0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(session->loaded().series[0].points.empty());
    EXPECT_EQ(session->choice(0), 0);
    EXPECT_EQ(record.seriesLoaded, std::vector<int>{0}); // only the drop itself
    // Replaced by another column: only the later one arrives.
    session->choose(0, 1);
    session->choose(0, 5);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session->loaded().series[0].choice, 5);
    EXPECT_EQ(record.seriesLoaded, (std::vector<int>{0, 0}));
    EXPECT_EQ(record.count("idle"), 2);

    // Of two opens in a row only the later counts.
    ViewerFile other;
    other.add(ole(2011, 1, 1, 0, 0, 0), 1.0);
    record = {};
    session->open(file.path());
    session->open(other.path());
    ASSERT_TRUE(settle());
    EXPECT_EQ(record.opened, std::vector<bool>{true});
    EXPECT_EQ(session->openPath(), other.path());
    EXPECT_EQ(session->days().to, QDate(2011, 1, 1));
    // Nothing asked for the new file's events, so its open settles at once.
    EXPECT_EQ(record.count("settled"), 1);
}

TEST_F(ViewerSessionTest, AFailedOpenLeavesNoFileAndForgetsTheSeries) {
    ASSERT_TRUE(open(file.path()));
    session->choose(2, 1);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(session->loaded().series[2].points.empty());
    const QString junk = file.dir() + QStringLiteral("/junk.mdb");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    record = {};
    ASSERT_TRUE(open(junk));
    EXPECT_EQ(record.opened, std::vector<bool>{false});
    EXPECT_FALSE(session->fileOpen());
    EXPECT_TRUE(session->openPath().isEmpty());
    EXPECT_EQ(session->state(), ViewerState::NoFile);
    EXPECT_EQ(session->choice(2), 0);
    EXPECT_TRUE(session->loaded().series[2].points.empty());
    // The events on show stay until a file brings others, as the list keeps them.
    EXPECT_EQ(session->loaded().events.size(), 4u);
    EXPECT_EQ(record.count("settled"), 0);
    EXPECT_EQ(messages.take().size(), 1u); // not a measurement log

    // Without a file nothing is read, but the choice is kept for the window.
    session->choose(0, 1);
    session->refresh();
    EXPECT_FALSE(session->busy());
    EXPECT_EQ(session->choice(0), 1);
}

TEST_F(ViewerSessionTest, RefreshKeepsTheDaysAndReloadsEveryChoice) {
    ASSERT_TRUE(open(file.path()));
    session->setDays({QDate(2010, 5, 3), QDate(2010, 5, 4)});
    session->choose(0, 1);
    ASSERT_TRUE(settle());
    file.add(ole(2010, 5, 5, 1, 0, 0), 40.0, 8);
    record = {};
    session->refresh();
    ASSERT_TRUE(settle());
    EXPECT_EQ(record.events,
              (std::vector<std::string>{"infoRead", "series", "series", "series", "series",
                                        "series", "events", "settled", "idle"}));
    EXPECT_EQ(session->info().count, 8);
    EXPECT_EQ(session->dayLimits().to, QDate(2010, 5, 5));
    EXPECT_EQ(session->days(), (ViewerDays{QDate(2010, 5, 3), QDate(2010, 5, 4)}));
    EXPECT_EQ(session->loaded().series[0].points.size(), 11u);
    EXPECT_EQ(session->state(), ViewerState::FileOpen);
}

TEST_F(ViewerSessionTest, ClearingEmptiesTheFileAndClosesIt) {
    ASSERT_TRUE(open(file.path()));
    session->choose(0, 1);
    ASSERT_TRUE(settle());
    session->clear();
    ASSERT_TRUE(settle());
    EXPECT_EQ(record.count("cleared"), 1);
    EXPECT_FALSE(session->fileOpen());
    EXPECT_TRUE(session->loaded().series[0].points.empty());
    // The commands stay as they were; only reopening shows the empty file.
    EXPECT_EQ(session->state(), ViewerState::FileOpen);
    EXPECT_EQ(RawDb(file.path()).value("SELECT count(*) FROM KV840_table"), "0");
}

TEST_F(ViewerSessionTest, DeletionRunsOnTheWorkerAndReportsItsResult) {
    const QString other = file.dir() + QStringLiteral("/old.mdb");
    ASSERT_TRUE(QFile::copy(file.path(), other));
    for (const char* beside : {"-wal", "-shm"}) {
        QFile f(other + QLatin1String(beside));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A directory by a database's name cannot be deleted as a file.
    const QString stuck = file.dir() + QStringLiteral("/stuck.mdb");
    ASSERT_TRUE(QDir().mkdir(stuck));
    const QString missing = file.dir() + QStringLiteral("/missing.mdb");
    ASSERT_TRUE(open(file.path()));
    session->choose(0, 1);
    ASSERT_TRUE(settle());

    EXPECT_FALSE(session->deleteFile(other));
    EXPECT_FALSE(session->deleteFile(missing));
    EXPECT_FALSE(session->deleteFile(stuck));
    ASSERT_TRUE(settle());
    using R = ViewerDeleteResult;
    EXPECT_EQ(record.deleted, (std::vector<std::pair<R, QString>>{
                                  {R::Deleted, other}, {R::Missing, missing}, {R::Failed, stuck}}));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("-shm")));
    EXPECT_TRUE(QFileInfo(stuck).isDir());
    // Another file's deletion leaves the open one as it was.
    EXPECT_TRUE(session->fileOpen());
    EXPECT_EQ(session->loaded().series[0].points.size(), 7u);

    // The open file, by another name of it: closed and forgotten at once, then deleted.
    record = {};
    EXPECT_TRUE(session->deleteFile(file.dir() + QStringLiteral("/./KV840_db.mdb")));
    EXPECT_FALSE(session->fileOpen());
    EXPECT_EQ(session->state(), ViewerState::NoFile);
    EXPECT_TRUE(session->loaded().series[0].points.empty());
    EXPECT_TRUE(session->loaded().events.empty());
    ASSERT_TRUE(settle());
    ASSERT_EQ(record.deleted.size(), 1u);
    EXPECT_EQ(record.deleted[0].first, R::Deleted);
    EXPECT_FALSE(QFile::exists(file.path()));
}

TEST_F(ViewerSessionTest, ClosingWithALoadUnderWayWaitsForTheWorker) {
    ASSERT_TRUE(open(file.path()));
    session->choose(0, 1);
    session->refresh();
    EXPECT_TRUE(session->busy());
    session.reset(); // must neither hang nor deliver answers to a session that is gone
    const std::size_t before = record.events.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.events.size(), before);
}

} // namespace
} // namespace kv840::test
