// A thin layer over one SQLite connection: the connection itself, the
// statements prepared on it (each prepared once and kept until the connection
// closes) and a short-lived statement object that binds values, steps and
// resets its prepared statement when it goes out of scope.
//
// One connection is used by one thread. SQL text given to DBStatement must be
// a constant of the program (or built from the program's own column names);
// every value goes in through a bound parameter.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace kv840 {

// A value of one column: null, integer, real or text.
using DBValue = std::variant<std::monostate, int64_t, double, QString>;

class DBConnection {
public:
    DBConnection() = default;
    DBConnection(const DBConnection&) = delete;
    DBConnection& operator=(const DBConnection&) = delete;
    ~DBConnection();

    // Opens the existing file `path` (never creates one) and sets the connection up for logging:
    // WAL journal, synchronous=FULL and a busy timeout, so that a committed row survives a crash or
    // power cut and a second connection (the viewer, a backup) waits for a short write instead of
    // failing. The first of these statements reads the file's header, so a file that is not a
    // SQLite database fails here, before anything has been written to it. False on failure (see
    // lastError()); the connection is then closed.
    bool open(const QString& path);
    // Finalises every prepared statement, then closes. Safe when not open.
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs SQL without results and without parameters (schema statements).
    bool execute(const std::string& sql);
    // sqlite3_last_insert_rowid and sqlite3_changes of this connection.
    int64_t lastInsertRowId() const;
    int64_t changes() const;

    // The engine's message for the last failure.
    QString lastError() const { return m_lastError; }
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

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
    QString m_lastError;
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
