/*
 * Keeps per-minute and per-hour summaries of the log table in three side tables: minute buckets,
 * hour buckets, and a one-row totals table holding a row count, the last rowid and a version.
 * fillSummary rebuilds them by scanning the log in time order, while addRowToSummary reads one
 * inserted row back by rowid, bumps the totals and patches that row's minute and hour buckets.
 * summaryState compares the stored totals with the log's largest rowid and the version to tell
 * missing, stale and in-step summaries apart. The in-memory summaries take rows in order through
 * add, merge appends a later run, and readBucketRow and writeBucket map them to bucket rows.
 */
#include "summary_table.h"

#include "logger_row.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace kv840 {
namespace {

// The columns of a bucket before its series, in the order the statements below use.
constexpr const char* kBucketColumns[] = {"bucket",    "rows",     "t_first", "t_last",
                                          "starts",    "ev_first", "ev_last", "ev_or",
                                          "ev_raised", "ev_ended"};
// Index of the first series column in a bucket row, which is the number of fixed columns above.
// Each series then takes kPerSeries columns, so the series at position p of the list starts at
// kBucketBase + kPerSeries * p.
constexpr int kBucketBase = static_cast<int>(std::size(kBucketColumns));
constexpr int kPerSeries = 5;

// Column and table names from the definitions are wrapped in double quotes so the engine reads
// them as identifiers.
std::string quoted(const std::string& identifier) {
    return '"' + identifier + '"';
}

std::string quoted(const QString& identifier) {
    return quoted(identifier.toStdString());
}

const std::string& logTable() {
    // Function-local statics are built on the first call and then returned unchanged by every
    // later call.
    static const std::string name = quoted(QString::fromLatin1(db::kTableName));
    return name;
}

// Any level other than Minute gets the hour table.
const std::string& bucketTable(SummaryLevel level) {
    static const std::string minutes = quoted(std::string(summary::kMinuteTable));
    static const std::string hours = quoted(std::string(summary::kHourTable));
    return level == SummaryLevel::Minute ? minutes : hours;
}

const std::string& infoTable() {
    static const std::string name = quoted(std::string(summary::kInfoTable));
    return name;
}

// The indices 0 to kSeriesCount - 1, for the callers that read or write every series of a bucket.
std::vector<int> allSeries() {
    std::vector<int> all(summary::kSeriesCount);
    for (int i = 0; i < summary::kSeriesCount; ++i) {
        all[static_cast<std::size_t>(i)] = i;
    }
    return all;
}

// Every column of a bucket, series included, as a SELECT list or an INSERT's names.
std::string bucketColumnList(const std::vector<DBColumnDef>& columns,
                             const std::vector<int>& series) {
    // With series {0}, this gives the ten fixed names followed by the n_, lo_, hi_, first_ and
    // last_ columns of series 0. readBucketRow's column indices and writeBucket's value order both
    // depend on this exact order.
    std::string list;
    for (const char* name : kBucketColumns) {
        list += (list.empty() ? "" : ", ") + quoted(std::string(name));
    }
    for (const int index : series) {
        for (const std::string& name : summarySeriesColumns(columns, index)) {
            list += ", " + quoted(name);
        }
    }
    return list;
}

std::optional<int64_t> optionalInt(const DBStatement& query, int column) {
    return query.isNull(column) ? std::nullopt : std::optional<int64_t>(query.columnInt(column));
}

// Gives SQL NULL when `present` is false, so an empty series or event run is stored as NULL rather
// than as a leftover number.
DBValue nullable(bool present, int64_t value) {
    return present ? DBValue{value} : DBValue{};
}

DBValue nullable(bool present, double value) {
    return present ? DBValue{value} : DBValue{};
}

// SQLite parameters are numbered from 1, so values[i] binds to ?(i+1). Binding stops at the first
// failure.
bool bindAll(DBStatement& statement, const std::vector<DBValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!statement.bind(static_cast<int>(i) + 1, values[i])) {
            return false;
        }
    }
    return true;
}

// One value of the connection's first result row; false on a failure or no row.
bool single(DBConnection& connection, const std::string& sql, int64_t& value,
            const std::vector<DBValue>& parameters = {}) {
    DBStatement query(connection, sql);
    if (!query.ok() || !bindAll(query, parameters) || query.step() != DBStatement::Step::Row) {
        return false;
    }
    // A NULL result is read as 0, so max(rowid) on an empty log yields 0 rather than a failure.
    value = query.isNull(0) ? 0 : query.columnInt(0);
    return true;
}

// `exists` is written only when the query succeeds. A false return means the engine failed, not
// that the table is absent.
bool tableExists(DBConnection& connection, const char* name, bool& exists) {
    int64_t count = 0;
    if (!single(connection, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                count, {QString::fromLatin1(name)})) {
        return false;
    }
    exists = count != 0;
    return true;
}

// Replaces the single totals row by deleting and then inserting. The version stored is always the
// current kVersion, whatever info.version holds.
bool writeInfo(DBConnection& connection, const SummaryInfo& info) {
    if (!connection.execute("DELETE FROM " + infoTable())) {
        return false;
    }
    DBStatement insert(connection, "INSERT INTO " + infoTable() +
                                       " (rows, last_rowid, version) VALUES (?1, ?2, ?3)");
    return insert.ok() &&
           bindAll(insert, {info.rows, info.lastRowId, int64_t{summary::kVersion}}) &&
           insert.step() == DBStatement::Step::Done;
}

} // namespace

int64_t summaryMinute(double time) {
    // Clamping before scaling keeps the product inside the int64_t range for extreme or infinite
    // times.
    const double bounded = std::clamp(time, -summary::kTimeBound, summary::kTimeBound);
    // floor rather than a bare cast sends negative times to the minute below: a product of -0.5
    // gives -1, where truncation would give 0.
    return static_cast<int64_t>(std::floor(bounded * summary::kMinutesPerDay));
}

int64_t summaryHour(int64_t minute) {
    const int64_t hour = minute / summary::kMinutesPerHour;
    // Integer division truncates toward zero, so a negative remainder steps one hour down. Minute
    // -1 gives hour -1, not 0, which keeps each hour's keys to a contiguous run of minutes.
    return minute % summary::kMinutesPerHour < 0 ? hour - 1 : hour;
}

// The first value sets first, lowest and highest. Each value after it widens the range, and every
// value becomes last.
void SeriesSummary::add(double value) {
    if (count == 0) {
        first = lowest = highest = value;
    } else {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    last = value;
    ++count;
}

// `later` must follow this run in time: first comes from the earlier run and last from the later
// one. An empty later changes nothing, and an empty this takes later whole.
void SeriesSummary::merge(const SeriesSummary& later) {
    if (later.count == 0) {
        return;
    }
    if (count == 0) {
        *this = later;
        return;
    }
    lowest = std::min(lowest, later.lowest);
    highest = std::max(highest, later.highest);
    last = later.last;
    count += later.count;
}

// raised gathers bits that went from 0 to 1 between consecutive masks, and ended gathers bits that
// went from 1 to 0. The first mask counts as neither. Example: last 0b0110 and mask 0b0011 give
// changed 0b0101, so raised gets 0b0001 and ended gets 0b0100.
void EventSummary::add(uint32_t mask) {
    if (!any) {
        any = true;
        first = last = ored = mask;
        return;
    }
    const uint32_t changed = mask ^ last;
    raised |= changed & mask;
    ended |= changed & last;
    ored |= mask;
    last = mask;
}

// Rows must arrive in table order: time then rowid. The key is left for the caller to set. A row
// without a mask leaves the events alone, and a missing value leaves its series alone.
void BucketSummary::add(const SummaryRow& row) {
    if (rows == 0) {
        firstTime = row.time;
    }
    lastTime = row.time;
    ++rows;
    runStarts += row.runStart ? 1 : 0;
    if (row.mask) {
        events.add(*row.mask);
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (row.values[i]) {
            series[i].add(*row.values[i]);
        }
    }
}

// Joins a bucket that directly follows this one. The key is this bucket's own even when an empty
// this takes everything else from later.
void BucketSummary::merge(const BucketSummary& later) {
    if (later.rows == 0) {
        return;
    }
    if (rows == 0) {
        const int64_t own = key;
        *this = later;
        key = own;
        return;
    }
    lastTime = later.lastTime;
    rows += later.rows;
    runStarts += later.runStarts;
    if (later.events.any) {
        if (!events.any) {
            events = later.events;
        } else {
            // The step from this run's last mask to the later run's first mask is counted as add
            // would count it. Example: last 0b10 and later.first 0b01 add 0b01 to raised and 0b10
            // to ended.
            const uint32_t changed = later.events.first ^ events.last;
            events.raised |= (changed & later.events.first) | later.events.raised;
            events.ended |= (changed & events.last) | later.events.ended;
            events.ored |= later.events.ored;
            events.last = later.events.last;
        }
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        series[i].merge(later.series[i]);
    }
}

// Result columns are 0 time, 1 run-start flag, 2 program-events mask, then the series from
// kFirstColumn on. readSummaryRow reads them by these positions. IS yields 0 instead of NULL for a
// null event.
std::string summaryRowSql(const std::vector<DBColumnDef>& columns, const std::string& tail) {
    // The run start is compared by the engine as the viewer's loaders compare it.
    std::string sql = "SELECT " + quoted(columns[column::kTime].name) + ", (" +
                      quoted(columns[column::kEvent].name) + " IS '" + kEventStart + "'), " +
                      quoted(columns[column::kProgramEvents].name);
    for (int i = 0; i < summary::kSeriesCount; ++i) {
        sql += ", " + quoted(columns[static_cast<std::size_t>(summary::kFirstColumn + i)].name);
    }
    return sql + " FROM " + logTable() + ' ' + tail;
}

SummaryRow readSummaryRow(const DBStatement& query) {
    SummaryRow row;
    const int timeType = query.columnType(0);
    row.time = query.columnDouble(0);
    // Only a numeric, finite time is summarised. Text or NULL times still produce some double
    // here, but timed stays false.
    row.timed = (timeType == SQLITE_FLOAT || timeType == SQLITE_INTEGER) && std::isfinite(row.time);
    row.runStart = query.columnInt(1) != 0;
    if (!query.isNull(2)) {
        // The cast to uint32_t keeps the low 32 bits of the stored mask.
        row.mask = static_cast<uint32_t>(query.columnInt(2));
    }
    for (int i = 0; i < summary::kSeriesCount; ++i) {
        const int column = 3 + i;
        const int type = query.columnType(column);
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            row.values[static_cast<std::size_t>(i)] = query.columnDouble(column);
        } else if (type != SQLITE_NULL) {
            row.values[static_cast<std::size_t>(i)] = 0.0; // as the loaders draw text
        }
    }
    return row;
}

// The five names follow the order count, lowest, highest, first, last. That matches the offsets 0
// to 4 used by readBucketRow and writeBucket.
std::array<std::string, 5> summarySeriesColumns(const std::vector<DBColumnDef>& columns,
                                                int index) {
    const std::string name =
        columns[static_cast<std::size_t>(summary::kFirstColumn + index)].name.toStdString();
    return {"n_" + name, "lo_" + name, "hi_" + name, "first_" + name, "last_" + name};
}

bool createSummaryTables(DBConnection& connection, const std::vector<DBColumnDef>& columns) {
    // The series count is NOT NULL while the four extremes are nullable, because writeBucket
    // stores NULL for an empty series.
    std::string layout =
        " (bucket INTEGER PRIMARY KEY, rows INTEGER NOT NULL, t_first REAL NOT NULL,"
        " t_last REAL NOT NULL, starts INTEGER NOT NULL, ev_first INTEGER,"
        " ev_last INTEGER, ev_or INTEGER NOT NULL, ev_raised INTEGER NOT NULL,"
        " ev_ended INTEGER NOT NULL";
    for (int i = 0; i < summary::kSeriesCount; ++i) {
        const std::array<std::string, 5> names = summarySeriesColumns(columns, i);
        layout += ", " + quoted(names[0]) + " INTEGER NOT NULL";
        for (std::size_t k = 1; k < names.size(); ++k) {
            layout += ", " + quoted(names[k]) + " REAL";
        }
    }
    layout += ')';
    const std::string create = "CREATE TABLE IF NOT EXISTS ";
    // IF NOT EXISTS keeps existing tables and their contents, so this can run on a file that
    // already has summaries.
    if (!connection.execute(create + bucketTable(SummaryLevel::Minute) + layout) ||
        !connection.execute(create + bucketTable(SummaryLevel::Hour) + layout) ||
        !connection.execute("CREATE TABLE IF NOT EXISTS " + infoTable() +
                            " (rows INTEGER NOT NULL, last_rowid INTEGER NOT NULL,"
                            " version INTEGER NOT NULL)")) {
        return false;
    }
    int64_t present = 0;
    if (!single(connection, "SELECT count(*) FROM " + infoTable(), present)) {
        return false;
    }
    // The totals table gets a default row only when it is empty. This gives addRowToSummary's
    // UPDATE exactly one row to change.
    return present != 0 || writeInfo(connection, SummaryInfo{});
}

bool dropSummaryTables(DBConnection& connection) {
    return connection.execute("DROP TABLE IF EXISTS " + bucketTable(SummaryLevel::Minute)) &&
           connection.execute("DROP TABLE IF EXISTS " + bucketTable(SummaryLevel::Hour)) &&
           connection.execute("DROP TABLE IF EXISTS " + infoTable());
}

// Reads the first totals row only, and returns false when there is none.
bool readSummaryInfo(DBConnection& connection, SummaryInfo& info) {
    DBStatement query(connection, "SELECT rows, last_rowid, version FROM " + infoTable());
    if (!query.ok() || query.step() != DBStatement::Step::Row) {
        return false;
    }
    info.rows = query.columnInt(0);
    info.lastRowId = query.columnInt(1);
    info.version = static_cast<int>(query.columnInt(2));
    return true;
}

// found is false with a true return when the bucket does not exist. out is reset only when a row
// is found.
bool readBucket(DBConnection& connection, SummaryLevel level,
                const std::vector<DBColumnDef>& columns, int64_t key, BucketSummary& out,
                bool& found) {
    static const std::vector<int> series = allSeries();
    DBStatement query(connection, bucketSelectSql(level, columns, series, "WHERE bucket = ?1"));
    if (!query.ok() || !query.bind(1, key)) {
        return false;
    }
    const DBStatement::Step step = query.step();
    found = step == DBStatement::Step::Row;
    if (found) {
        out = BucketSummary{};
        readBucketRow(query, series, out);
    }
    return step != DBStatement::Step::Error;
}

std::string bucketSelectSql(SummaryLevel level, const std::vector<DBColumnDef>& columns,
                            const std::vector<int>& series, const std::string& tail) {
    return "SELECT " + bucketColumnList(columns, series) + " FROM " + bucketTable(level) + ' ' +
           tail;
}

// Only the listed series are read. Series not listed keep what `out` already held.
void readBucketRow(const DBStatement& query, const std::vector<int>& series, BucketSummary& out) {
    out.key = query.columnInt(0);
    out.rows = query.columnInt(1);
    out.firstTime = query.columnDouble(2);
    out.lastTime = query.columnDouble(3);
    out.runStarts = query.columnInt(4);
    const std::optional<int64_t> first = optionalInt(query, 5);
    out.events.any = first.has_value();
    out.events.first = static_cast<uint32_t>(first.value_or(0));
    out.events.last = static_cast<uint32_t>(query.columnInt(6));
    out.events.ored = static_cast<uint32_t>(query.columnInt(7));
    out.events.raised = static_cast<uint32_t>(query.columnInt(8));
    out.events.ended = static_cast<uint32_t>(query.columnInt(9));
    int column = kBucketBase;
    for (const int index : series) {
        SeriesSummary& s = out.series[static_cast<std::size_t>(index)];
        s.count = query.columnInt(column);
        s.lowest = query.columnDouble(column + 1);
        s.highest = query.columnDouble(column + 2);
        s.first = query.columnDouble(column + 3);
        s.last = query.columnDouble(column + 4);
        // A zero count resets the series, so NULL extremes, which read back as 0.0, do not pass
        // for values.
        if (s.count == 0) {
            s = SeriesSummary{};
        }
        column += kPerSeries;
    }
}

bool writeBucket(DBConnection& connection, SummaryLevel level,
                 const std::vector<DBColumnDef>& columns, const BucketSummary& bucket) {
    // Built once per level: the names come from the column definitions, the same in every
    // instance of CMeasurementDB.
    const auto make = [&columns](SummaryLevel of) {
        std::string parameters;
        const int count = kBucketBase + kPerSeries * summary::kSeriesCount;
        for (int i = 1; i <= count; ++i) {
            parameters += (i == 1 ? "?" : ", ?") + std::to_string(i);
        }
        // INSERT OR REPLACE on the bucket primary key overwrites an existing bucket with the same
        // key.
        return "INSERT OR REPLACE INTO " + bucketTable(of) + " (" +
               bucketColumnList(columns, allSeries()) + ") VALUES (" + parameters + ')';
    };
    static const std::string minutes = make(SummaryLevel::Minute);
    static const std::string hours = make(SummaryLevel::Hour);
    const std::string& sql = level == SummaryLevel::Minute ? minutes : hours;
    const EventSummary& e = bucket.events;
    // Values are in bucketColumnList's order: the ten fixed columns, then five per series.
    std::vector<DBValue> values{bucket.key,
                                bucket.rows,
                                bucket.firstTime,
                                bucket.lastTime,
                                bucket.runStarts,
                                nullable(e.any, int64_t{e.first}),
                                nullable(e.any, int64_t{e.last}),
                                int64_t{e.ored},
                                int64_t{e.raised},
                                int64_t{e.ended}};
    for (const SeriesSummary& s : bucket.series) {
        const bool any = s.count > 0;
        values.insert(values.end(), {s.count, nullable(any, s.lowest), nullable(any, s.highest),
                                     nullable(any, s.first), nullable(any, s.last)});
    }
    DBStatement insert(connection, sql);
    return insert.ok() && bindAll(insert, values) && insert.step() == DBStatement::Step::Done;
}

SummaryState summaryState(DBConnection& connection, SummaryInfo* info) {
    // Totals and table read in one snapshot: a row committed between them
    // would make summaries in step look stale.
    const bool own = connection.handle() != nullptr && sqlite3_get_autocommit(connection.handle());
    if (own && !connection.execute("BEGIN")) {
        return SummaryState::Missing;
    }
    SummaryState state = SummaryState::Missing;
    bool minutes = false;
    bool hours = false;
    bool totals = false;
    SummaryInfo read;
    int64_t lastRowId = 0;
    if (tableExists(connection, summary::kMinuteTable, minutes) &&
        tableExists(connection, summary::kHourTable, hours) &&
        tableExists(connection, summary::kInfoTable, totals) && minutes && hours && totals) {
        // InStep needs all three tables, a readable totals row, the current version, and a stored
        // last rowid equal to the log's largest rowid. A failed BEGIN or table check gives
        // Missing.
        state = readSummaryInfo(connection, read) && read.version == summary::kVersion &&
                        single(connection, "SELECT max(rowid) FROM " + logTable(), lastRowId) &&
                        lastRowId == read.lastRowId
                    ? SummaryState::InStep
                    : SummaryState::Stale;
    }
    // Ends the read snapshot. The result is not checked, since nothing was written.
    if (own) {
        connection.execute("COMMIT");
    }
    // *info is written only for InStep. Otherwise the caller's value is untouched.
    if (state == SummaryState::InStep && info != nullptr) {
        *info = read;
    }
    return state;
}

// Reads rows through `log` and writes buckets and totals through `target`, which may be two
// connections. Existing buckets are emptied first. Cancelled returns with the buckets flushed so
// far and the totals row not rewritten.
SummaryBuild fillSummary(DBConnection& log, const std::vector<DBColumnDef>& columns,
                         DBConnection& target, const SummaryProgress& progress, QString& error) {
    const auto failed = [&error](DBConnection& on) {
        error = on.lastError();
        return SummaryBuild::Failed;
    };
    if (!target.execute("DELETE FROM " + bucketTable(SummaryLevel::Minute)) ||
        !target.execute("DELETE FROM " + bucketTable(SummaryLevel::Hour))) {
        return failed(target);
    }
    // Rows without a finite time are counted, not summarised: a NULL sorts
    // below every number, text and infinities lie beyond the largest finite one.
    constexpr double kMax = std::numeric_limits<double>::max();
    const std::string time = quoted(columns[column::kTime].name);
    int64_t lastRowId = 0;
    int64_t nulls = 0;
    int64_t below = 0;
    int64_t above = 0;
    // The three counts cover exactly the rows that the BETWEEN scan below leaves out, so the
    // stored row total also includes rows that get no bucket.
    if (!single(log, "SELECT max(rowid) FROM " + logTable(), lastRowId) ||
        !single(log, "SELECT count(*) FROM " + logTable() + " WHERE " + time + " IS NULL", nulls) ||
        !single(log, "SELECT count(*) FROM " + logTable() + " WHERE " + time + " < ?1", below,
                {-kMax}) ||
        !single(log, "SELECT count(*) FROM " + logTable() + " WHERE " + time + " > ?1", above,
                {kMax})) {
        return failed(log);
    }
    // Ordering by time and then rowid brings each minute's rows together, and in the order add
    // expects.
    DBStatement scan(log, summaryRowSql(columns, "WHERE " + time + " BETWEEN ?1 AND ?2 ORDER BY " +
                                                     time + ", rowid"));
    if (!scan.ok() || !scan.bind(1, -kMax) || !scan.bind(2, kMax)) {
        return failed(log);
    }
    constexpr int64_t kReportEvery = 1 << 12;
    int64_t done = 0;
    BucketSummary minute;
    BucketSummary hour;
    for (;;) {
        const DBStatement::Step step = scan.step();
        if (step == DBStatement::Step::Error) {
            return failed(log);
        }
        if (step == DBStatement::Step::Done) {
            break;
        }
        const SummaryRow row = readSummaryRow(scan);
        const int64_t m = summaryMinute(row.time);
        // The scan is in time order, so a minute key never comes back once left: its bucket can be
        // written and forgotten. Hours are flushed the same way, independently.
        if (minute.rows > 0 && m != minute.key) {
            if (!writeBucket(target, SummaryLevel::Minute, columns, minute)) {
                return failed(target);
            }
            minute = BucketSummary{};
        }
        if (hour.rows > 0 && summaryHour(m) != hour.key) {
            if (!writeBucket(target, SummaryLevel::Hour, columns, hour)) {
                return failed(target);
            }
            hour = BucketSummary{};
        }
        // Set for every row; within a run of rows the value stays the same.
        minute.key = m;
        hour.key = summaryHour(m);
        minute.add(row);
        hour.add(row);
        // Checks cancellation and reports progress every 4096 rows. The second argument passed to
        // report is the largest rowid, not a row count.
        if (++done % kReportEvery == 0) {
            if (progress.cancel != nullptr && progress.cancel->load()) {
                return SummaryBuild::Cancelled;
            }
            if (progress.report) {
                progress.report(done, lastRowId);
            }
        }
    }
    // The last open minute and hour are never followed by a change of key, so they are written
    // here.
    if ((minute.rows > 0 && !writeBucket(target, SummaryLevel::Minute, columns, minute)) ||
        (hour.rows > 0 && !writeBucket(target, SummaryLevel::Hour, columns, hour))) {
        return failed(target);
    }
    if (!writeInfo(target,
                   SummaryInfo{done + nulls + below + above, lastRowId, summary::kVersion})) {
        return failed(target);
    }
    if (progress.report) {
        // The final report passes done twice, so a progress display can reach its end.
        progress.report(done, done);
    }
    return SummaryBuild::Done;
}

namespace {

bool addToMinute(DBConnection& connection, const std::vector<DBColumnDef>& columns,
                 const SummaryRow& row, int64_t key) {
    BucketSummary minute;
    bool found = false;
    if (!readBucket(connection, SummaryLevel::Minute, columns, key, minute, found)) {
        return false;
    }
    // The caller inserts the row before this runs. A time at or after the bucket's last time puts
    // the row at the end of the bucket's order, so add is enough.
    if (!found || row.time >= minute.lastTime) {
        // The new row comes last in the table's order: it has the largest rowid.
        minute.key = key;
        minute.add(row);
        return writeBucket(connection, SummaryLevel::Minute, columns, minute);
    }
    // Earlier than rows already there: the minute's rows are exactly those
    // between its extreme times, so it is summarised again from them.
    const std::string time = quoted(columns[column::kTime].name);
    DBStatement again(connection,
                      summaryRowSql(columns, "WHERE " + time + " BETWEEN ?1 AND ?2 ORDER BY " +
                                                 time + ", rowid"));
    // The lower bound is the smaller of the bucket's first time and the new row's time, so the
    // rescan includes the new row, which is already in the table.
    if (!again.ok() || !again.bind(1, std::min(minute.firstTime, row.time)) ||
        !again.bind(2, minute.lastTime)) {
        return false;
    }
    BucketSummary fresh;
    fresh.key = key;
    DBStatement::Step step;
    while ((step = again.step()) == DBStatement::Step::Row) {
        fresh.add(readSummaryRow(again));
    }
    return step == DBStatement::Step::Done &&
           writeBucket(connection, SummaryLevel::Minute, columns, fresh);
}

bool addToHour(DBConnection& connection, const std::vector<DBColumnDef>& columns,
               const SummaryRow& row, int64_t key) {
    BucketSummary hour;
    bool found = false;
    if (!readBucket(connection, SummaryLevel::Hour, columns, key, hour, found)) {
        return false;
    }
    // Same fast path as addToMinute: a row at or after the hour's last time extends it.
    if (!found || row.time >= hour.lastTime) {
        hour.key = key;
        hour.add(row);
        return writeBucket(connection, SummaryLevel::Hour, columns, hour);
    }
    // An hour is its minutes one after the other.
    static const std::vector<int> series = allSeries();
    DBStatement minutes(connection,
                        bucketSelectSql(SummaryLevel::Minute, columns, series,
                                        "WHERE bucket BETWEEN ?1 AND ?2 ORDER BY bucket"));
    // Minutes key * kMinutesPerHour through the next kMinutesPerHour - 1 are exactly those
    // summaryHour maps to key. Negative keys work the same way: key -1 covers minutes
    // -kMinutesPerHour through -1.
    if (!minutes.ok() || !minutes.bind(1, key * summary::kMinutesPerHour) ||
        !minutes.bind(2, key * summary::kMinutesPerHour + summary::kMinutesPerHour - 1)) {
        return false;
    }
    BucketSummary fresh;
    fresh.key = key;
    BucketSummary minute;
    DBStatement::Step step;
    while ((step = minutes.step()) == DBStatement::Step::Row) {
        // `minute` is reused across rows. Every field is overwritten because all series are read.
        readBucketRow(minutes, series, minute);
        fresh.merge(minute);
    }
    return step == DBStatement::Step::Done &&
           writeBucket(connection, SummaryLevel::Hour, columns, fresh);
}

} // namespace

// The row must already be in the log table; it is read back by rowid, and a missing row fails.
// This does no transaction handling of its own.
bool addRowToSummary(DBConnection& connection, const std::vector<DBColumnDef>& columns,
                     int64_t rowId) {
    SummaryRow row;
    {
        DBStatement query(connection, summaryRowSql(columns, "WHERE rowid = ?1"));
        if (!query.ok() || !query.bind(1, rowId) || query.step() != DBStatement::Step::Row) {
            return false;
        }
        row = readSummaryRow(query);
    }
    {
        DBStatement totals(connection,
                           "UPDATE " + infoTable() +
                               " SET rows = rows + 1, last_rowid = max(last_rowid, ?1)");
        if (!totals.ok() || !totals.bind(1, rowId) || totals.step() != DBStatement::Step::Done ||
            connection.changes() != 1) {
            return false;
        }
    }
    // A row without a finite time is counted in the totals but gets no bucket, as in fillSummary.
    if (!row.timed) {
        return true;
    }
    const int64_t key = summaryMinute(row.time);
    return addToMinute(connection, columns, row, key) &&
           addToHour(connection, columns, row, summaryHour(key));
}

// Keeps the three tables but empties the buckets and resets the totals to a default row, which
// writeInfo stamps with the current version.
bool clearSummary(DBConnection& connection) {
    return connection.execute("DELETE FROM " + bucketTable(SummaryLevel::Minute)) &&
           connection.execute("DELETE FROM " + bucketTable(SummaryLevel::Hour)) &&
           writeInfo(connection, SummaryInfo{});
}

} // namespace kv840
