// kv840-summary-bench: a year of log at one row a second (31.5 million rows,
// made here in one transaction with its per-minute summaries, as the logger
// leaves them), and what the viewer spends on it beside a bare SQLite scan of
// the same file in the same run:
//   open     open, the row count and the first and last time;
//   year     the whole year, five series and the events, in 1000 and 2000
//            pixel columns from the summaries, with the memory it took;
//   hour     random hours of the year loaded as raw rows through the loader;
//   cache    the summaries built from the rows into a cache file, as for a
//            file that has none (KV840_BENCH_CACHE=0 leaves it out);
//   bare     one SELECT of the same columns over the whole year, stepped
//            through, and over one of the hours.
// Figures are wall-clock milliseconds on a warm page cache, with the
// processor time of the thread beside them. KV840_BENCH_DAYS makes a shorter
// file, KV840_BENCH_DIR puts it elsewhere than the current directory (the
// year takes some 5 GB there); it is deleted at the end.
#include "graph_appearance.h"
#include "graph_model.h"
#include "graph_renderer.h"
#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"
#include "summary_cache.h"
#include "summary_columns.h"
#include "summary_table.h"
#include "viewer_data.h"
#include "viewer_view.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <string>

namespace {

using namespace kv840;

class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

constexpr double kFirstDay = 45658.0; // 1 January 2025
constexpr int kSeries[] = {column::kTemperature, column::kTemperature + 1, column::kTemperature + 2,
                           column::kTemperature + 3, column::kSetpoint};

struct Timer {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = threadMs();

    static double threadMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    double wallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
            .count();
    }
    double cpuMs() const { return threadMs() - cpu; }
};

// Peak resident memory (kB) since the last resetPeak().
long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The year: one row a second, a logging run a week with a minute's pause
// before it, an event every 10 minutes for 30 s, a sensor broken an hour a
// day, and the summaries of every minute written beside the rows.
bool makeYear(const QString& path, int days, int64_t& rows) {
    CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    if (!db.SetPath(path) || db.Open(true) != db::kOk || db.OpenTable(true) != db::kOk) {
        return false;
    }
    DBConnection& connection = db.connection();
    sqlite3* handle = connection.handle();
    // Written once and thrown away: no journal, no syncing.
    if (!connection.execute("PRAGMA journal_mode=OFF") ||
        !connection.execute("PRAGMA synchronous=OFF") || !connection.execute("BEGIN")) {
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    const char* sql = "INSERT INTO KV840_table (Time, Event, temp1, temp2, temp3, temp4, sp1, sp2, "
                      "sp3, sp4, device_status, device_error, lumora_error, device_id, "
                      "device_firmware) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 3, 0, "
                      "?11, 2, 55)";
    if (sqlite3_prepare_v2(handle, sql, -1, &insert, nullptr) != SQLITE_OK) {
        return false;
    }
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    BucketSummary minute;
    BucketSummary hour;
    const int64_t seconds = int64_t{days} * 86400;
    bool ok = true;
    for (int64_t s = 0; s < seconds && ok; ++s) {
        if (s % 604800 >= 604740 && s % 604800 < 604800) {
            continue; // the pause before the next week's run
        }
        const double time = kFirstDay + static_cast<double>(s) / 86400.0;
        SummaryRow row;
        row.timed = true;
        row.time = time;
        row.runStart = s % 604800 == 0;
        row.mask = (s % 600 < 30) ? 256u : 0u;
        const double phase = static_cast<double>(s) / 3600.0;
        const bool broken = s % 86400 >= 36000 && s % 86400 < 39600;
        const double values[] = {150.0 + 5.0 * std::sin(phase) + noise(random),
                                 45.0 + 2.0 * std::sin(phase / 3.0) + noise(random),
                                 -18.0 + noise(random),
                                 22.0 + std::sin(phase / 24.0) + noise(random),
                                 150.0,
                                 45.0,
                                 -18.0,
                                 30.0};
        sqlite3_bind_double(insert, 1, time);
        sqlite3_bind_text(insert, 2, row.runStart ? "EVENT_START" : "", -1, SQLITE_STATIC);
        for (int i = 0; i < summary::kSeriesCount; ++i) {
            if (i == 2 && broken) {
                sqlite3_bind_null(insert, 3 + i);
            } else {
                sqlite3_bind_double(insert, 3 + i, values[i]);
                row.values[static_cast<std::size_t>(i)] = values[i];
            }
        }
        sqlite3_bind_int64(insert, 11, *row.mask);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ++rows;
        const int64_t m = summaryMinute(time);
        if (minute.rows > 0 && m != minute.key) {
            ok = ok && writeBucket(connection, SummaryLevel::Minute, db.columns(), minute);
            minute = BucketSummary{};
        }
        if (hour.rows > 0 && summaryHour(m) != hour.key) {
            ok = ok && writeBucket(connection, SummaryLevel::Hour, db.columns(), hour);
            hour = BucketSummary{};
        }
        minute.key = m;
        hour.key = summaryHour(m);
        minute.add(row);
        hour.add(row);
    }
    sqlite3_finalize(insert);
    ok = ok && writeBucket(connection, SummaryLevel::Minute, db.columns(), minute) &&
         writeBucket(connection, SummaryLevel::Hour, db.columns(), hour);
    const std::string totals = "UPDATE " + std::string(summary::kInfoTable) +
                               " SET rows = " + std::to_string(rows) +
                               ", last_rowid = (SELECT max(rowid) FROM KV840_table)";
    ok = ok && connection.execute(totals) && connection.execute("COMMIT");
    ok = ok && summaryState(connection) == SummaryState::InStep;
    db.Close();
    return ok;
}

struct Viewer {
    CLanguage language;
    LanguageTexts texts{language};
    NoMessages messages;
    CMeasurementDB db{texts, messages};
};

bool bareScan(const QString& path, double from, double to, int64_t& rows) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT Time, Event, temp1, temp2, temp3, temp4, sp1, lumora_error FROM "
                      "KV840_table WHERE Time BETWEEN ?1 AND ?2 ORDER BY Time";
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_bind_double(stmt, 1, from) == SQLITE_OK &&
              sqlite3_bind_double(stmt, 2, to) == SQLITE_OK;
    volatile double sum = 0.0;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < 8; ++c) {
            sum = sum + (c == 1 ? static_cast<double>(sqlite3_column_bytes(stmt, c))
                                : sqlite3_column_double(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

void line(const char* what, const Timer& t, const std::string& more = {}) {
    std::printf("%-34s %9.1f ms wall %9.1f ms cpu  %s\n", what, t.wallMs(), t.cpuMs(),
                more.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The graph's picture needs fonts, so a GUI application without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* daysText = std::getenv("KV840_BENCH_DAYS");
    const int days = std::clamp(daysText != nullptr ? std::atoi(daysText) : 365, 1, 366);
    const char* where = std::getenv("KV840_BENCH_DIR");
    QTemporaryDir dir(QDir(where != nullptr ? QString::fromLocal8Bit(where) : QDir::currentPath())
                          .filePath(QStringLiteral("kv840-summary-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no directory for the file\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("year.mdb"));
    int64_t rows = 0;
    {
        Timer made;
        if (!makeYear(path, days, rows)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        line("made the file", made,
             std::to_string(rows) + " rows, " + std::to_string(QFileInfo(path).size() / (1 << 20)) +
                 " MB");
    }
    const double lastTime = kFirstDay + static_cast<double>(days) - 1.0 / 86400.0;
    const std::vector<int> series(std::begin(kSeries), std::end(kSeries));

    // The file was just written, so the page cache is warm for every figure below.
    {
        Timer bare;
        int64_t bareRows = 0;
        if (!bareScan(path, kFirstDay, lastTime, bareRows)) {
            return 1;
        }
        line("bare scan, whole file", bare, std::to_string(bareRows) + " rows");
    }
    {
        Viewer viewer;
        Timer bare;
        int64_t counted = 0;
        if (viewer.db.SetPath(path, DBAccess::Reading) && viewer.db.Open(false) == db::kOk) {
            DBStatement count(viewer.db.connection(), "SELECT count(*) FROM KV840_table");
            count.step();
            counted = count.columnInt(0);
        }
        line("bare count(*)", bare, std::to_string(counted) + " rows");
    }

    Viewer viewer;
    {
        Timer open;
        int32_t count = 0;
        DBDateTime first;
        DBDateTime last;
        const bool ok =
            viewer.db.SetPath(path, DBAccess::Reading) && viewer.db.Open(false) == db::kOk &&
            viewer.db.OpenTable(false) == db::kOk && viewer.db.GetRecordCount(count) == db::kOk &&
            viewer.db.GetFirstTime(first) == db::kOk && viewer.db.GetLastTime(last) == db::kOk;
        line("open: count, first, last", open,
             std::to_string(count) + " rows" + (ok && count == rows ? "" : " WRONG"));
    }
    for (const int width : {1000, 2000}) {
        resetPeak();
        const long before = residentKb();
        Timer year;
        ColumnSummaries columns;
        const ColumnMap map = uniformColumns(kFirstDay, lastTime, width);
        const ViewerLoadResult result = LoadColumnSummaries(
            viewer.db, viewer.db.connection(), series, kFirstDay, lastTime, map, columns);
        const std::string what = "whole file, 5 series, " + std::to_string(width) + " columns";
        line(what.c_str(), year,
             std::to_string(columns.hours) + " hours + " + std::to_string(columns.minutes) +
                 " minutes + " + std::to_string(columns.rawRows) + " rows, peak +" +
                 std::to_string((peakKb() - before) / 1024) + " MB" + (result.ok ? "" : " FAILED"));
    }
    for (const bool withEvents : {false, true}) {
        // As the viewer shows the whole file: the view's load at the graph's own columns (a
        // 1000-pixel-wide plot), the points handed to the graph's series, and the picture;
        // then the same with the event list of the whole file, which reads the rows of every
        // minute in which the mask changed.
        resetPeak();
        const long before = residentKb();
        Timer drawn;
        GraphModel model;
        for (std::size_t s = 0; s < series.size(); ++s) {
            model.AddSeries(0x40c040u + 0x303000u * static_cast<uint32_t>(s));
        }
        model.SetTimeRange(kFirstDay, lastTime);
        model.setClientSize(1060, 500);
        model.render();
        const std::optional<ViewerColumnGrid> grid = viewerColumnGrid(model);
        std::vector<std::vector<ViewerPoint>> points;
        std::vector<ViewerEventStep> steps;
        ViewerViewKind kind = ViewerViewKind::Span;
        const ViewerLoadResult result =
            LoadView(viewer.db, &viewer.db.connection(), series,
                     ViewerDateRange{kFirstDay, lastTime}, grid ? &*grid : nullptr,
                     kViewerRawRowLimit, points, withEvents ? &steps : nullptr, kind);
        std::size_t held = 0;
        for (std::size_t s = 0; s < points.size(); ++s) {
            held += points[s].size();
            model.SetSeriesPoints(
                static_cast<int>(s),
                std::make_shared<const std::vector<ViewerPoint>>(std::move(points[s])));
        }
        model.RecalcValueRange(false);
        GraphRenderer renderer;
        QImage picture = GraphRenderer::makePicture(QSize(1060, 500), model);
        renderer.render(picture, model, GraphAppearance{});
        line(withEvents ? "the same with the event list" : "whole file as the viewer draws it",
             drawn,
             std::to_string(held) + " points, " + std::to_string(steps.size()) +
                 " event steps, peak +" + std::to_string((peakKb() - before) / 1024) + " MB" +
                 (result.ok && grid && kind == ViewerViewKind::Visible ? "" : " FAILED"));
    }
    std::mt19937 random(2);
    double worstHour = 0.0;
    double hoursMs = 0.0;
    constexpr int kHours = 20;
    int64_t hourPoints = 0;
    for (int i = 0; i < kHours; ++i) {
        const double from =
            kFirstDay + static_cast<double>(random() % static_cast<unsigned>(days * 24)) / 24.0;
        Timer hour;
        std::vector<std::vector<ViewerPoint>> points;
        std::vector<ViewerEventStep> steps;
        LoadPeriod(viewer.db, series, ViewerDateRange{from, from + 1.0 / 24.0}, points, &steps);
        worstHour = std::max(worstHour, hour.wallMs());
        hoursMs += hour.wallMs();
        hourPoints += static_cast<int64_t>(points.empty() ? 0 : points[0].size());
    }
    std::printf("%-34s %9.1f ms wall mean, %.1f ms worst, %lld points of a series each\n",
                "an hour as raw rows, 5 series", hoursMs / kHours, worstHour,
                static_cast<long long>(hourPoints / kHours));
    {
        Timer bare;
        int64_t hourRows = 0;
        const double from = kFirstDay + static_cast<double>(days / 2);
        bareScan(path, from, from + 1.0 / 24.0, hourRows);
        line("bare scan, one hour", bare, std::to_string(hourRows) + " rows");
    }
    const char* cacheText = std::getenv("KV840_BENCH_CACHE");
    if (cacheText == nullptr || std::atoi(cacheText) != 0) {
        QTemporaryDir cacheDir(dir.filePath(QStringLiteral("cache-XXXXXX")));
        resetPeak();
        const long before = residentKb();
        Timer cache;
        QString error;
        const SummaryBuild built = buildSummaryCache(viewer.db, cacheDir.path(), {}, error);
        line("cache built from the rows", cache,
             std::string(built == SummaryBuild::Done ? "" : "FAILED ") + "peak +" +
                 std::to_string((peakKb() - before) / 1024) + " MB");
    }
    return 0;
}
