#include "db_connection.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kv840 {

DBConnection::~DBConnection() {
    close();
}

namespace {

// True when the file's header says WAL mode (file format versions 2 and 2 at
// bytes 18 and 19). Read with plain I/O: the engine would make the side files
// it needs for such a file before telling.
bool walHeader(const QByteArray& name) {
    QFile file(QFile::decodeName(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
           header[18] == 2 && header[19] == 2;
}

// What changes when anything writes the file: inode, size, modification time.
std::array<int64_t, 3> fileStamp(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return {static_cast<int64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A file URI of `name`: every byte but the unreserved ones and '/' is
// percent-encoded, so '?', '#' and '%' in a name stay part of it.
QByteArray fileUri(const QByteArray& name, const char* parameters) {
    return "file:" + name.toPercentEncoding("/") + '?' + parameters;
}

} // namespace

bool DBConnection::open(const QString& path, DBAccess access) {
    close();
    m_lastError.clear();
    m_lastErrorCode = SQLITE_OK;
    m_path = path;
    if (access == DBAccess::Reading) {
        return openReading(path);
    }
    const QByteArray name = QFile::encodeName(path);
    // A connection is never used by two threads at once, so SQLite's own lock
    // around every call is pure cost (a viewer load makes ~15 calls a row).
    if (!openHandle(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
        return false;
    }
    // journal_mode is the first statement that reads the file: a file that is
    // not a database is refused here, unchanged.
    const bool ready = access == DBAccess::Logging ? execute("PRAGMA journal_mode=WAL") &&
                                                         execute("PRAGMA synchronous=FULL")
                                                   : execute("SELECT count(*) FROM sqlite_master");
    if (!ready) {
        failOpen();
        return false;
    }
    return true;
}

bool DBConnection::openReading(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const bool writerPresent = QFileInfo::exists(path + QStringLiteral("-wal"));
    // Taken first: a write from here on shows as a change.
    m_stamp = fileStamp(path);
    m_asItLies = !writerPresent && walHeader(name);
    for (;;) {
        const QByteArray uri = fileUri(name, m_asItLies ? "mode=ro&immutable=1" : "mode=ro");
        if (!openHandle(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)) {
            return false;
        }
        // query_only refuses every write this connection could be asked for;
        // the count reads the header, so a file that is not a database fails here.
        if (execute("PRAGMA query_only=1") && execute("SELECT count(*) FROM sqlite_master")) {
            return true;
        }
        // A -wal on read-only storage without the index beside it: what the
        // main file holds is still worth showing.
        const bool noIndex = (m_lastErrorCode & 0xff) == SQLITE_CANTOPEN;
        if (m_asItLies || !writerPresent || !noIndex) {
            failOpen();
            return false;
        }
        close();
        m_asItLies = true;
    }
}

bool DBConnection::openHandle(const QByteArray& name, int flags) {
    const int result = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (result != SQLITE_OK) {
        // A handle comes back even on failure, holding the message.
        m_lastError = m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                      : QString::fromUtf8(sqlite3_errstr(result));
        m_lastErrorCode = result;
        close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return true;
}

void DBConnection::failOpen() {
    const QString error = m_lastError;
    const int code = m_lastErrorCode;
    close();
    m_lastError = error;
    m_lastErrorCode = code;
}

bool DBConnection::outdated() const {
    return m_db != nullptr && m_asItLies &&
           (QFileInfo::exists(m_path + QStringLiteral("-wal")) || fileStamp(m_path) != m_stamp);
}

void DBConnection::close() {
    for (auto& [sql, stmt] : m_statements) {
        sqlite3_finalize(stmt);
    }
    m_statements.clear();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_asItLies = false;
}

bool DBConnection::execute(const std::string& sql) {
    if (m_db == nullptr) {
        m_lastError = QStringLiteral("database is not open");
        return false;
    }
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        takeError();
        return false;
    }
    return true;
}

int64_t DBConnection::lastInsertRowId() const {
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

int64_t DBConnection::changes() const {
    return m_db != nullptr ? sqlite3_changes64(m_db) : 0;
}

sqlite3_stmt* DBConnection::prepared(const std::string& sql) {
    if (m_db == nullptr) {
        m_lastError = QStringLiteral("database is not open");
        return nullptr;
    }
    if (const auto found = m_statements.find(sql); found != m_statements.end()) {
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()) + 1,
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        takeError();
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

void DBConnection::takeError() {
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    m_lastErrorCode = sqlite3_extended_errcode(m_db);
}

DBStatement::DBStatement(DBConnection& connection, const std::string& sql)
    : m_connection(connection), m_stmt(connection.prepared(sql)) {}

DBStatement::~DBStatement() {
    if (m_stmt != nullptr) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

bool DBStatement::bind(int index, const DBValue& value) {
    if (m_stmt == nullptr) {
        return false;
    }
    int result = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        result = sqlite3_bind_null(m_stmt, index);
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
        result = sqlite3_bind_int64(m_stmt, index, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        result = sqlite3_bind_double(m_stmt, index, *real);
    } else {
        const QByteArray text = std::get<QString>(value).toUtf8();
        result = sqlite3_bind_text(m_stmt, index, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
    }
    if (result != SQLITE_OK) {
        m_connection.takeError();
        return false;
    }
    return true;
}

DBStatement::Step DBStatement::step() {
    if (m_stmt == nullptr) {
        return Step::Error;
    }
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        m_connection.takeError();
        return Step::Error;
    }
}

bool DBStatement::isNull(int column) const {
    return columnType(column) == SQLITE_NULL;
}

int DBStatement::columnType(int column) const {
    return m_stmt != nullptr ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL;
}

int64_t DBStatement::columnInt(int column) const {
    return m_stmt != nullptr ? sqlite3_column_int64(m_stmt, column) : 0;
}

double DBStatement::columnDouble(int column) const {
    return m_stmt != nullptr ? sqlite3_column_double(m_stmt, column) : 0.0;
}

QString DBStatement::columnText(int column) const {
    if (m_stmt == nullptr) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

} // namespace kv840
