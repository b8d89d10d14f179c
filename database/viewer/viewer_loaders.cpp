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
#include <memory>
#include <new>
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

// The parts of the period's statement, built from the program's own names only; the period
// is bound. <time>, (<event is a run start>), <columns...>: the engine compares the event
// text, which spares reading it out.
std::string periodColumns(const CMeasurementDB& db, const std::vector<int>& columns) {
    std::string list = quoted(db.columns()[column::kTime].name) + ", (" +
                       quoted(db.columns()[column::kEvent].name) + " IS '" + kEventStart + "')";
    for (const int index : columns) {
        list += ", " + quoted(db.columns()[static_cast<std::size_t>(index)].name);
    }
    return list;
}

// The rows whose <time> lies between ?1 and ?2.
std::string periodRows(const CMeasurementDB& db) {
    return " FROM " + quoted(QString::fromLatin1(db::kTableName)) + " WHERE " +
           quoted(db.columns()[column::kTime].name) + " BETWEEN ?1 AND ?2";
}

// Time order; rowid breaks ties, which keeps the Time index usable (it holds the rowid).
std::string periodOrder(const CMeasurementDB& db) {
    return " ORDER BY " + quoted(db.columns()[column::kTime].name) + ", rowid";
}

// The loader hands every row to a function of its own inside the statement instead of
// stepping through result rows: a row then costs the engine's scan and one call, where a
// result row costs a return to the caller and a call per column besides. That difference is
// most of what a day's load would spend beyond a bare scan of the same columns.
constexpr char kRowFunction[] = "kv840_viewer_row";
// The type tag of the pointer bound for the function; a pointer bound under another tag (or
// none) reads as null there, so nothing but the loader can hand it one.
constexpr char kSinkType[] = "kv840_viewer_sink";

// Where the rows of one load go, in the order the statement visits them (time, then rowid).
class PeriodSink {
public:
    PeriodSink(std::vector<std::vector<ViewerPoint>>& series, std::vector<ViewerEventStep>* steps)
        : m_series(series), m_steps(steps) {}

    // `row`: time, run start (0 or 1), event mask, then one value per series.
    void add(sqlite3_value** row, std::size_t seriesCount) {
        const double time = sqlite3_value_double(row[0]);
        if (seriesCount != 0) {
            // A new logging run: each curve falls to zero where the last run
            // stopped and rises from zero where this one starts.
            const bool runStart = m_previousTime > 0.0 && sqlite3_value_int(row[1]) != 0;
            for (std::size_t i = 0; i < seriesCount; ++i) {
                std::vector<ViewerPoint>& points = m_series[i];
                if (runStart) {
                    points.push_back({m_previousTime, 0.0});
                    points.push_back({time, 0.0});
                }
                // Numbers count as they are, other values as 0; null is no point.
                sqlite3_value* value = row[3 + i];
                const int type = sqlite3_value_type(value);
                if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                    points.push_back({time, sqlite3_value_double(value)});
                } else if (type != SQLITE_NULL) {
                    points.push_back({time, 0.0});
                }
            }
        }
        m_previousTime = time;
        if (m_steps != nullptr && sqlite3_value_type(row[2]) != SQLITE_NULL) {
            const auto mask = static_cast<uint32_t>(sqlite3_value_int64(row[2]));
            const uint32_t changed = mask ^ m_previousMask;
            if (changed != 0) {
                m_steps->push_back({changed & mask, changed & m_previousMask, time});
            }
            m_previousMask = mask;
        }
    }

private:
    std::vector<std::vector<ViewerPoint>>& m_series;
    std::vector<ViewerEventStep>* m_steps;
    double m_previousTime = 0.0;
    uint32_t m_previousMask = 0;
};

// kv840_viewer_row(sink, time, run start, mask, values...): takes the row into the sink and
// is false, so the statement itself returns no rows.
void takeRow(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* sink =
        argc >= 4 ? static_cast<PeriodSink*>(sqlite3_value_pointer(argv[0], kSinkType)) : nullptr;
    if (sink == nullptr) {
        sqlite3_result_error(context, "kv840_viewer_row is the viewer's own", -1);
        return;
    }
    // An exception must not cross the engine's frames.
    try {
        sink->add(argv + 1, static_cast<std::size_t>(argc - 4));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context, 0);
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* handle, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return Statement(stmt);
}

// The period's statement with the row function, the function made known to the connection
// the first time it is missing there (a connection keeps it until it closes).
Statement preparePeriod(sqlite3* handle, const std::string& sql) {
    if (Statement stmt = prepare(handle, sql)) {
        return stmt;
    }
    if (sqlite3_create_function_v2(handle, kRowFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   nullptr, takeRow, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    return prepare(handle, sql);
}

// Room made for the points at once spares copying a day of them as the vectors grow. For a
// log written in time order the rowids of the period's first and last row tell how many rows
// lie between them, at the cost of two seeks in the Time index (counting would read all of its
// entries). Rows out of that order make it a guess, hence the cap.
std::size_t expectedRows(sqlite3* handle, const CMeasurementDB& db, ViewerDateRange range) {
    constexpr sqlite3_int64 kMostRows = sqlite3_int64{1} << 18; // three days at one a second
    const std::string time = quoted(db.columns()[column::kTime].name);
    const std::string rows = "SELECT rowid" + periodRows(db) + " ORDER BY " + time;
    const Statement stmt = prepare(handle, "SELECT (" + rows + " DESC, rowid DESC LIMIT 1) - (" +
                                               rows + ", rowid LIMIT 1)");
    if (!stmt || sqlite3_bind_double(stmt.get(), 1, range.from) != SQLITE_OK ||
        sqlite3_bind_double(stmt.get(), 2, range.to) != SQLITE_OK ||
        sqlite3_step(stmt.get()) != SQLITE_ROW) {
        return 0;
    }
    const sqlite3_int64 span = sqlite3_column_int64(stmt.get(), 0);
    return static_cast<std::size_t>(std::clamp<sqlite3_int64>(span + 1, 0, kMostRows));
}

} // namespace

std::string viewerPeriodQuery(const CMeasurementDB& db, const std::vector<int>& columns) {
    return "SELECT " + periodColumns(db, columns) + periodRows(db) + periodOrder(db);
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
    // The rows and order of viewerPeriodQuery; the row function's arguments after the sink are
    // its columns: time, run start, event mask, the series.
    std::vector<int> selected{column::kProgramEvents};
    selected.insert(selected.end(), columns.begin(), columns.end());
    const std::string sql = "SELECT 1" + periodRows(db) + " AND " + kRowFunction + "(?3, " +
                            periodColumns(db, selected) + ")" + periodOrder(db);
    sqlite3* handle = db.connection().handle();
    if (!columns.empty()) {
        constexpr std::size_t kRunStarts = 16; // room for the drops of a few logging runs
        const std::size_t rows = expectedRows(handle, db, range) + kRunStarts;
        for (std::vector<ViewerPoint>& points : series) {
            points.reserve(rows);
        }
    }
    PeriodSink sink(series, steps);
    const Statement stmt = preparePeriod(handle, sql);
    if (!stmt || sqlite3_bind_double(stmt.get(), 1, range.from) != SQLITE_OK ||
        sqlite3_bind_double(stmt.get(), 2, range.to) != SQLITE_OK ||
        sqlite3_bind_pointer(stmt.get(), 3, &sink, kSinkType, nullptr) != SQLITE_OK) {
        return engineFailure(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    // Every row is taken within this one step; a failure keeps what was taken before it.
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
        return engineFailure(QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    return {};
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
