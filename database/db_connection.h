// A thin layer over one SQLite connection: the connection itself, the
// statements prepared on it (each prepared once and kept until the connection
// closes) and a short-lived statement object that binds values, steps and
// resets its prepared statement when it goes out of scope.
//
// One connection is used by one thread. SQL text given to DBStatement must be
// a constant of the program (or built from the program's own column names);
// every value goes in through a bound parameter.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace kv840 {

// A value of one column: null, integer, real or text.
using DBValue = std::variant<std::monostate, int64_t, double, QString>;

// What a connection is for; it decides how the file is opened.
enum class DBAccess {
    // Appending rows: read-write, WAL journal and synchronous=FULL, so that a
    // committed row survives a crash or power cut. Changes a rollback-journal
    // file into a WAL file.
    Logging,
    // Changing a file someone chose to change (clearing it): read-write in the
    // journal mode the file has.
    Editing,
    // Looking: read-only and query_only. Neither the file nor its directory
    // changes: no side file is made, and a file on read-only storage opens.
    Reading,
};

class DBConnection {
public:
    DBConnection() = default;
    DBConnection(const DBConnection&) = delete;
    DBConnection& operator=(const DBConnection&) = delete;
    ~DBConnection();

    // Opens the existing file `path` (never creates one) for `access`, with a busy timeout so
    // that a second connection (the viewer, a backup) waits for a short write instead of failing.
    // The file's header is read before anything could be written, so a file that is not a SQLite
    // database fails here unchanged. False on failure (see lastError() and lastErrorCode()); the
    // connection is then closed.
    //
    // Reading a file in WAL mode needs the write-ahead file and its shared index beside it, which
    // the engine would otherwise make (and, read-only, leave behind). So a WAL file without its
    // write-ahead file, which no connection holds open, is read as it lies (immutable: no locks,
    // no side files) until a writer changes it (see outdated()); with the write-ahead file
    // present (a logger is writing) the connection shares the writer's index and sees every
    // commit. Where that index cannot be made (read-only storage holding a -wal without its
    // -shm) the file is read as it lies as well, without what the -wal holds.
    bool open(const QString& path, DBAccess access = DBAccess::Logging);
    // Finalises every prepared statement, then closes. Safe when not open.
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs SQL without results and without parameters (schema statements).
    bool execute(const std::string& sql);
    // sqlite3_last_insert_rowid and sqlite3_changes of this connection.
    int64_t lastInsertRowId() const;
    int64_t changes() const;

    // The engine's message and extended result code for the last failure.
    QString lastError() const { return m_lastError; }
    int lastErrorCode() const { return m_lastErrorCode; }
    // True for a Reading connection that reads its file as it lies while a writer has started on
    // it since (its write-ahead file is there) or has written it (the file's inode, size or
    // modification time moved): it no longer sees what is committed and must be opened again.
    bool outdated() const;
    // The raw connection, for engine services this class does not wrap (the
    // online backup); null when not open. Not to be closed by the caller.
    sqlite3* handle() const { return m_db; }

    static constexpr int kBusyTimeoutMs = 3000;

private:
    friend class DBStatement;

    // The statement prepared for `sql` on this connection; prepared on first
    // use. Null (and lastError() set) when preparing fails.
    sqlite3_stmt* prepared(const std::string& sql);
    void takeError();
    bool openReading(const QString& path);
    // Closes, keeping the failure's message and code.
    // sqlite3_open_v2 with the connection's settings; on failure the error is
    // kept and no handle is left.
    bool openHandle(const QByteArray& name, int flags);
    void failOpen();

    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_asItLies = false; // Reading without locks or side files (immutable)
    // The file as it was when opened as it lies: inode, size, modification time in ns.
    std::array<int64_t, 3> m_stamp{};
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
    QString m_lastError;
    int m_lastErrorCode = 0;
};

// One use of a prepared statement: bind, step, read columns. The statement is
// reset and its bindings cleared when this object ends, so the next use starts
// clean. Keep it only as long as one query or insert.
class DBStatement {
public:
    enum class Step { Row, Done, Error };

    DBStatement(DBConnection& connection, const std::string& sql);
    DBStatement(const DBStatement&) = delete;
    DBStatement& operator=(const DBStatement&) = delete;
    ~DBStatement();

    // False when the statement could not be prepared; every other call then fails.
    bool ok() const { return m_stmt != nullptr; }

    // Parameters count from 1.
    bool bind(int index, const DBValue& value);
    Step step();

    // Columns count from 0; valid after step() returned Row.
    bool isNull(int column) const;
    // SQLite's storage class of the column (SQLITE_INTEGER ... SQLITE_NULL).
    int columnType(int column) const;
    int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;

private:
    DBConnection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace kv840
