// What the database viewer spends on a logged day, beside a bare SQLite scan of the same rows
// in the same run. Per pass, in processor time of the whole program (the loads run on the
// viewer's worker thread) and in wall time:
//   bare_ms      one prepared SELECT of Time and the five drawn columns over the day (the
//                range found through the Time index), every value read with
//                sqlite3_column_double;
//   bare_all_ms  the same with the two columns the event list needs (Event, lumora_error);
//   loader_ms    LoadPeriod alone on an open connection: five series and the event steps;
//   load_ms      the same through the viewer's session and worker as the window asks for it
//                (loadAll), until every answer has arrived;
//   shown_ms     that load plus what the window does with the answers: the points into the
//                graph's series and its value range, the steps into the event list.
// The ratios divide by bare_ms (and shown_all_ratio by bare_all_ms); *_wall_ratio are the same
// in wall time. open_ms is what opening the file and its record lines take before a load.
//
// Files: a simulated day at one row a second (two logging runs, a sensor fault, setpoint
// changes; about 86 400 rows, with the per-minute summaries new files have), and a long file of
// a year at one row every ten seconds (KV840_BENCH_YEAR_STEP) whose last day is again one row a
// second, to show that the chosen day is found through the index whatever lies before it. Each
// is made at the first benchmark that needs it, in the current directory unless KV840_BENCH_DIR
// names another (the year file is some 300 MB).
#include "demo_history.h"
#include "event_list.h"
#include "graph_model.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "ole_date.h"
#include "viewer_data.h"
#include "viewer_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sqlite3.h>

namespace {

using namespace kv840;

class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

constexpr double kDayEnd = 46000.0 + (86399.0 / 86400.0); // 9 December 2025, 23:59:59
constexpr int kSeries[] = {column::kTemperature, column::kTemperature + 1, column::kTemperature + 2,
                           column::kTemperature + 3, column::kSetpoint};

struct BenchFile {
    QString path;
    int64_t rows = 0;
    bool ok = false;
};

QTemporaryDir& benchDir() {
    static QTemporaryDir dir(QDir(std::getenv("KV840_BENCH_DIR") != nullptr
                                      ? QString::fromLocal8Bit(std::getenv("KV840_BENCH_DIR"))
                                      : QDir::currentPath())
                                 .filePath(QStringLiteral("kv840-viewer-bench-XXXXXX")));
    return dir;
}

QDate dateOf(double ole) {
    const std::optional<LocalDateTime> t = fromOleDate(ole);
    return t ? QDate(t->year, t->month, t->day) : QDate();
}

bool makeFile(const QString& path, double hours, double end, int64_t& rows) {
    CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
        return false;
    }
    DemoHistoryOptions options;
    options.end = end;
    options.hours = hours;
    const DemoHistoryResult result = writeDemoHistory(db, options);
    rows += result.rows;
    return result.ok;
}

// A year at one row every ten seconds before the day of kDayEnd, filled by the
// engine itself (the simulator would take minutes for it).
bool prefillYear(const QString& path, int64_t& rows) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    bool ok = sqlite3_open(name.constData(), &db) == SQLITE_OK;
    // KV840_BENCH_YEAR_STEP=1 makes the full year a second apart (31.5 million
    // rows, some 2.5 GB).
    const char* stepText = std::getenv("KV840_BENCH_YEAR_STEP");
    const int step = std::clamp(stepText != nullptr ? std::atoi(stepText) : 10, 1, 3600);
    const int64_t rowCount = int64_t{365} * 86400 / step;
    const std::string sql =
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
        std::to_string(rowCount - 1) +
        ") INSERT INTO KV840_table (Time, Event, temp1, temp2, temp3, temp4, sp1, sp2, sp3, sp4, "
        "device_status, device_error, lumora_error, device_id, device_firmware) "
        "SELECT " +
        std::to_string(kDayEnd - 366.0) + " + x * " + std::to_string(step) +
        " / 86400.0, CASE WHEN x % 60480 = 0 THEN 'EVENT_START' ELSE '' END, "
        "150 + x % 3, 45 + x % 4, -18 + x % 3, 22, 150, 45, -18, 30, 3, 0, "
        "CASE WHEN x % 20000 < 30 THEN 256 ELSE 0 END, 2, 55 FROM n";
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    rows += ok ? rowCount : 0;
    return ok;
}

// 24 hours of rows plus the pause between the two logging runs.
constexpr double kDayHours = 24.0 / 0.95;

const BenchFile& dayFile() {
    static const BenchFile made = [] {
        BenchFile f;
        f.path = benchDir().filePath(QStringLiteral("day.mdb"));
        f.ok = benchDir().isValid() && makeFile(f.path, kDayHours, kDayEnd, f.rows);
        return f;
    }();
    return made;
}

const BenchFile& yearFile() {
    static const BenchFile made = [] {
        BenchFile f;
        f.path = benchDir().filePath(QStringLiteral("year.mdb"));
        f.ok = benchDir().isValid() &&
               makeFile(f.path, 1.0 / 3600.0, kDayEnd - 366.0, f.rows) && // the table
               prefillYear(f.path, f.rows) && makeFile(f.path, kDayHours, kDayEnd, f.rows);
        return f;
    }();
    return made;
}

struct Clocks {
    double cpu = 0.0;
    double wall = 0.0;
};

// Processor time of every thread of the program and the monotonic clock, in milliseconds.
Clocks now() {
    timespec cpu{};
    timespec wall{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_MONOTONIC, &wall);
    const auto ms = [](const timespec& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    return {ms(cpu), ms(wall)};
}

struct Total {
    Clocks spent;
    void add(const Clocks& start) {
        const Clocks end = now();
        spent.cpu += end.cpu - start.cpu;
        spent.wall += end.wall - start.wall;
    }
};

// One SELECT of Time and `columns` over the same rows, stepped through, every value read.
bool barePass(const QString& path, ViewerDateRange range, const char* columns, int count,
              int64_t& rows) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT Time, ") + columns +
                            " FROM KV840_table WHERE Time BETWEEN ?1 AND ?2 ORDER BY Time";
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_double(stmt, 1, range.from) == SQLITE_OK &&
         sqlite3_bind_double(stmt, 2, range.to) == SQLITE_OK;
    double sum = 0.0;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c <= count; ++c) {
            sum += sqlite3_column_double(stmt, c);
        }
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

// Runs the event loop until the session has answered everything it was asked.
bool settle(ViewerSession& session) {
    if (!session.busy()) {
        return true;
    }
    QEventLoop loop;
    const QMetaObject::Connection idle =
        QObject::connect(&session, &ViewerSession::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(idle);
    return !session.busy();
}

// The window's side of a load: the graph's series and its value range, and the event list.
class Window {
public:
    explicit Window(const TextSource& texts) : m_errors(texts, SystemClock::instance()) {
        for (int i = 0; i < kViewerSeriesCount; ++i) {
            m_graph.AddSeries(0);
        }
    }
    void follow(ViewerSession& session) {
        QObject::connect(
            &session, &ViewerSession::seriesLoaded, &m_context, [this, &session](int n) {
                if (!m_on) {
                    return;
                }
                m_graph.SetSeriesPoints(
                    n, session.loaded().series[static_cast<size_t>(n)].points.shared());
                m_graph.RecalcValueRange(true);
            });
        QObject::connect(&session, &ViewerSession::eventsLoaded, &m_context, [this, &session] {
            if (m_on) {
                m_errors.ClearAll();
                applyEventSteps(m_errors, session.loaded().events);
            }
        });
    }
    void setOn(bool on) { m_on = on; }
    int64_t points() const {
        int64_t n = 0;
        for (int i = 0; i < kViewerSeriesCount; ++i) {
            n += static_cast<int64_t>(m_graph.series(i)->size());
        }
        return n;
    }

private:
    GraphModel m_graph;
    CListErrors m_errors;
    QObject m_context;
    bool m_on = false;
};

int64_t loadedPoints(const ViewerSession& session) {
    int64_t n = 0;
    for (const ViewerSeriesData& series : session.loaded().series) {
        n += static_cast<int64_t>(series.points.size());
    }
    return n;
}

// Every pass in every iteration, so that all see the same cache state.
void run(benchmark::State& state, const QString& path, QDate from, QDate to) {
    CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    const ViewerDateRange range = viewerDateRange(from, to);
    const std::vector<int> columns(std::begin(kSeries), std::end(kSeries));
    std::array<int, kViewerSeriesCount> choices{};
    for (size_t i = 0; i < choices.size(); ++i) {
        choices[i] = kSeries[i] - 1; // the chooser's item k shows column k + 1
    }

    // The loaders' own connection, opened as the worker opens its file.
    CMeasurementDB db(texts, messages);
    const Clocks opening = now();
    if (!db.SetPath(path, DBAccess::Reading) || db.Open(false) != db::kOk ||
        db.OpenTable(false) != db::kOk) {
        state.SkipWithError("cannot open the file");
        return;
    }
    int32_t count = 0;
    DBDateTime first;
    DBDateTime last;
    db.GetRecordCount(count);
    db.GetFirstTime(first);
    db.GetLastTime(last);
    const double openMs = now().cpu - opening.cpu;

    ViewerSession session(texts, messages);
    Window window(texts);
    window.follow(session);
    session.open(path);
    if (!settle(session) || !session.fileOpen()) {
        state.SkipWithError("the session cannot open the file");
        return;
    }
    session.setDays({from, to});

    Total bare;
    Total bareAll;
    Total loader;
    Total load;
    Total shown;
    int64_t rows = 0;
    int64_t loaderPoints = 0;
    int64_t sessionPoints = 0;
    int64_t shownPoints = 0;
    for (auto _ : state) {
        Clocks start = now();
        if (!barePass(path, range, "temp1, temp2, temp3, temp4, sp1", 5, rows)) {
            state.SkipWithError("bare scan failed");
            return;
        }
        bare.add(start);
        int64_t ignored = 0;
        start = now();
        if (!barePass(path, range, "Event, temp1, temp2, temp3, temp4, sp1, lumora_error", 7,
                      ignored)) {
            state.SkipWithError("bare scan failed");
            return;
        }
        bareAll.add(start);

        start = now();
        std::vector<std::vector<ViewerPoint>> series;
        std::vector<ViewerEventStep> steps;
        if (!LoadPeriod(db, columns, range, series, &steps).ok) {
            state.SkipWithError("loader failed");
            return;
        }
        for (const auto& points : series) {
            loaderPoints += static_cast<int64_t>(points.size());
        }
        loader.add(start);

        window.setOn(false);
        start = now();
        session.loadAll(choices);
        if (!settle(session)) {
            state.SkipWithError("the session's load did not end");
            return;
        }
        load.add(start);
        sessionPoints += loadedPoints(session);

        window.setOn(true);
        start = now();
        session.loadAll(choices);
        if (!settle(session)) {
            state.SkipWithError("the session's load did not end");
            return;
        }
        shown.add(start);
        shownPoints += window.points();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = openMs;
    state.counters["bare_ms"] = bare.spent.cpu / n;
    state.counters["bare_all_ms"] = bareAll.spent.cpu / n;
    state.counters["loader_ms"] = loader.spent.cpu / n;
    state.counters["load_ms"] = load.spent.cpu / n;
    state.counters["shown_ms"] = shown.spent.cpu / n;
    state.counters["loader_ratio"] = loader.spent.cpu / bare.spent.cpu;
    state.counters["load_ratio"] = load.spent.cpu / bare.spent.cpu;
    state.counters["shown_ratio"] = shown.spent.cpu / bare.spent.cpu;
    state.counters["shown_all_ratio"] = shown.spent.cpu / bareAll.spent.cpu;
    state.counters["load_wall_ratio"] = load.spent.wall / bare.spent.wall;
    state.counters["shown_wall_ratio"] = shown.spent.wall / bare.spent.wall;
    state.counters["bare_wall_ms"] = bare.spent.wall / n;
    state.counters["shown_wall_ms"] = shown.spent.wall / n;
    state.counters["rows"] = static_cast<double>(rows) / n;
    state.counters["points"] = static_cast<double>(shownPoints) / n;
    if (loaderPoints != sessionPoints || loaderPoints != shownPoints) {
        state.SkipWithError("the loader, the session and the graph disagree on the points");
    }
}

void BM_DayFile(benchmark::State& state) {
    const BenchFile& f = dayFile();
    if (!f.ok) {
        state.SkipWithError("cannot make the file");
        return;
    }
    state.counters["file_rows"] = static_cast<double>(f.rows);
    run(state, f.path, dateOf(kDayEnd - 1.1), dateOf(kDayEnd));
}

void BM_YearFileLastDay(benchmark::State& state) {
    const BenchFile& f = yearFile();
    if (!f.ok) {
        state.SkipWithError("cannot make the file");
        return;
    }
    state.counters["file_rows"] = static_cast<double>(f.rows);
    run(state, f.path, dateOf(kDayEnd - 1.1), dateOf(kDayEnd));
}

BENCHMARK(BM_DayFile)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_YearFileLastDay)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    // The session's answers come back through this thread's event loop.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
