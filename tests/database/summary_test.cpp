// Per-minute summaries and the column summaries drawn from them: equal to the
// same reduction of the rows the loaders read, kept by the logger row by row,
// cached outside a file that has none without changing a byte of it.
#include "summary_cache.h"
#include "summary_columns.h"
#include "summary_table.h"
#include "viewer_data.h"
#include "viewer_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <random>

namespace kv840::test {
namespace {

constexpr double kStart = 45000.0; // 15 March 2023, midnight
constexpr int kSeries = summary::kSeriesCount;

// One generated row, every value as it is bound.
struct GenRow {
    DBValue time;
    DBValue event;
    DBValue mask;
    std::array<DBValue, kSeries> values;
};

// Rows of a logger's life over a few days: irregular periods, equal times, the
// clock put back an hour, logging runs, a lost link (every value null),
// broken sensors, null masks, and values and times that are not numbers.
std::vector<GenRow> makeRows(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<GenRow> rows;
    double t = kStart + 0.3;
    uint32_t mask = 0;
    int linkLost = 0;
    int sensorBroken = 0;
    for (int i = 0; i < count; ++i) {
        GenRow row;
        if (unit(random) > 0.02) {
            t += (1.0 + static_cast<double>(random() % 17)) / 86400.0;
        }
        if (i == count / 2) {
            t -= 1.0 / 24.0;
        }
        row.time = t;
        if (unit(random) < 0.01) {
            row.time = DBValue{};
        } else if (i == count / 3) {
            row.time = QStringLiteral("n/a");
        }
        const bool start = i == 0 || unit(random) < 1.0 / 3000.0;
        row.event = start ? QStringLiteral("EVENT_START") : QString();
        if (unit(random) < 0.01) {
            mask ^= 1u << (random() % 10);
        }
        row.mask = unit(random) < 0.03 ? DBValue{} : DBValue{int64_t{mask}};
        if (linkLost == 0 && unit(random) < 1.0 / 2000.0) {
            linkLost = 20 + static_cast<int>(random() % 180);
        }
        if (sensorBroken == 0 && unit(random) < 1.0 / 3000.0) {
            sensorBroken = 50 + static_cast<int>(random() % 400);
        }
        for (int s = 0; s < kSeries; ++s) {
            DBValue& value = row.values[static_cast<std::size_t>(s)];
            const double v =
                std::round((20.0 * s + 10.0 * std::sin(t * 50.0 + s) + unit(random)) * 10.0) / 10.0;
            const double roll = unit(random);
            if (linkLost > 0 || (s == 2 && sensorBroken > 0) || roll < 0.05) {
                value = DBValue{};
            } else if (roll < 0.051) {
                value = QStringLiteral("err");
            } else if (roll < 0.06) {
                value = static_cast<int64_t>(v);
            } else {
                value = v;
            }
        }
        linkLost = std::max(linkLost - 1, 0);
        sensorBroken = std::max(sensorBroken - 1, 0);
        rows.push_back(row);
    }
    return rows;
}

void bindValue(sqlite3_stmt* statement, int index, const DBValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(statement, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(statement, index, *d);
    } else if (const auto* s = std::get_if<QString>(&value)) {
        sqlite3_bind_text(statement, index, s->toUtf8().constData(), -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

// Writes `rows` from outside the program, in one transaction, as a tool that
// knows nothing of the summaries would.
void insertRaw(const QString& path, const std::vector<GenRow>& rows) {
    RawDb raw(path);
    raw.exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(),
                                 "INSERT INTO KV840_table (Time, Event, lumora_error, temp1, temp2,"
                                 " temp3, temp4, sp1, sp2, sp3, sp4) VALUES (?1, ?2, ?3, ?4, ?5,"
                                 " ?6, ?7, ?8, ?9, ?10, ?11)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const GenRow& row : rows) {
        bindValue(insert, 1, row.time);
        bindValue(insert, 2, row.event);
        bindValue(insert, 3, row.mask);
        for (int s = 0; s < kSeries; ++s) {
            bindValue(insert, 4 + s, row.values[static_cast<std::size_t>(s)]);
        }
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    raw.exec("COMMIT");
}

void addThroughLogger(CMeasurementDB& db, const GenRow& row) {
    QStringList names{QStringLiteral("Time"), QStringLiteral("Event"),
                      QStringLiteral("lumora_error")};
    std::vector<DBValue> values{row.time, row.event, row.mask};
    for (int s = 0; s < kSeries; ++s) {
        names.append(db.columns()[static_cast<std::size_t>(summary::kFirstColumn + s)].name);
        values.push_back(row.values[static_cast<std::size_t>(s)]);
    }
    ASSERT_EQ(db.AddRow(names, values), db::kOk);
}

// The reduction the summaries must match: the loaders' points and event steps
// put into the columns one by one, and the masks of the rows read plainly.
ColumnSummaries fromRows(CMeasurementDB& db, const QString& path, const std::vector<int>& columns,
                         double from, double to, const ColumnMap& map) {
    ColumnSummaries out;
    out.series.assign(columns.size(),
                      std::vector<SeriesSummary>(static_cast<std::size_t>(map.count)));
    out.events.assign(static_cast<std::size_t>(map.count), ColumnEvents{});
    std::vector<std::vector<ViewerPoint>> points;
    std::vector<ViewerEventStep> steps;
    const ViewerLoadResult loaded = LoadPeriod(db, columns, {from, to}, points, &steps);
    EXPECT_TRUE(loaded.ok) << loaded.error.description.toStdString();
    for (std::size_t s = 0; s < points.size(); ++s) {
        for (const ViewerPoint& p : points[s]) {
            const int c = map.column(p.time);
            if (c >= 0) {
                out.series[s][static_cast<std::size_t>(c)].add(p.value);
            }
        }
    }
    for (const ViewerEventStep& step : steps) {
        const int c = map.column(step.time);
        if (c >= 0) {
            out.events[static_cast<std::size_t>(c)].raised |= step.raised;
            out.events[static_cast<std::size_t>(c)].ended |= step.ended;
        }
    }
    RawDb raw(path);
    char sql[200];
    std::snprintf(sql, sizeof sql,
                  "SELECT Time, lumora_error FROM KV840_table WHERE Time BETWEEN %.17g AND %.17g"
                  " AND lumora_error IS NOT NULL",
                  from, to);
    for (const std::vector<std::string>& row : raw.rows(sql)) {
        const int c = map.column(std::stod(row[0]));
        if (c >= 0) {
            out.events[static_cast<std::size_t>(c)].active |=
                static_cast<uint32_t>(std::stoll(row[1]));
        }
    }
    return out;
}

void expectEqualColumns(const ColumnSummaries& summarised, const ColumnSummaries& rows) {
    ASSERT_EQ(summarised.series.size(), rows.series.size());
    for (std::size_t s = 0; s < rows.series.size(); ++s) {
        for (std::size_t c = 0; c < rows.series[s].size(); ++c) {
            const SeriesSummary& a = summarised.series[s][c];
            const SeriesSummary& b = rows.series[s][c];
            ASSERT_EQ(a.count, b.count) << "series " << s << " column " << c;
            if (b.count > 0) {
                ASSERT_EQ(a.first, b.first) << "series " << s << " column " << c;
                ASSERT_EQ(a.lowest, b.lowest) << "series " << s << " column " << c;
                ASSERT_EQ(a.highest, b.highest) << "series " << s << " column " << c;
                ASSERT_EQ(a.last, b.last) << "series " << s << " column " << c;
            }
        }
    }
    for (std::size_t c = 0; c < rows.events.size(); ++c) {
        ASSERT_EQ(summarised.events[c], rows.events[c]) << "column " << c;
    }
}

// Both tables of summaries, every row in bucket order.
std::vector<std::vector<std::string>> summaryRows(const QString& path) {
    RawDb db(path);
    auto rows = db.rows("SELECT * FROM KV840_summary_minute ORDER BY bucket");
    const auto hours = db.rows("SELECT * FROM KV840_summary_hour ORDER BY bucket");
    rows.insert(rows.end(), hours.begin(), hours.end());
    return rows;
}

// A log of three days written by another program, then opened for logging:
// the logger summarises it once from its rows.
class SummaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const unsigned seed = std::random_device{}();
        trace = "seed " + std::to_string(seed);
        random.seed(seed);
        rows = makeRows(random, 30000);
        insertRaw(file.path(), rows);
    }

    std::string trace;
    std::mt19937 random;
    std::vector<GenRow> rows;
    ViewerFile file;
};

TEST_F(SummaryFileTest, ColumnsFromSummariesEqualColumnsFromRows) {
    SCOPED_TRACE(trace);
    CMeasurementDB& db = file.db();
    EXPECT_EQ(summaryState(db.connection()), SummaryState::Stale);
    db.Close();
    ASSERT_EQ(db.Open(false), db::kOk);
    ASSERT_EQ(db.OpenTable(true), db::kOk); // brings the summaries in step
    ASSERT_EQ(summaryState(db.connection()), SummaryState::InStep);

    std::uniform_real_distribution<double> anywhere(kStart + 0.25,
                                                    kStart + 0.35 + 30000 * 9.2 / 86400);
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t rawRows = 0;
    for (int round = 0; round < 60; ++round) {
        double from = anywhere(random);
        double to = anywhere(random);
        if (from > to) {
            std::swap(from, to);
        }
        if (round == 0) { // everything, the rows without a time left out as the loaders do
            from = kStart;
            to = kStart + 10.0;
        } else if (round == 1) { // within one minute
            to = from + 40.0 / 86400.0;
        }
        // Columns of hours and of seconds alike.
        const int widest = round % 2 == 0 ? 60 : 2500;
        const int width = round == 2 ? 1 : 1 + static_cast<int>(random() % widest);
        std::vector<int> columns;
        for (int s = 0, n = 1 + static_cast<int>(random() % 5); s < n; ++s) {
            columns.push_back(summary::kFirstColumn + static_cast<int>(random() % kSeries));
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(width) + " columns");
        const ColumnMap map = uniformColumns(from, to, width);
        ColumnSummaries summarised;
        const ViewerLoadResult result =
            LoadColumnSummaries(db, db.connection(), columns, from, to, map, summarised);
        ASSERT_TRUE(result.ok) << result.error.description.toStdString();
        expectEqualColumns(summarised, fromRows(db, file.path(), columns, from, to, map));
        hours += summarised.hours;
        minutes += summarised.minutes;
        rawRows += summarised.rawRows;
    }
    // Every way was taken: whole hours, whole minutes and the rows of the edges.
    EXPECT_GT(hours, 100);
    EXPECT_GT(minutes, 10000);
    EXPECT_GT(rawRows, 10000);
}

TEST_F(SummaryFileTest, ColumnsOfOtherTableColumnsAreRefused) {
    CMeasurementDB& db = file.db();
    ColumnSummaries out;
    const ColumnMap map = uniformColumns(kStart, kStart + 1, 10);
    EXPECT_FALSE(LoadColumnSummaries(db, db.connection(), {column::kDeviceStatus}, kStart,
                                     kStart + 1, map, out)
                     .ok);
}

TEST_F(SummaryFileTest, RowCountIsExactWithSummariesStaleInStepAndCleared) {
    CMeasurementDB& db = file.db();
    const auto counted = [&] {
        return std::stoi(RawDb(file.path()).value("SELECT count(*) FROM KV840_table"));
    };
    int32_t count = -1;
    // Rows added behind the summaries' back: counted row by row.
    ASSERT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 30000);
    db.Close();
    ASSERT_EQ(db.Open(false), db::kOk);
    ASSERT_EQ(db.OpenTable(true), db::kOk);
    ASSERT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 30000);
    // The rows without a time are counted, not summarised.
    const int64_t timed =
        std::stoll(RawDb(file.path()).value("SELECT sum(rows) FROM KV840_summary_minute"));
    EXPECT_EQ(
        timed,
        std::stoll(RawDb(file.path())
                       .value("SELECT count(*) FROM KV840_table WHERE typeof(Time) = 'real'")));
    EXPECT_LT(timed, 30000);

    addThroughLogger(db, rows[5]);
    ASSERT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, counted());
    EXPECT_EQ(summaryState(db.connection()), SummaryState::InStep);

    ASSERT_EQ(db.ClearTable(), db::kOk);
    ASSERT_EQ(db.GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(summaryState(db.connection()), SummaryState::InStep);
    EXPECT_EQ(RawDb(file.path()).value("SELECT count(*) FROM KV840_summary_minute"), "0");
}

// The logger's summaries, row by row in whatever order the clock gives, are
// what summarising the finished file at once gives.
TEST(SummaryLoggerTest, RowByRowEqualsAllAtOnce) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<GenRow> rows = makeRows(random, 300);
    // Masks that change within the hour, and rows written late: into a minute
    // and an hour that have later rows, and at a time that is already there.
    for (int i = 20; i < 300; i += 20) {
        rows[static_cast<std::size_t>(i)].mask = int64_t{(i / 20) % 4};
    }
    // A bit raised once, by the first row of a minute.
    if (!std::holds_alternative<double>(rows[39].time)) {
        rows[39].time = kStart + 0.3 + 39 * 9.0 / 86400.0;
    }
    const double boundary = std::ceil(std::get<double>(rows[39].time) * 1440.0) / 1440.0;
    rows[40].time = boundary + 0.1 / 86400.0;
    rows[40].mask = int64_t{1} << 20;
    rows[150].time = kStart + 0.3 + 100 * 8.0 / 86400.0;
    rows[151].time = rows[120].time = kStart + 0.305;
    rows[200].time = kStart + 0.3 + 30.0 / 86400.0;
    ViewerFile file;
    for (const GenRow& row : rows) {
        addThroughLogger(file.db(), row);
    }
    int32_t count = 0;
    ASSERT_EQ(file.db().GetRecordCount(count), db::kOk);
    EXPECT_EQ(count, 300);

    QTemporaryDir cacheDir;
    ViewerFile copy; // the same rows, summarised when the logger opens them
    copy.db().Close();
    insertRaw(copy.path(), rows);
    ASSERT_EQ(copy.db().Open(false), db::kOk);
    ASSERT_EQ(copy.db().OpenTable(true), db::kOk);
    const auto logged = summaryRows(file.path());
    EXPECT_GT(logged.size(), 20u);
    EXPECT_EQ(logged, summaryRows(copy.path()));
    EXPECT_EQ(RawDb(file.path()).rows("SELECT rows, last_rowid FROM KV840_summary_info"),
              RawDb(copy.path()).rows("SELECT rows, last_rowid FROM KV840_summary_info"));
}

// A bulk writer's transaction (the demo history's) takes rows and summaries
// alike: both stay when it commits, both go when it rolls back.
TEST(SummaryLoggerTest, RowsInTheCallersTransactionKeepTheirSummaries) {
    std::mt19937 random(3);
    const std::vector<GenRow> rows = makeRows(random, 40);
    ViewerFile file;
    CMeasurementDB& db = file.db();
    DBConnection& connection = db.connection();
    for (const bool keep : {false, true}) {
        ASSERT_TRUE(connection.execute("BEGIN"));
        for (const GenRow& row : rows) {
            addThroughLogger(db, row);
        }
        ASSERT_TRUE(connection.execute(keep ? "COMMIT" : "ROLLBACK"));
        int32_t count = -1;
        ASSERT_EQ(db.GetRecordCount(count), db::kOk);
        EXPECT_EQ(count, keep ? 40 : 0);
        EXPECT_EQ(summaryState(connection), SummaryState::InStep);
        EXPECT_EQ(
            RawDb(file.path()).value("SELECT coalesce(sum(rows), 0) FROM KV840_summary_minute"),
            RawDb(file.path())
                .value("SELECT count(*) FROM KV840_table"
                       " WHERE typeof(Time) = 'real'"));
    }
}

// A file without summaries (older, or from elsewhere) viewed: its bytes and
// its directory stay as they were, the summaries go to the user's cache.
TEST(SummaryCacheTest, ViewingAFileWithoutSummariesChangesNoByteOfIt) {
    QTemporaryDir cacheHome;
    ASSERT_TRUE(cacheHome.isValid());
    const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    const QString cacheDir = summaryCacheDirectory();
    EXPECT_TRUE(cacheDir.startsWith(cacheHome.path())) << cacheDir.toStdString();

    std::mt19937 random(7);
    const std::vector<GenRow> rows = makeRows(random, 20000);
    QString path;
    QTemporaryDir logDir;
    {
        EnglishTexts english;
        RecordingMessages messages;
        CMeasurementDB writer(english.texts, messages);
        path = logDir.filePath(QStringLiteral("old.mdb"));
        ASSERT_TRUE(writer.SetPath(path));
        ASSERT_EQ(writer.Open(true), db::kOk);
        ASSERT_EQ(writer.OpenTable(true), db::kOk);
        writer.Close();
        insertRaw(path, rows);
        RawDb(path).exec("DROP TABLE KV840_summary_minute; DROP TABLE KV840_summary_hour;"
                         " DROP TABLE KV840_summary_info;"
                         " PRAGMA journal_mode=DELETE");
    }
    const QByteArray before = fileBytes(path);
    const QStringList listing = QDir(logDir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    EnglishTexts english;
    RecordingMessages messages;
    CMeasurementDB viewer(english.texts, messages);
    ASSERT_TRUE(viewer.SetPath(path, DBAccess::Reading));
    ASSERT_EQ(viewer.Open(false), db::kOk);
    ASSERT_EQ(viewer.OpenTable(false), db::kOk);
    DBConnection cache;
    EXPECT_EQ(findSummaries(viewer, cacheDir, cache), SummarySource::None);
    int64_t count = 0;
    ASSERT_EQ(exactRowCount(viewer, cacheDir, count), db::kOk);
    EXPECT_EQ(count, 20000);

    // Stopped on the way: nothing is left.
    std::atomic<bool> cancel{false};
    int64_t reported = 0;
    SummaryProgress progress{[&](int64_t done, int64_t) {
                                 reported = done;
                                 cancel = true;
                             },
                             &cancel};
    QString error;
    EXPECT_EQ(buildSummaryCache(viewer, cacheDir, progress, error), SummaryBuild::Cancelled);
    EXPECT_GT(reported, 0);
    EXPECT_TRUE(QDir(cacheDir).entryList(QDir::Files).isEmpty());

    cancel = false;
    progress.report = [&](int64_t done, int64_t total) {
        EXPECT_LE(done, std::max<int64_t>(total, 1));
        reported = done;
    };
    ASSERT_EQ(buildSummaryCache(viewer, cacheDir, progress, error), SummaryBuild::Done)
        << error.toStdString();
    EXPECT_EQ(QDir(cacheDir).entryList(QDir::Files).size(), 1);
    ASSERT_EQ(findSummaries(viewer, cacheDir, cache), SummarySource::Cache);
    count = 0;
    ASSERT_EQ(exactRowCount(viewer, cacheDir, count), db::kOk);
    EXPECT_EQ(count, 20000);

    const double from = kStart + 0.3;
    const double to = kStart + 1.5;
    const ColumnMap map = uniformColumns(from, to, 700);
    const std::vector<int> columns{summary::kFirstColumn, summary::kFirstColumn + 2,
                                   summary::kFirstColumn + 7};
    ColumnSummaries summarised;
    ASSERT_TRUE(LoadColumnSummaries(viewer, cache, columns, from, to, map, summarised).ok);
    EXPECT_GT(summarised.minutes, 0);
    expectEqualColumns(summarised, fromRows(viewer, path, columns, from, to, map));
    viewer.Close();
    cache.close();

    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(QDir(logDir.path()).entryList(QDir::AllEntries | QDir::Hidden), listing);

    // A changed file has no cache until one is built again.
    RawDb(path).exec("INSERT INTO KV840_table (Time) VALUES (45100.5)");
    EXPECT_FALSE(openSummaryCache(path, cacheDir, cache));

    if (oldCacheHome.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
    } else {
        qputenv("XDG_CACHE_HOME", oldCacheHome);
    }
}

} // namespace
} // namespace kv840::test
