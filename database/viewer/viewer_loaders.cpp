// The loaders of the viewer: the rows of chosen days, read in time order
// through the viewer's own connection, and the online backup of its file.
#include "logger_row.h"
#include "ole_date.h"
#include "viewer_data.h"

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace kv840 {
namespace {

// Bounds that no stored time reaches, for a side of the period left open. A
// finite number keeps rows whose time is text out of the result, as a
// comparison of a number with text never holds for them.
constexpr double kOpenLow = -std::numeric_limits<double>::max();
constexpr double kOpenHigh = std::numeric_limits<double>::max();

std::string quoted(const QString& identifier) {
    return '"' + identifier.toStdString() + '"';
}

ViewerLoadResult engineFailure(const QString& description) {
    return {false, ViewerLoadError{QString::fromLatin1(db::kEngineSource), description}};
}

ViewerLoadResult notOpen() {
    return engineFailure(QStringLiteral("the database is not open"));
}

bool bindPeriod(DBStatement& query, ViewerDateRange range) {
    return query.bind(1, range.from) && query.bind(2, range.to);
}

} // namespace

// SELECT <time>, <event is a run start>, <columns...> FROM the table WHERE
// <time> BETWEEN ?1 AND ?2 in time order (rowid breaks ties, which keeps the
// Time index usable). Built from the program's own names only; the period is
// bound. The engine compares the event text, which spares reading it out.
std::string viewerPeriodQuery(const CMeasurementDB& db, const std::vector<int>& columns) {
    const std::string time = quoted(db.columns()[column::kTime].name);
    std::string sql = "SELECT " + time + ", (" + quoted(db.columns()[column::kEvent].name) +
                      " IS '" + kEventStart + "')";
    for (const int index : columns) {
        sql += ", " + quoted(db.columns()[static_cast<std::size_t>(index)].name);
    }
    sql += " FROM " + quoted(QString::fromLatin1(db::kTableName)) + " WHERE " + time +
           " BETWEEN ?1 AND ?2 ORDER BY " + time + ", rowid";
    return sql;
}

ViewerDateRange viewerDateRange(QDate from, QDate to) {
    ViewerDateRange range{kOpenLow, kOpenHigh};
    if (from.isValid()) {
        range.from = toOleDate(LocalDateTime{from.year(), from.month(), from.day(), 0, 0, 0});
    }
    if (to.isValid()) {
        range.to = toOleDate(LocalDateTime{to.year(), to.month(), to.day(), 23, 59, 59});
    }
    return range;
}

ViewerLoadResult LoadPeriod(CMeasurementDB& db, const std::vector<int>& columns, QDate from,
                            QDate to, std::vector<std::vector<ViewerPoint>>& series,
                            std::vector<ViewerEventStep>* steps) {
    return LoadPeriod(db, columns, viewerDateRange(from, to), series, steps);
}

ViewerLoadResult LoadPeriod(CMeasurementDB& db, const std::vector<int>& columns,
                            ViewerDateRange range, std::vector<std::vector<ViewerPoint>>& series,
                            std::vector<ViewerEventStep>* steps) {
    series.assign(columns.size(), {});
    if (steps != nullptr) {
        steps->clear();
    }
    if (!db.isOpen()) {
        return notOpen();
    }
    for (const int index : columns) {
        if (index <= column::kEvent || index >= static_cast<int>(db.columns().size())) {
            return engineFailure(QStringLiteral("no column %1 to draw").arg(index));
        }
    }
    // Result columns: 0 time, 1 run start, 2 event mask, then the series.
    constexpr int kFirstSeries = 3;
    std::vector<int> selected{column::kProgramEvents};
    selected.insert(selected.end(), columns.begin(), columns.end());

    DBConnection& connection = db.connection();
    // Counting the rows first reads the index alone and is cheap beside the
    // scan; room made at once spares copying a day of points as it grows.
    if (!columns.empty()) {
        const std::string time = quoted(db.columns()[column::kTime].name);
        DBStatement count(connection, "SELECT count(*) FROM " +
                                          quoted(QString::fromLatin1(db::kTableName)) + " WHERE " +
                                          time + " BETWEEN ?1 AND ?2");
        if (count.ok() && bindPeriod(count, range) && count.step() == DBStatement::Step::Row) {
            constexpr std::size_t kRunStarts = 16; // room for the drops of a few logging runs
            const auto rows = static_cast<std::size_t>(std::max<int64_t>(count.columnInt(0), 0));
            for (std::vector<ViewerPoint>& points : series) {
                points.reserve(rows + kRunStarts);
            }
        }
    }
    DBStatement query(connection, viewerPeriodQuery(db, selected));
    if (!query.ok() || !bindPeriod(query, range)) {
        return engineFailure(connection.lastError());
    }
    double previousTime = 0.0;
    uint32_t previousMask = 0;
    for (;;) {
        switch (query.step()) {
        case DBStatement::Step::Done:
            return {};
        case DBStatement::Step::Error:
            return engineFailure(connection.lastError());
        case DBStatement::Step::Row:
            break;
        }
        const double time = query.columnDouble(0);
        if (!columns.empty()) {
            // A new logging run: each curve falls to zero where the last run
            // stopped and rises from zero where this one starts.
            const bool runStart = previousTime > 0.0 && query.columnInt(1) != 0;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::vector<ViewerPoint>& points = series[i];
                if (runStart) {
                    points.push_back({previousTime, 0.0});
                    points.push_back({time, 0.0});
                }
                // Numbers count as they are, other values as 0; null is no point.
                const int result = kFirstSeries + static_cast<int>(i);
                const int type = query.columnType(result);
                if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                    points.push_back({time, query.columnDouble(result)});
                } else if (type != SQLITE_NULL) {
                    points.push_back({time, 0.0});
                }
            }
        }
        previousTime = time;
        if (steps != nullptr && !query.isNull(2)) {
            const auto mask = static_cast<uint32_t>(query.columnInt(2));
            const uint32_t changed = mask ^ previousMask;
            if (changed != 0) {
                steps->push_back({changed & mask, changed & previousMask, time});
            }
            previousMask = mask;
        }
    }
}

ViewerLoadResult LoadSeries(CMeasurementDB& db, int columnIndex, QDate from, QDate to,
                            std::vector<ViewerPoint>& points) {
    std::vector<std::vector<ViewerPoint>> series;
    const ViewerLoadResult result = LoadPeriod(db, {columnIndex}, from, to, series, nullptr);
    points = series.empty() ? std::vector<ViewerPoint>{} : std::move(series.front());
    return result;
}

ViewerLoadResult LoadErrorList(CMeasurementDB& db, QDate from, QDate to,
                               std::vector<ViewerEventStep>& steps) {
    std::vector<std::vector<ViewerPoint>> none;
    return LoadPeriod(db, {}, from, to, none, &steps);
}

namespace {

// Copies every page of `source` into the database file `path` (which exists, empty).
bool copyPages(sqlite3* source, const QByteArray& path, QString& error) {
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(path.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    const auto fail = [&](const QString& description) {
        error = description;
        sqlite3_close_v2(copy);
        return false;
    };
    if (rc != SQLITE_OK) {
        return fail(QString::fromUtf8(copy != nullptr ? sqlite3_errmsg(copy) : sqlite3_errstr(rc)));
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (backup == nullptr) {
        return fail(QString::fromUtf8(sqlite3_errmsg(copy)));
    }
    // All pages in one step: the copy is one snapshot of the source, taken in
    // one read transaction, whatever the logger commits meanwhile. A writer
    // holding the file only briefly is waited for, up to the busy timeout.
    constexpr int kRetryMs = 10;
    int waited = 0;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(kRetryMs);
            waited += kRetryMs;
        }
    } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) &&
             waited < DBConnection::kBusyTimeoutMs);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        return fail(QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish)));
    }
    // The copy took the source's WAL mode; leave it one self-contained file.
    if (sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(QString::fromUtf8(sqlite3_errmsg(copy)));
    }
    rc = sqlite3_close_v2(copy);
    if (rc != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

} // namespace

bool backupDatabase(CMeasurementDB& db, const QString& target, QString& error) {
    sqlite3* source = db.isOpen() ? db.connection().handle() : nullptr;
    if (source == nullptr) {
        error = QStringLiteral("the database is not open");
        return false;
    }
    // Renaming a copy over the open file would leave every connection to it,
    // the logger's too, writing into a file no directory names any more.
    if (isSameFile(target, db.GetFullPath())) {
        error = QStringLiteral("the copy would replace the database itself");
        return false;
    }
    // The copy is made beside the target and renamed over it only when
    // complete, so a failed backup leaves an earlier copy as it was.
    QTemporaryFile part(target + QStringLiteral(".part-XXXXXX"));
    part.setAutoRemove(true);
    if (!part.open()) {
        error = part.errorString();
        return false;
    }
    // As readable as a file the logger makes, not the private mode of a temporary file.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    part.close();
    const QByteArray partName = QFile::encodeName(part.fileName());
    if (!copyPages(source, partName, error)) {
        return false;
    }
    if (::rename(partName.constData(), QFile::encodeName(target).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

} // namespace kv840
