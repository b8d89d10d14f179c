// CMeasurementDB: one measurement database file, a SQLite database whatever
// its name ("KV840_db.mdb" by default), with the single table "KV840_table".
//
// Calling order: SetPath, Open, OpenTable, then AddRow / GetRecordCount /
// GetFirstTime / GetLastTime / ClearTable, and Close at the end (the
// destructor closes too). SetPath may be called again at any time; it closes
// an open connection first. An instance belongs to one thread; the logger and
// the viewer each have their own, and may have the same file open at once.
//
// Every operation returns one of the db:: result codes below. Failures that
// the user must hear of go to the DBMessages given to the constructor, once
// per failure; read operations and ClearTable fail silently.
//
// SetPath's access decides what the object may do to the file: the logger
// logs (Logging, the default), the viewer reads (Reading: nothing is created
// or changed, see DBConnection::open) and opens for Editing only to clear.
#pragma once

#include "db_connection.h"
#include "db_messages.h"
#include "text_source.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace kv840 {

namespace db {
inline constexpr int kOk = 0;
inline constexpr int kEngineFailure = -1;     // read or clear failed (no message)
inline constexpr int kAlreadyOpen = -2;       // Open/Create: the connection is open already
inline constexpr int kOpenFailed = -4;        // Open: file refused (message)
inline constexpr int kCreateFailed = -5;      // Create: file not made (message)
inline constexpr int kPathEmpty = -6;         // Open/Create: directory, name or extension empty
inline constexpr int kNotOpen = -7;           // the connection is not open
inline constexpr int kTableFailed = -8;       // OpenTable (message only for engine failures)
inline constexpr int kCreateTableFailed = -9; // CreateTable (message)
inline constexpr int kAddRowFailed = -10;     // AddRow (message)
inline constexpr int kNoPath = -11;           // no valid path was set

inline constexpr char kTableName[] = "KV840_table";
// The error source every engine message names.
inline constexpr char kEngineSource[] = "SQLite";
} // namespace db

// The storage class of a column in the table.
enum class DBColumnType { Date, Text, Single, Integer };

struct DBColumnDef {
    QString name;
    int captionRow = -1; // table row of the display name; -1 for none
    QString caption;     // that row in the language current at construction; empty for none
    DBColumnType type = DBColumnType::Integer;
    int size = 0; // characters of a text column; 0 for the engine's default
};

// Indices of the columns in m_columns; viewers refer to columns by these.
namespace column {
inline constexpr int kTime = 0;
inline constexpr int kEvent = 1;
inline constexpr int kTemperature = 2; // 2..5: temp1..temp4
inline constexpr int kSetpoint = 6;    // 6..9: sp1..sp4
inline constexpr int kDeviceStatus = 10;
inline constexpr int kDeviceError = 11;
inline constexpr int kProgramEvents = 12; // "lumora_error"
inline constexpr int kDeviceId = 13;
inline constexpr int kDeviceFirmware = 14;
inline constexpr int kCount = 15;
} // namespace column

// An OLE Automation date as read from the table, with its validity.
struct DBDateTime {
    enum class Status { Valid, Null, Invalid };
    double value = 0.0;
    Status status = Status::Null;
};

// The file used when no path is set: "Database/KV840_db.mdb" beside the
// program, or under the per-user data directory when the program's directory
// is read-only.
QString GetDefaultPath();

class CMeasurementDB {
public:
    // Builds the column definitions with their captions in the current language.
    CMeasurementDB(const TextSource& texts, DBMessages& messages);
    CMeasurementDB(const CMeasurementDB&) = delete;
    CMeasurementDB& operator=(const CMeasurementDB&) = delete;
    ~CMeasurementDB();

    // Takes `path` (empty: GetDefaultPath(); relative: beside the program),
    // closes an open connection, splits the path into directory, name and
    // extension and makes the directory, one level only (the per-user
    // default directory is made with its parents). True when the directory
    // exists afterwards; otherwise row 149, the path parts are emptied and
    // every later call returns kNoPath until a good path is set. For Reading
    // and Editing no directory is made or checked: a missing file fails in Open.
    bool SetPath(const QString& path, DBAccess access = DBAccess::Logging);
    QString GetFullPath() const;

    // Opens the file: kOk, kAlreadyOpen, kNoPath, kPathEmpty, or kOpenFailed
    // with row 150 (also for a file that is not a SQLite database, which is
    // left as it is). A missing file is created (see Create) when
    // `createIfMissing` is true and the access is Logging, and refused
    // (kOpenFailed) otherwise. Reading a file that is not a SQLite database
    // gives row 416 instead of 150: it is not a measurement log.
    int Open(bool createIfMissing);
    // Creates a new, empty database file and keeps it open: kOk, kAlreadyOpen,
    // kNoPath, kPathEmpty, or kCreateFailed with row 151. An existing file is
    // never replaced: creating over one fails.
    int Create();
    void Close();

    // Checks that "KV840_table" exists (exact letter case) with every column
    // of m_columns. Missing parts are made when `createIfMissing` is true
    // (the whole table, or each missing column, nullable, with its type);
    // columns the table has beyond m_columns are left alone. kOk, kNotOpen,
    // kNoPath, kTableFailed (silent when something is missing and creation was
    // not asked for; row 152 when the engine failed) or CreateTable's result.
    // With Reading access nothing is ever made, and a missing table or column
    // gives row 416 with the reason: the file is not a measurement log.
    // When making is allowed, the per-minute summaries (summary_table.h) are
    // brought in step too, made from every row of a file that lacks them: a
    // one-time cost that grows with the file, after which AddRow keeps them.
    int OpenTable(bool createIfMissing);
    // For Reading: opens the file again when the connection reads it as it
    // lies while a writer has started on it since (DBConnection::outdated), so
    // that what the writer commits is seen. kOk when nothing was needed or the
    // new connection is ready; kOpenFailed (row 150) or kNotOpen otherwise.
    int FollowWriter();
    // Makes the table with every column, the index on "Time" and the empty
    // summaries: kOk, kNotOpen, kNoPath, or kCreateTableFailed with row 153.
    int CreateTable();

    // Appends one row and commits it: element i of `values` goes into the
    // column named `fieldNames[i]` (a name of m_columns, exact letter case);
    // columns not named stay null. kOk, kNotOpen, kNoPath, or kAddRowFailed
    // with row 154 (also for unknown names and lists of different length).
    // After OpenTable or CreateTable made or found the summaries, the row's
    // minute and the totals are updated in the row's own transaction.
    int AddRow(const QStringList& fieldNames, const std::vector<DBValue>& values);
    // The rowid of the last row this object added; 0 before the first.
    int64_t lastRowId() const;

    // Read operations: kOk, kNotOpen, kNoPath, or kEngineFailure with the
    // out-value unchanged (an empty table has no first or last time).
    // GetRecordCount takes the count from summaries in step without reading
    // the table, and counts its rows otherwise.
    int GetRecordCount(int32_t& count);
    int GetFirstTime(DBDateTime& time);
    int GetLastTime(DBDateTime& time);
    // Deletes every row, and empties the summaries with them: kOk, kNotOpen,
    // kNoPath, or kEngineFailure (an empty table included, which stays as it is).
    int ClearTable();

    const std::vector<DBColumnDef>& columns() const { return m_columns; }
    // The connection itself, for readers and bulk writers beside this class
    // (the viewer's loaders, its backup, the demo-data generator). Same thread
    // rules as the object; valid while isOpen().
    DBConnection& connection() { return m_connection; }
    bool isOpen() const { return m_bOpen != 0; }
    bool isPathValid() const { return m_bPathValid != 0; }

private:
    int readTime(DBDateTime& time, const char* order); // "ASC" or "DESC"
    // Brings the per-minute summaries of a file opened for writing in step
    // (made from its rows when missing or stale); false on an engine failure.
    bool keepSummary();
    bool insertRow(const std::vector<int>& indices, const std::vector<DBValue>& values);
    // Runs `sql` (a ROLLBACK) when a transaction is open, without touching
    // the failure kept for the caller.
    void rollback(const char* sql);
    void message(int textRow, const QStringList& parts);
    // Row 416 for the file at the path with `reason`.
    void notALog(const QString& reason);
    QString engineError() const;
    // The INSERT for the columns at `indices`, from the column definitions.
    std::string insertSql(const std::vector<int>& indices) const;

    const TextSource& m_texts;
    DBMessages& m_messages;
    DBConnection m_connection;
    int64_t m_lastRowId = 0;
    // Rows added go into the per-minute summaries too (see summary_table.h):
    // set once a writer has them in step, cleared on Close.
    bool m_summaryKept = false;

    DBAccess m_access = DBAccess::Logging;
    int m_bPathValid = 0;
    int m_bOpen = 0;
    QString m_strName; // file name without extension
    QString m_strDir;  // directory, always ending in "/" when set
    QString m_strExt;  // extension with its dot, e.g. ".mdb"
    std::vector<DBColumnDef> m_columns;
};

} // namespace kv840
