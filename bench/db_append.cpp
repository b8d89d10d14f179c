// Rows appended per second by CMeasurementDB with the settings the logger
// uses (WAL journal, synchronous=FULL: every row is on disk when AddRow
// returns), on an empty table and on one that already holds a day of rows at
// the shortest period (86 400). The file lies in the current directory unless
// KV840_BENCH_DIR names another: a temporary file system would measure no
// disk at all.
//
// Counters: rows_per_s and us_per_row (wall time, which the disk flush
// dominates).
#include "language.h"
#include "language_texts.h"
#include "logger_row.h"
#include "measurement_db.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sqlite3.h>

namespace {

using namespace kv840;

class NoMessages final : public DBMessages {
public:
    void showDatabaseMessage(const DBMessage&) override {}
};

QString benchDirectory() {
    const char* dir = std::getenv("KV840_BENCH_DIR");
    return QDir(dir != nullptr ? QString::fromLocal8Bit(dir) : QDir::currentPath())
        .filePath(QStringLiteral("kv840-db-bench-XXXXXX"));
}

// Fills the table with `rows` rows a second apart in one transaction.
bool prefill(const QString& path, int rows) {
    if (rows == 0) {
        return true;
    }
    sqlite3* db = nullptr;
    const QByteArray name = path.toLocal8Bit();
    bool ok = sqlite3_open(name.constData(), &db) == SQLITE_OK;
    const std::string sql =
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
        std::to_string(rows) +
        ") INSERT INTO KV840_table (Time, Event, temp1, temp2, temp3, temp4, sp1, sp2, sp3, "
        "sp4, device_status, device_error, lumora_error, device_id, device_firmware) "
        "SELECT 45000 + x / 86400.0, '', 21, 22, 23, 24, 50, 50, 50, 50, 5, 0, 0, 2, 55 FROM n";
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BM_AddRow(benchmark::State& state) {
    QTemporaryDir dir(benchDirectory());
    CLanguage language;
    const LanguageTexts texts(language);
    NoMessages messages;
    CMeasurementDB db(texts, messages);
    const QString path = dir.filePath(QStringLiteral("KV840_db.mdb"));
    if (!dir.isValid() || !db.SetPath(path) || db.Open(true) != db::kOk ||
        db.OpenTable(true) != db::kOk || !prefill(path, static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot prepare the database file");
        return;
    }
    QStringList names;
    for (const DBColumnDef& column : db.columns()) {
        names.append(column.name);
    }
    LoggerRowInput input;
    input.now = LocalDateTime{2024, 12, 16, 9, 40, 5};
    input.deviceId = 2;
    input.firmware = 55;
    const std::vector<DBValue> row = buildLoggerRow(input);

    for (auto _ : state) {
        if (db.AddRow(names, row) != db::kOk) {
            state.SkipWithError("AddRow failed");
            break;
        }
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_AddRow)
    ->ArgName("rows_before")
    ->Arg(0)
    ->Arg(86400)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
