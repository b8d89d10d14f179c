// The CSV export of a log at one row a second: a day and a week of every
// column into /dev/null, beside a bare SQLite scan that steps the same rows
// and reads the same columns without writing anything. The file (a week,
// 604 800 rows) is made once in the current directory unless KV840_BENCH_DIR
// names another.
//
// Counters: rows_per_s, and peak_rss_MB, the process's peak resident size so
// far: the week runs after the day, so a peak that does not grow with it shows
// that the export's memory does not depend on the range.
#include "csv_export.h"

#include "language.h"
#include "language_texts.h"
#include "measurement_db.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sqlite3.h>
#include <string>

namespace {

using namespace kv840;

constexpr int kDays = 7;
constexpr int kRowsPerDay = 86400;

class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// A log of kDays days at one row a second, made on first use.
struct BenchLog {
    BenchLog()
        : dir(QDir(std::getenv("KV840_BENCH_DIR") != nullptr
                       ? QString::fromLocal8Bit(std::getenv("KV840_BENCH_DIR"))
                       : QDir::currentPath())
                  .filePath(QStringLiteral("kv840-export-bench-XXXXXX"))),
          path(dir.filePath(QStringLiteral("KV840_db.mdb"))) {
        language.chooseLanguage(kLanguageEnglish);
        CMeasurementDB db(texts, messages);
        ok = dir.isValid() && db.SetPath(path) && db.Open(true) == db::kOk &&
             db.OpenTable(true) == db::kOk;
        db.Close();
        sqlite3* raw = nullptr;
        const QByteArray name = QFile::encodeName(path);
        ok = ok && sqlite3_open(name.constData(), &raw) == SQLITE_OK;
        const std::string sql =
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
            std::to_string(kDays * kRowsPerDay - 1) +
            ") INSERT INTO KV840_table (Time, Event, temp1, temp2, temp3, temp4, sp1, sp2, sp3, "
            "sp4, device_status, device_error, lumora_error, device_id, device_firmware) "
            "SELECT 45000 + x / 86400.0, '', 20 + (x % 1000) / 10.0, 45.5, -18.25, NULL, 150, "
            "45, -18, 0, 3, 0, x % 8192, 2, 55 FROM n";
        ok = ok && sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(raw);
    }
    static BenchLog& instance() {
        static BenchLog log;
        return log;
    }

    QTemporaryDir dir;
    QString path;
    CLanguage language;
    LanguageTexts texts{language};
    NoMessages messages;
    bool ok = false;
};

CsvTimeRange daysRange(int days) {
    return {45000.0 - 0.5 / 86400.0, 45000.0 + days - 0.5 / 86400.0};
}

void BM_CsvExport(benchmark::State& state) {
    BenchLog& log = BenchLog::instance();
    CMeasurementDB db(log.texts, log.messages);
    if (!log.ok || !db.SetPath(log.path, DBAccess::Reading) || db.Open(false) != db::kOk) {
        state.SkipWithError("cannot prepare the log");
        return;
    }
    const auto days = static_cast<int>(state.range(0));
    QFile sink(QStringLiteral("/dev/null"));
    sink.open(QIODevice::WriteOnly);
    int64_t rows = 0;
    for (auto _ : state) {
        const CsvExportResult result = writeCsv(db, {daysRange(days), csvAllColumns()}, sink);
        if (result.status != CsvExportStatus::Done) {
            state.SkipWithError("the export failed");
            break;
        }
        rows += result.rows;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_BareScan(benchmark::State& state) {
    BenchLog& log = BenchLog::instance();
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(log.path);
    if (!log.ok || sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != 0) {
        sqlite3_close(db);
        state.SkipWithError("cannot prepare the log");
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM KV840_table WHERE Time >= ?1 AND Time < ?2 ORDER BY Time, "
                       "rowid",
                       -1, &stmt, nullptr);
    const CsvTimeRange range = daysRange(static_cast<int>(state.range(0)));
    int64_t rows = 0;
    double sum = 0.0;
    for (auto _ : state) {
        sqlite3_bind_double(stmt, 1, range.from);
        sqlite3_bind_double(stmt, 2, range.to);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                sum += sqlite3_column_type(stmt, i) == SQLITE_TEXT
                           ? static_cast<double>(sqlite3_column_bytes(stmt, i))
                           : sqlite3_column_double(stmt, i);
            }
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareScan)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExport)->Arg(1)->Arg(kDays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
