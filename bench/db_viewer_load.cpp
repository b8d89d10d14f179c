// What the database viewer spends on opening a file and loading a day: open,
// the three record lines, five series and the event list, through the viewer's
// loaders, beside a bare SQLite scan of the same rows (one SELECT of the same
// columns, stepped through) in the same run. Counters per pass, in processor
// time of the benchmark's thread: viewer_ms (one pass, as opening and refresh
// load; open_ms of it before the loads), bare_ms, ratio (viewer / bare), and
// separate_ms (each series and the event list loaded on its own). The record
// count reads the whole table, so open_ms grows with the file; the loads of a
// day do not.
//
// Files: a simulated day at one row a second (two logging runs, a sensor
// fault, setpoint changes; about 86 400 rows), and a long file of a year at one
// row every ten seconds (KV840_BENCH_YEAR_STEP) whose last day is again one row a second, to show
// that the chosen day is found through the index whatever lies before it. They are made once per
// run in the current directory unless KV840_BENCH_DIR names another (the year file is some 300 MB).
#include "demo_history.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "ole_date.h"
#include "viewer_data.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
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

struct BenchFiles {
    std::unique_ptr<QTemporaryDir> dir;
    QString day;
    QString year;
    int64_t dayRows = 0;
    int64_t yearRows = 0;
    bool ok = false;
};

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

const BenchFiles& files() {
    static const BenchFiles made = [] {
        BenchFiles f;
        const char* where = std::getenv("KV840_BENCH_DIR");
        f.dir = std::make_unique<QTemporaryDir>(
            QDir(where != nullptr ? QString::fromLocal8Bit(where) : QDir::currentPath())
                .filePath(QStringLiteral("kv840-viewer-bench-XXXXXX")));
        f.day = f.dir->filePath(QStringLiteral("day.mdb"));
        f.year = f.dir->filePath(QStringLiteral("year.mdb"));
        // 24 hours of rows plus the pause between the two logging runs.
        const double dayHours = 24.0 / 0.95;
        f.ok = f.dir->isValid() && makeFile(f.day, dayHours, kDayEnd, f.dayRows) &&
               makeFile(f.year, 1.0 / 3600.0, kDayEnd - 366.0, f.yearRows) && // the table
               prefillYear(f.year, f.yearRows) && makeFile(f.year, dayHours, kDayEnd, f.yearRows);
        return f;
    }();
    return made;
}

// Processor time of this thread: the machines that run this are shared, and
// wall time there measures the neighbours as much as the code.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Open, record lines, five series and the event list of the days from..to:
// in one pass as opening a file and a refresh load them, or each load on its
// own as a change of one column chooser does.
// `openMs` gets the part spent before the loads (open and the three record lines).
bool viewerPass(const QString& path, QDate from, QDate to, bool onePass, int64_t& points,
                double& openMs) {
    const double start = threadMs();
    CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(path) || db.Open(false) != db::kOk || db.OpenTable(false) != db::kOk) {
        return false;
    }
    int32_t count = 0;
    DBDateTime first;
    DBDateTime last;
    db.GetRecordCount(count);
    db.GetFirstTime(first);
    db.GetLastTime(last);
    openMs += threadMs() - start;
    std::vector<ViewerEventStep> steps;
    if (onePass) {
        std::vector<std::vector<ViewerPoint>> series;
        if (!LoadPeriod(db, std::vector<int>(std::begin(kSeries), std::end(kSeries)), from, to,
                        series, &steps)
                 .ok) {
            return false;
        }
        for (const auto& points1 : series) {
            points += static_cast<int64_t>(points1.size());
        }
    } else {
        std::vector<ViewerPoint> series;
        for (const int column : kSeries) {
            if (!LoadSeries(db, column, from, to, series).ok) {
                return false;
            }
            points += static_cast<int64_t>(series.size());
        }
        if (!LoadErrorList(db, from, to, steps).ok) {
            return false;
        }
    }
    points += static_cast<int64_t>(steps.size());
    return true;
}

// One SELECT of the same columns over the same rows, stepped through, every value read.
bool barePass(const QString& path, QDate from, QDate to, int64_t& rows) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT Time, Event, temp1, temp2, temp3, temp4, sp1, lumora_error FROM "
                      "KV840_table WHERE Time BETWEEN ?1 AND ?2 ORDER BY Time";
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    const ViewerDateRange range = viewerDateRange(from, to);
    ok = ok && sqlite3_bind_double(stmt, 1, range.from) == SQLITE_OK &&
         sqlite3_bind_double(stmt, 2, range.to) == SQLITE_OK;
    double sum = 0.0;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < 8; ++c) {
            sum += c == 1 ? static_cast<double>(sqlite3_column_bytes(stmt, c))
                          : sqlite3_column_double(stmt, c);
        }
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

// Every pass in every iteration, so that all see the same cache state.
void run(benchmark::State& state, const QString& path, QDate from, QDate to) {
    double viewerMs = 0.0;
    double separateMs = 0.0;
    double bareMs = 0.0;
    double openMs = 0.0;
    double separateOpenMs = 0.0;
    int64_t points = 0;
    int64_t separatePoints = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        double start = threadMs();
        if (!viewerPass(path, from, to, true, points, openMs)) {
            state.SkipWithError("viewer pass failed");
            return;
        }
        viewerMs += threadMs() - start;
        start = threadMs();
        if (!barePass(path, from, to, rows)) {
            state.SkipWithError("bare scan failed");
            return;
        }
        bareMs += threadMs() - start;
        start = threadMs();
        if (!viewerPass(path, from, to, false, separatePoints, separateOpenMs)) {
            state.SkipWithError("separate loads failed");
            return;
        }
        separateMs += threadMs() - start;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["viewer_ms"] = viewerMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = viewerMs / bareMs;
    state.counters["open_ms"] = openMs / n; // of viewer_ms: open and record lines
    state.counters["separate_ms"] = separateMs / n;
    state.counters["rows"] = static_cast<double>(rows) / n;
    state.counters["points"] = static_cast<double>(points) / n;
    if (points != separatePoints) {
        state.SkipWithError("the one pass and the separate loads disagree");
    }
}

void BM_DayFile(benchmark::State& state) {
    const BenchFiles& f = files();
    if (!f.ok) {
        state.SkipWithError("cannot make the files");
        return;
    }
    state.counters["file_rows"] = static_cast<double>(f.dayRows);
    run(state, f.day, dateOf(kDayEnd - 1.1), dateOf(kDayEnd));
}

void BM_YearFileLastDay(benchmark::State& state) {
    const BenchFiles& f = files();
    if (!f.ok) {
        state.SkipWithError("cannot make the files");
        return;
    }
    state.counters["file_rows"] = static_cast<double>(f.yearRows);
    run(state, f.year, dateOf(kDayEnd - 1.1), dateOf(kDayEnd));
}

BENCHMARK(BM_DayFile)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_YearFileLastDay)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
