// Per-minute summaries of a log file that keeps none of its own (an older file,
// one made elsewhere), kept in a cache file outside it: the viewer never writes
// into a file it views. A cache file holds the same tables as a log file's
// summaries (summary_table.h) and the identity of the file it was made from:
// device, inode, size and modification time of the file and of its write-ahead
// file. A file that changed in any of these has no cache until one is built again.
//
// Building reads every row once and is meant for the viewer's worker, with a
// progress report and an atomic flag to stop it; a stopped or failed build
// leaves no cache behind.
#pragma once

#include "db_connection.h"
#include "measurement_db.h"
#include "summary_table.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv840 {

struct SummaryFileIdentity {
    int64_t device = 0;
    int64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0; // ns since the epoch
    int64_t walSize = 0;  // both 0 without a write-ahead file
    int64_t walModified = 0;
    friend bool operator==(const SummaryFileIdentity&, const SummaryFileIdentity&) = default;
};

// The identity of the file at `path` now; nullopt when it cannot be read.
std::optional<SummaryFileIdentity> summaryFileIdentity(const QString& path);

// The directory of the caches: "summaries" in the user's cache directory
// (QStandardPaths::CacheLocation, which follows XDG_CACHE_HOME).
QString summaryCacheDirectory();
// The cache file of a file with `identity` in `cacheDir`: one per device and inode, so a
// file's new cache replaces its old one.
QString summaryCachePath(const QString& cacheDir, const SummaryFileIdentity& identity);

// Opens the cache of the file at `logPath` on `cache` for reading, when `cacheDir` holds one
// made from the file as it is now. False otherwise (`cache` then closed).
bool openSummaryCache(const QString& logPath, const QString& cacheDir, DBConnection& cache);

// Builds the cache of the open log `log` (opened for Reading: nothing in it changes) into
// `cacheDir`, made when missing, replacing an older cache of the same file. Done, Cancelled
// (progress.cancel was set), or Failed with `error` set.
SummaryBuild buildSummaryCache(CMeasurementDB& log, const QString& cacheDir,
                               const SummaryProgress& progress, QString& error);

// Where the summaries of the open log `log` are: in the file (in step), in a cache in
// `cacheDir` (then open on `cache`), or nowhere yet.
enum class SummarySource { File, Cache, None };
SummarySource findSummaries(CMeasurementDB& log, const QString& cacheDir, DBConnection& cache);

// The exact number of rows of the open log without reading its table when summaries exist:
// from its own summaries in step, from its cache in `cacheDir`, and counted otherwise.
// db::kOk or the error of CMeasurementDB::GetRecordCount.
int exactRowCount(CMeasurementDB& log, const QString& cacheDir, int64_t& count);

} // namespace kv840
