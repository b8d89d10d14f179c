// Per-minute summaries of the measurement table: for every minute that has
// rows, the first, lowest, highest and last value of each measurement series,
// the times of its first and last row, its run starts and what its event masks
// did. A viewer draws a long range from these at the cost of its pixel columns
// instead of its rows (see viewer/summary_columns.h).
//
// The logger keeps them in the log file itself, in "KV840_summary_minute",
// with the same per hour in "KV840_summary_hour" (so that a year is 8760 rows
// to read, not half a million) and the totals in "KV840_summary_info", and
// changes them in the transaction that adds the row, so that rows and
// summaries never disagree after a crash. Readers that know
// nothing of them see only two more tables; the measurement table and its
// index stay exactly as they were. A file without them (an older file, one
// made elsewhere) gets the same tables in a cache file outside it
// (viewer/summary_cache.h).
//
// Every row is read as the viewer's loaders read it (viewer_data.h): NULL is
// no value, REAL and INTEGER count as they are, anything else as 0; only rows
// with a finite numeric time are summarised. Minutes are numbered
// floor(time * 1440) in the file's own time (OLE days, local time), computed
// here only, so that the logger and a cache agree to the bit.
#pragma once

#include "db_connection.h"
#include "measurement_db.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv840 {

namespace summary {
inline constexpr char kMinuteTable[] = "KV840_summary_minute";
inline constexpr char kHourTable[] = "KV840_summary_hour";
inline constexpr char kInfoTable[] = "KV840_summary_info";
inline constexpr int64_t kMinutesPerHour = 60;
// The series summarised are the table columns kFirstColumn .. kFirstColumn + kSeriesCount - 1:
// the four temperatures and the four setpoints, every column the viewer can draw.
inline constexpr int kFirstColumn = column::kTemperature;
inline constexpr int kSeriesCount = 8;
inline constexpr double kMinutesPerDay = 1440.0;
// Times further than this from the epoch (in days) share the minute at the bound, which keeps
// every minute number an exact integer; no clock gets there.
inline constexpr double kTimeBound = 1e12;
// The layout of the tables; tables of another layout are made anew.
inline constexpr int kVersion = 1;
} // namespace summary

// The minute of `time` (OLE days): floor(time * 1440), limited to the bounds above.
// Non-decreasing in `time`, which is what lets a minute's rows be found by their times.
int64_t summaryMinute(double time);
// The hour of a minute: floor(minute / 60).
int64_t summaryHour(int64_t minute);

// The two tables of summaries, both of one layout: the bucket number, then the summary.
enum class SummaryLevel { Minute, Hour };

// First, lowest, highest and last of the values of one series, in row order.
struct SeriesSummary {
    int64_t count = 0; // values seen; the other members mean nothing while it is 0
    double first = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    double last = 0.0;

    void add(double value);
    // Takes in `later`, whose values all come after this one's.
    void merge(const SeriesSummary& later);
    friend bool operator==(const SeriesSummary&, const SeriesSummary&) = default;
};

// What the program-event masks of a run of rows did (rows with a NULL mask skipped).
struct EventSummary {
    bool any = false;    // a mask was seen; the rest means nothing otherwise
    uint32_t first = 0;  // the first mask
    uint32_t last = 0;   // the last mask
    uint32_t ored = 0;   // every bit set in any of them
    uint32_t raised = 0; // bits that went from clear to set between two of them
    uint32_t ended = 0;  // bits that went from set to clear between two of them

    void add(uint32_t mask);
    friend bool operator==(const EventSummary&, const EventSummary&) = default;
};

// One row of the measurement table as the summaries see it.
struct SummaryRow {
    bool timed = false; // the time is a finite number; rows without one are only counted
    double time = 0.0;
    bool runStart = false; // the event text is exactly "EVENT_START"
    std::optional<uint32_t> mask;
    std::array<std::optional<double>, summary::kSeriesCount> values;
};

// The summary of the rows of one minute or hour.
struct BucketSummary {
    int64_t key = 0;        // the minute or hour number
    int64_t rows = 0;       // rows of the bucket; 0 for a summary not yet started
    double firstTime = 0.0; // the earliest and latest time of its rows: every row whose time
    double lastTime = 0.0;  // lies between them belongs to this bucket
    int64_t runStarts = 0;
    EventSummary events;
    std::array<SeriesSummary, summary::kSeriesCount> series;

    // Adds a row of this bucket; rows must come in the table's order (time, then rowid).
    void add(const SummaryRow& row);
    // Takes in `later`, whose rows all come after this one's (a later minute of an hour).
    void merge(const BucketSummary& later);
    friend bool operator==(const BucketSummary&, const BucketSummary&) = default;
};

// The totals row.
struct SummaryInfo {
    int64_t rows = 0;      // every row of the measurement table, timed or not
    int64_t lastRowId = 0; // the largest rowid when the summaries were last brought in step
    int version = 0;
};

// "SELECT <time>, <run start>, <mask>, <series...> FROM <measurement table> " + tail, with the
// names from `columns` (CMeasurementDB::columns()); read its rows with readSummaryRow.
std::string summaryRowSql(const std::vector<DBColumnDef>& columns, const std::string& tail);
SummaryRow readSummaryRow(const DBStatement& query);

// The summary column names of series `index` (0 .. kSeriesCount - 1): count, lowest,
// highest, first, last, in that order.
std::array<std::string, 5> summarySeriesColumns(const std::vector<DBColumnDef>& columns, int index);

// Makes the tables and the totals row when they are missing. False on an engine failure.
bool createSummaryTables(DBConnection& connection, const std::vector<DBColumnDef>& columns);
// Drops the tables (nothing when they are missing).
bool dropSummaryTables(DBConnection& connection);
bool readSummaryInfo(DBConnection& connection, SummaryInfo& info);
// The stored summary of bucket `key`; `found` false (and true returned) when it has none.
bool readBucket(DBConnection& connection, SummaryLevel level,
                const std::vector<DBColumnDef>& columns, int64_t key, BucketSummary& out,
                bool& found);
bool writeBucket(DBConnection& connection, SummaryLevel level,
                 const std::vector<DBColumnDef>& columns, const BucketSummary& bucket);
// "SELECT <bucket columns and those of `series` (indices 0 .. kSeriesCount - 1)> FROM
// <table of `level`> " + tail, whose bucket number is the column "bucket"; read its rows with
// readBucketRow and the same `series`. Series not listed are left empty.
std::string bucketSelectSql(SummaryLevel level, const std::vector<DBColumnDef>& columns,
                            const std::vector<int>& series, const std::string& tail);
void readBucketRow(const DBStatement& query, const std::vector<int>& series, BucketSummary& out);

enum class SummaryState {
    Missing, // no tables
    Stale,   // tables of another layout, or rows added or removed behind their back
    InStep,
};
// Where the summaries of the measurement table on `connection` stand; `info` gets the totals
// when they are in step. Reads in one snapshot. Rows deleted from the middle of the table by
// another program go unnoticed; rows added or the last ones removed do not.
SummaryState summaryState(DBConnection& connection, SummaryInfo* info = nullptr);

// Progress of a long fill: rows done of about `total`; `cancel` is polled between rows.
struct SummaryProgress {
    std::function<void(int64_t done, int64_t total)> report;
    const std::atomic<bool>* cancel = nullptr;
};
enum class SummaryBuild { Done, Cancelled, Failed };

// Replaces what the tables on `target` hold (they must exist) by the summaries of every row of
// the measurement table on `log`, which may be the same connection. Runs in whatever
// transactions the caller holds: one over both keeps the result a single snapshot. `error`
// gets the engine's message on Failed.
SummaryBuild fillSummary(DBConnection& log, const std::vector<DBColumnDef>& columns,
                         DBConnection& target, const SummaryProgress& progress, QString& error);

// Adds the row `rowId`, inserted just now on `connection`, to its minute, its hour and the
// totals. Meant for the transaction that inserted it. A row older than the latest of its
// minute (a clock put back) has its minute summarised again from the table, and its hour
// from its minutes.
bool addRowToSummary(DBConnection& connection, const std::vector<DBColumnDef>& columns,
                     int64_t rowId);

// Empties the summaries and zeroes the totals, for a measurement table emptied in the
// same transaction.
bool clearSummary(DBConnection& connection);

} // namespace kv840
