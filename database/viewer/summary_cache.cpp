/*
 * Keeps per-minute summaries of a log file in a separate cache file and decides when that cache
 * still matches the log. A log's identity is taken from stat of the file and of its "-wal" file.
 * That identity names the cache file and is stored in it, so openSummaryCache accepts a cache only
 * when the stored identity and the summary version both match the log as it is now.
 * buildSummaryCache writes a fresh cache under a temporary name while reading the log in one
 * snapshot, then renames it over the target. findSummaries and exactRowCount prefer the log's own
 * in-step summaries, then a valid cache.
 */
#include "summary_cache.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kv840 {
namespace {

constexpr char kSourceTable[] = "KV840_summary_source";

// Returns false when stat fails, leaving errno set for callers that report it.
bool statFile(const QString& path, struct stat& info) {
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Gives nanoseconds since the epoch, e.g. 2 s and 500 ns give 2'000'000'500.
int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The CREATE fails when the table already exists, so this runs only on a freshly made cache,
// inside its open transaction; the && chain stops at the first failed bind or step.
bool writeSource(DBConnection& cache, const SummaryFileIdentity& id, const QString& path) {
    if (!cache.execute(std::string("CREATE TABLE ") + kSourceTable +
                       " (device INTEGER, inode INTEGER, size INTEGER, modified INTEGER,"
                       " wal_size INTEGER, wal_modified INTEGER, path TEXT)")) {
        return false;
    }
    DBStatement insert(cache, std::string("INSERT INTO ") + kSourceTable +
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    return insert.ok() && insert.bind(1, id.device) && insert.bind(2, id.inode) &&
           insert.bind(3, id.size) && insert.bind(4, id.modified) && insert.bind(5, id.walSize) &&
           insert.bind(6, id.walModified) && insert.bind(7, path) &&
           insert.step() == DBStatement::Step::Done;
}

// Reads only the first row; false when the table is missing or empty. The column order must match
// the member order of SummaryFileIdentity, which the aggregate assignment follows.
bool readSource(DBConnection& cache, SummaryFileIdentity& id) {
    DBStatement query(cache, std::string("SELECT device, inode, size, modified, wal_size,"
                                         " wal_modified FROM ") +
                                 kSourceTable);
    if (!query.ok() || query.step() != DBStatement::Step::Row) {
        return false;
    }
    id = {query.columnInt(0), query.columnInt(1), query.columnInt(2),
          query.columnInt(3), query.columnInt(4), query.columnInt(5)};
    return true;
}

} // namespace

std::optional<SummaryFileIdentity> summaryFileIdentity(const QString& path) {
    struct stat info {};
    if (!statFile(path, info)) {
        return std::nullopt;
    }
    SummaryFileIdentity id{static_cast<int64_t>(info.st_dev),
                           static_cast<int64_t>(info.st_ino),
                           static_cast<int64_t>(info.st_size),
                           nanoseconds(info.st_mtim),
                           0,
                           0};
    // Committed rows may still lie in the write-ahead file alone.
    struct stat wal {};
    // Without a write-ahead file both WAL fields stay 0, so a checkpoint that removes the file
    // changes the identity as well.
    if (statFile(path + QStringLiteral("-wal"), wal)) {
        id.walSize = static_cast<int64_t>(wal.st_size);
        id.walModified = nanoseconds(wal.st_mtim);
    }
    return id;
}

QString summaryCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/summaries");
}

// Size and times are not in the name, so a rebuilt cache of the same file lands on the same path,
// e.g. device 2049, inode 131 gives "2049-131.summaries".
QString summaryCachePath(const QString& cacheDir, const SummaryFileIdentity& identity) {
    return QDir(cacheDir).filePath(
        QStringLiteral("%1-%2.summaries").arg(identity.device).arg(identity.inode));
}

bool openSummaryCache(const QString& logPath, const QString& cacheDir, DBConnection& cache) {
    // Closed first so that every false return leaves `cache` closed.
    cache.close();
    const std::optional<SummaryFileIdentity> now = summaryFileIdentity(logPath);
    if (!now) {
        return false;
    }
    const QString path = summaryCachePath(cacheDir, *now);
    if (!QFile::exists(path) || !cache.open(path, DBAccess::Reading)) {
        return false;
    }
    SummaryFileIdentity made;
    SummaryInfo info;
    // A cache from another state of the file, or from another summary version, is rejected.
    if (readSource(cache, made) && made == *now && readSummaryInfo(cache, info) &&
        info.version == summary::kVersion) {
        return true;
    }
    cache.close();
    return false;
}

SummaryBuild buildSummaryCache(CMeasurementDB& log, const QString& cacheDir,
                               const SummaryProgress& progress, QString& error) {
    if (!log.isOpen()) {
        error = QStringLiteral("the database is not open");
        return SummaryBuild::Failed;
    }
    // Taken before the rows are read: a file written meanwhile no longer
    // matches, and gets a cache again next time.
    const std::optional<SummaryFileIdentity> id = summaryFileIdentity(log.GetFullPath());
    if (!id) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return SummaryBuild::Failed;
    }
    if (!QDir().mkpath(cacheDir)) {
        error = QStringLiteral("cannot make %1").arg(cacheDir);
        return SummaryBuild::Failed;
    }
    const QString target = summaryCachePath(cacheDir, *id);
    // Made beside its place and renamed into it when complete: a reader
    // never meets half a cache, and a stopped build leaves nothing.
    QTemporaryFile part(target + QStringLiteral(".part-XXXXXX"));
    // Every early return below then deletes the part file when `part` goes out of scope.
    part.setAutoRemove(true);
    if (!part.open()) {
        error = part.errorString();
        return SummaryBuild::Failed;
    }
    // Closed so the engine can open the reserved file by its name.
    part.close();

    DBConnection cache;
    DBConnection& table = log.connection();
    // Nonzero autocommit means no transaction is open on the log's connection, so this function
    // begins and ends its own read; otherwise it reads inside the caller's transaction.
    const bool ownRead = sqlite3_get_autocommit(table.handle()) != 0;
    // A cache is rebuilt from the file whenever it is lost: no journal, no syncing.
    bool ok = cache.open(part.fileName(), DBAccess::Editing) &&
              cache.execute("PRAGMA journal_mode=OFF") && cache.execute("PRAGMA synchronous=OFF") &&
              cache.execute("BEGIN") && createSummaryTables(cache, log.columns()) &&
              writeSource(cache, *id, log.GetFullPath());
    if (!ok) {
        error = cache.lastError();
        return SummaryBuild::Failed;
    }
    // The rows in one snapshot of the log.
    if (ownRead && !table.execute("BEGIN")) {
        error = table.lastError();
        return SummaryBuild::Failed;
    }
    const SummaryBuild result = fillSummary(table, log.columns(), cache, progress, error);
    if (ownRead) {
        // Ends only the read transaction opened here; nothing was written to the log.
        table.execute("COMMIT");
    }
    if (result != SummaryBuild::Done) {
        return result;
    }
    // The cache's writes become part of the file only here, so a cancelled or failed fill leaves
    // the part file empty of summaries before it is removed.
    if (!cache.execute("COMMIT")) {
        error = cache.lastError();
        return SummaryBuild::Failed;
    }
    cache.close();
    // The part file sits beside the target, so this POSIX rename replaces an older cache in one
    // step.
    if (::rename(QFile::encodeName(part.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return SummaryBuild::Failed;
    }
    // The part file's name no longer exists after the rename, and the cache must stay at `target`.
    part.setAutoRemove(false);
    return SummaryBuild::Done;
}

SummarySource findSummaries(CMeasurementDB& log, const QString& cacheDir, DBConnection& cache) {
    cache.close();
    if (!log.isOpen()) {
        return SummarySource::None;
    }
    // The log's own summaries take precedence over any cache and leave `cache` closed.
    if (summaryState(log.connection()) == SummaryState::InStep) {
        return SummarySource::File;
    }
    return openSummaryCache(log.GetFullPath(), cacheDir, cache) ? SummarySource::Cache
                                                                : SummarySource::None;
}

int exactRowCount(CMeasurementDB& log, const QString& cacheDir, int64_t& count) {
    if (!log.isOpen()) {
        return db::kNotOpen;
    }
    SummaryInfo info;
    if (summaryState(log.connection(), &info) == SummaryState::InStep) {
        count = info.rows;
        return db::kOk;
    }
    DBConnection cache;
    if (openSummaryCache(log.GetFullPath(), cacheDir, cache) && readSummaryInfo(cache, info)) {
        count = info.rows;
        return db::kOk;
    }
    // GetRecordCount counts into 32 bits; `count` is left unchanged when it fails.
    int32_t counted = 0;
    const int result = log.GetRecordCount(counted);
    if (result == db::kOk) {
        count = counted;
    }
    return result;
}

} // namespace kv840
