// Loading what the graph shows at its pixel columns: column times that land in their column,
// event steps from the summaries equal to the rows', the session reading a wide span as at
// most four points per column and a narrow one row by row, a file without summaries getting
// its cache (with progress, stoppable, never written itself), and memory that follows the
// columns rather than the rows.
#include "summary_cache.h"
#include "viewer_session.h"
#include "viewer_test_support.h"
#include "viewer_view_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace kv840::test {
namespace {

constexpr double kDay = 1.0;
// One second as a fraction of an OLE day, the unit of every time here; 45000.0 + 1.0 - kSecond is
// 23:59:59 of the first day.
constexpr double kSecond = 1.0 / 86400.0;

// Chooser indices for the series the logs fill; the entries past the three log columns stay 0 from
// the value-initialisation.
std::array<int, kViewerSeriesCount> logChoices() {
    std::array<int, kViewerSeriesCount> choices{};
    for (std::size_t s = 0; s < std::size(kLogColumns); ++s) {
        choices[s] = kLogColumns[s] - 1; // the chooser's item k is table column k + 1
    }
    return choices;
}

// Points held over every loaded series, the measure compared against the number of rows.
std::size_t pointsHeld(const ViewerSession& session) {
    std::size_t points = 0;
    for (const ViewerSeriesData& series : session.loaded().series) {
        points += series.points.size();
    }
    return points;
}

// The four-iterator std::equal also fails on different lengths, so a missing or extra step counts
// as a difference; only raised, ended and time are compared.
bool sameSteps(const std::vector<ViewerEventStep>& a, const std::vector<ViewerEventStep>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ViewerEventStep& x, const ViewerEventStep& y) {
                          return x.raised == y.raised && x.ended == y.ended && x.time == y.time;
                      });
}

// For each width, span, zoom and scroll, the time chosen for a column must map back to that same
// column through the grid's ColumnMap. Through the model's drawn map it must land at plot left
// plus the column index.
TEST(ViewerColumnGridTest, EveryColumnTimeLandsInItsColumn) {
    struct Case {
        int width;
        double days;
        int zoomIn;
        int scroll;
    };
    for (const Case& c : {Case{300, 1.0, 0, 0}, Case{641, 3.0, 0, 0}, Case{1000, 365.0, 0, 0},
                          Case{777, 14.0, 3, 1}, Case{1920, 2.0, 12, 4}}) {
        SCOPED_TRACE(c.width);
        GraphModel model;
        // The span ends one second before the midnight that follows the last day.
        setUpGraph(model, c.width, 300, 45000.0, 45000.0 + c.days - kSecond, 1, c.zoomIn, c.scroll);
        const std::optional<ViewerColumnGrid> grid = viewerColumnGrid(model);
        ASSERT_TRUE(grid);
        // The grid must start where the model's visible window starts, also after zooming and
        // scrolling.
        EXPECT_EQ(grid->windowBegin, model.windowBegin());
        const ColumnMap map = graphColumns(*grid);
        ASSERT_EQ(map.count, grid->columns());
        const GraphMap drawn = model.map();
        for (int column = 0; column < map.count; ++column) {
            const double time = columnTime(*grid, column);
            ASSERT_EQ(map.column(time), column);
            int x = 0;
            ASSERT_TRUE(drawn.column(time, x));
            ASSERT_EQ(x, model.plotArea().left + column);
        }
    }
    // A model given a series and a range but never a client size or a render yields no grid.
    GraphModel unsized;
    unsized.AddSeries(0);
    unsized.SetTimeRange(45000.0, 45001.0);
    EXPECT_FALSE(viewerColumnGrid(unsized));
}

// Each test writes its own log into a fresh temporary directory. The graph model is a member, so
// the column-grid source set by useGraph reads its current state each time the session asks.
class ViewerViewFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes sure an application object exists before runUntil spins an event loop for the
        // session's answers.
        testApplication();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("wide.mdb"));
    }

    // Opens `log` on a session whose graph is `model`, chooses the whole file's days and
    // loads the series and the events.
    void openAndLoadAll(ViewerSession& session, const QString& log) {
        session.open(log);
        // Both waits are needed because open and loadAll answer through the event loop; each fails
        // the test if runUntil times out.
        ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
        ASSERT_TRUE(session.fileOpen());
        // The day limits the opened file reports become the chosen days, so the whole file is
        // loaded.
        session.setDays(session.dayLimits());
        session.loadAll(logChoices());
        ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    }

    void useGraph(ViewerSession& session) {
        // The lambda captures the fixture, so zooming or scrolling the model later changes the
        // grid the session reads on its next load.
        session.setColumnGridSource([this] { return viewerColumnGrid(model); });
    }

    QTemporaryDir dir;
    QString path;
    EnglishTexts english;
    RecordingMessages messages;
    GraphModel model;
};

// LoadPeriod with no columns reads only the event steps from the rows, the reference for
// LoadEventSteps through the summaries. The ranges cover the whole file (60000 rows at 7 s is
// about 4.9 days), bounds that fall inside a minute, a 90-second span, and one whose end comes
// before its start.
TEST_F(ViewerViewFileTest, EventStepsFromSummariesEqualThoseOfTheRows) {
    writeLog(path, {45000.0, 60000, 7, true});
    CMeasurementDB log(english.texts, messages);
    ASSERT_TRUE(log.SetPath(path, DBAccess::Reading));
    ASSERT_EQ(log.Open(false), db::kOk);
    ASSERT_EQ(log.OpenTable(false), db::kOk);
    for (const ViewerDateRange range :
         {ViewerDateRange{45000.0, 45005.0}, ViewerDateRange{45000.37, 45002.0 + 1234 * kSecond},
          ViewerDateRange{45001.5, 45001.5 + 90 * kSecond}, ViewerDateRange{45003.0, 45002.0}}) {
        std::vector<ViewerEventStep> fromRows;
        std::vector<std::vector<ViewerPoint>> none;
        ASSERT_TRUE(LoadPeriod(log, {}, range, none, &fromRows).ok);
        std::vector<ViewerEventStep> fromSummaries;
        ASSERT_TRUE(LoadEventSteps(log, log.connection(), range, fromSummaries).ok);
        EXPECT_TRUE(sameSteps(fromSummaries, fromRows))
            << range.from << " .. " << range.to << ": " << fromSummaries.size() << " steps against "
            << fromRows.size();
    }
}

TEST_F(ViewerViewFileTest, WideSpanHoldsFourPointsPerColumnAndFollowsTheView) {
    // Five days at one row every five seconds.
    writeLog(path, {45000.0, 86400, 5, true});
    CMeasurementDB log(english.texts, messages);
    ASSERT_TRUE(log.SetPath(path, DBAccess::Reading));
    ASSERT_EQ(log.Open(false), db::kOk);
    ASSERT_EQ(log.OpenTable(false), db::kOk);

    ViewerSession session(english.texts, messages);
    // With the raw row limit at 0, this five-day span is expected to load as a bounded view rather
    // than row by row.
    session.setRawRowLimit(0);
    useGraph(session);
    const ViewerDateRange days = viewerDateRange(QDate(2023, 3, 15), QDate(2023, 3, 20));
    // The graph shows the same five days before the file is loaded, so the session's first load
    // already has a grid.
    setUpGraph(model, 641, 300, days.from, days.to, 5);
    openAndLoadAll(session, path);
    ASSERT_TRUE(session.viewBounded());

    const std::optional<ViewerColumnGrid> grid = viewerColumnGrid(model);
    ASSERT_TRUE(grid);
    // Four points per column plus the two that keep the scale.
    const auto perSeries = static_cast<std::size_t>(4 * grid->columns() + 2);
    for (std::size_t s = 0; s < std::size(kLogColumns); ++s) {
        // More than 100 points per series shows each series was actually loaded, not left empty.
        EXPECT_GT(session.loaded().series[s].points.size(), 100u);
        EXPECT_LE(session.loaded().series[s].points.size(), perSeries);
    }
    std::vector<ViewerEventStep> steps;
    // The row-based error list of the same days is the reference for the events the session holds.
    ASSERT_TRUE(LoadErrorList(log, QDate(2023, 3, 15), QDate(2023, 3, 20), steps).ok);
    EXPECT_FALSE(steps.empty());
    EXPECT_TRUE(sameSteps(session.loaded().events, steps));

    // Two zooms in quick succession: only the last one's answer stays, and every point it
    // brought (but the two that keep the scale) lands in a column of that view.
    model.ZoomIn();
    // Each viewMoved follows a render, so the grid the session reads already reflects the zoom.
    // The second one comes without waiting, while the first answer may still be pending.
    model.render();
    session.viewMoved();
    model.ZoomIn();
    model.render();
    model.ScrollRight();
    model.render();
    session.viewMoved();
    ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    const std::optional<ViewerColumnGrid> zoomed = viewerColumnGrid(model);
    ASSERT_TRUE(zoomed);
    const ColumnMap map = graphColumns(*zoomed);
    for (std::size_t s = 0; s < std::size(kLogColumns); ++s) {
        const std::vector<ViewerPoint>& points = session.loaded().series[s].points;
        ASSERT_GT(points.size(), 2u);
        // Every interior point must fall in a column of the final zoomed view; points from the
        // superseded first view would fail here.
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            ASSERT_GE(map.column(points[i].time), 0) << "series " << s << " point " << i;
        }
        // The first and last points map to -1, outside the view.
        EXPECT_EQ(map.column(points.front().time), -1);
        EXPECT_EQ(map.column(points.back().time), -1);
    }
    // A view that did not move reads nothing.
    session.viewMoved();
    // Busy right after viewMoved shows whether a read was started. It stays false because the grid
    // is unchanged.
    EXPECT_FALSE(session.busy());
}

TEST_F(ViewerViewFileTest, NarrowSpanIsReadRowByRowAsBefore) {
    writeLog(path, {45000.0, 86400, 5, true});
    CMeasurementDB log(english.texts, messages);
    ASSERT_TRUE(log.SetPath(path, DBAccess::Reading));
    ASSERT_EQ(log.Open(false), db::kOk);
    ASSERT_EQ(log.OpenTable(false), db::kOk);

    // The raw row limit is left at its default here, so one day of 17280 rows at five seconds is
    // expected to be read row by row.
    ViewerSession session(english.texts, messages);
    useGraph(session);
    const QDate day(2023, 3, 17);
    const ViewerDateRange range = viewerDateRange(day, day);
    setUpGraph(model, 641, 300, range.from, range.to, 5);
    session.open(path);
    ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    session.setDays({day, day});
    session.loadAll(logChoices());
    ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    EXPECT_FALSE(session.viewBounded());

    std::vector<std::vector<ViewerPoint>> rows;
    std::vector<ViewerEventStep> steps;
    std::vector<int> columns(std::begin(kLogColumns), std::end(kLogColumns));
    // LoadPeriod over the same single day gives the rows the session must hold point for point:
    // same count, times and values.
    ASSERT_TRUE(LoadPeriod(log, columns, day, day, rows, &steps).ok);
    for (std::size_t s = 0; s < rows.size(); ++s) {
        const std::vector<ViewerPoint>& held = session.loaded().series[s].points;
        ASSERT_EQ(held.size(), rows[s].size());
        EXPECT_TRUE(std::equal(held.begin(), held.end(), rows[s].begin(),
                               [](const ViewerPoint& a, const ViewerPoint& b) {
                                   return a.time == b.time && a.value == b.value;
                               }));
    }
    EXPECT_TRUE(sameSteps(session.loaded().events, steps));
    // Everything is held: zooming reads nothing.
    model.ZoomIn();
    // Once all rows of the day are held, a zoom in is expected to start no read.
    model.render();
    session.viewMoved();
    EXPECT_FALSE(session.busy());
}

// The log is written without summary tables. Its bytes and its directory's listing, hidden entries
// included, are kept to show at the end that neither the cache build nor the loads wrote next to
// it.
TEST_F(ViewerViewFileTest, FileWithoutSummariesGetsItsCacheOnceStoppableAndUntouched) {
    writeLog(path, {45000.0, 50000, 4, false});
    const QByteArray before = fileBytes(path);
    const QStringList listing = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    const ViewerDateRange days = viewerDateRange(QDate(2023, 3, 15), QDate(2023, 3, 17));
    setUpGraph(model, 500, 300, days.from, days.to, 5);

    std::vector<int> columns(std::begin(kLogColumns), std::end(kLogColumns));
    std::vector<std::vector<ViewerPoint>> rows;
    {
        // The rows of the three days, read straight from the file, are the reference for the
        // row-by-row fallback. The scope closes this reader before the sessions open the file.
        CMeasurementDB log(english.texts, messages);
        ASSERT_TRUE(log.SetPath(path, DBAccess::Reading));
        ASSERT_EQ(log.Open(false), db::kOk);
        ASSERT_EQ(log.OpenTable(false), db::kOk);
        ASSERT_TRUE(LoadPeriod(log, columns, days, rows, nullptr).ok);
    }

    std::vector<std::pair<qint64, qint64>> progress;
    std::vector<bool> ended;
    // Records every progress pair and every build end across both sessions. The connections use
    // the session as context, so they go away with it.
    const auto watch = [&](ViewerSession& session) {
        QObject::connect(&session, &ViewerSession::cacheProgress, &session,
                         [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
        QObject::connect(&session, &ViewerSession::cacheBuildEnded, &session,
                         [&](bool built) { ended.push_back(built); });
    };
    {
        // Stopped: nothing is left behind, the span is read row by row, and the next
        // loads of this file do not ask again.
        ViewerSession session(english.texts, messages);
        session.setRawRowLimit(0);
        session.setSummaryCacheDirectory(cacheDir.path());
        useGraph(session);
        watch(session);
        session.open(path);
        ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
        // Asked before it begins, as a stop that comes while it runs would be.
        session.stopCacheBuild();
        // The stop given before loadAll is expected to end the build unbuilt. That means one false
        // end, some progress already reported, the full row counts and no file in the cache
        // directory.
        session.setDays(session.dayLimits());
        session.loadAll(logChoices());
        ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
        ASSERT_EQ(ended, std::vector<bool>{false});
        EXPECT_FALSE(progress.empty());
        EXPECT_FALSE(session.viewBounded());
        for (std::size_t s = 0; s < rows.size(); ++s) {
            EXPECT_EQ(session.loaded().series[s].points.size(), rows[s].size());
        }
        EXPECT_TRUE(QDir(cacheDir.path()).entryList(QDir::Files).isEmpty());
        progress.clear();
        // A second load in the same session must neither report progress nor end another build.
        session.loadAll(logChoices());
        ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
        EXPECT_TRUE(progress.empty());
        EXPECT_EQ(ended.size(), 1u);
    }
    ended.clear();
    progress.clear();
    {
        // A new session with the same cache directory builds the cache. It reports one true end,
        // progress that starts at 0, never goes back and never passes its total, and leaves one
        // file in the cache directory.
        ViewerSession session(english.texts, messages);
        session.setRawRowLimit(0);
        session.setSummaryCacheDirectory(cacheDir.path());
        useGraph(session);
        watch(session);
        openAndLoadAll(session, path);
        ASSERT_EQ(ended, std::vector<bool>{true});
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front().first, 0);
        for (std::size_t i = 1; i < progress.size(); ++i) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
            EXPECT_LE(progress[i].first, progress[i].second);
        }
        EXPECT_TRUE(session.viewBounded());
        EXPECT_EQ(QDir(cacheDir.path()).entryList(QDir::Files).size(), 1);
        // Opened again, the file finds its cache.
        progress.clear();
        // Reopening in the same session is expected to use that file, with no progress and no
        // second end.
        openAndLoadAll(session, path);
        EXPECT_TRUE(progress.empty());
        EXPECT_TRUE(session.viewBounded());
        EXPECT_EQ(ended.size(), 1u);
    }
    // The log file and its directory are expected exactly as before both sessions.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), listing);
}

// Resident set size in bytes, from the second field of /proc/self/statm counted in pages. Returns
// -1 when the file cannot be read or has fewer than two fields.
int64_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

TEST_F(ViewerViewFileTest, WholeLongFileHoldsColumnsNotRows) {
    // Two weeks at one row a second.
    constexpr int64_t kRows = 14 * 86400;
    // Two weeks at one row a second is 1,209,600 rows. The graph starts on a 15-day range and is
    // then set to the chosen span, so its columns cover what the session loads.
    writeLog(path, {45000.0, kRows, 1, true});
    ViewerSession session(english.texts, messages);
    useGraph(session);
    setUpGraph(model, 1000, 400, 45000.0, 45015.0, 5);
    session.open(path);
    ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    session.setDays(session.dayLimits());
    const ViewerDateRange span = session.span();
    model.SetTimeRange(span.from, span.to);
    model.render();

    // The resident size is sampled around loadAll only, so writing and opening the file do not
    // count in the growth.
    const int64_t residentBefore = residentBytes();
    session.loadAll(logChoices());
    ASSERT_TRUE(runUntil([&] { return !session.busy(); }));
    const int64_t growth = residentBytes() - residentBefore;
    ASSERT_TRUE(session.viewBounded());

    const std::optional<ViewerColumnGrid> grid = viewerColumnGrid(model);
    ASSERT_TRUE(grid);
    const std::size_t held = pointsHeld(session);
    // The held points are bounded by the columns: at most four per column plus two, for each of
    // the three log series.
    EXPECT_LE(held, std::size(kLogColumns) * static_cast<std::size_t>(4 * grid->columns() + 2));
    // Row by row the same series would hold about three points per row.
    EXPECT_LT(held * 100, static_cast<std::size_t>(kRows));
    // What three series of two weeks of rows take as points is 48 MB; the summaries take a
    // small part of that, whatever the engine caches on the way.
    EXPECT_LT(growth, int64_t{24} << 20) << growth;
}

} // namespace
} // namespace kv840::test
