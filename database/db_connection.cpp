#include "db_connection.h"

#include <QFile>
#include <sqlite3.h>

namespace kv840 {

DBConnection::~DBConnection() {
    close();
}

bool DBConnection::open(const QString& path) {
    close();
    lastError_.clear();
    const QByteArray name = QFile::encodeName(path);
    const int result = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (result != SQLITE_OK) {
        // A handle comes back even on failure, holding the message.
        lastError_ = db_ != nullptr ? QString::fromUtf8(sqlite3_errmsg(db_))
                                    : QString::fromUtf8(sqlite3_errstr(result));
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // journal_mode is the first statement that reads the file: a file that is
    // not a database is refused here, unchanged.
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=FULL")) {
        const QString error = lastError_;
        close();
        lastError_ = error;
        return false;
    }
    return true;
}

void DBConnection::close() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool DBConnection::execute(const std::string& sql) {
    if (db_ == nullptr) {
        lastError_ = QStringLiteral("database is not open");
        return false;
    }
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        takeError();
        return false;
    }
    return true;
}

int64_t DBConnection::lastInsertRowId() const {
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int64_t DBConnection::changes() const {
    return db_ != nullptr ? sqlite3_changes64(db_) : 0;
}

sqlite3_stmt* DBConnection::prepared(const std::string& sql) {
    if (db_ == nullptr) {
        lastError_ = QStringLiteral("database is not open");
        return nullptr;
    }
    if (const auto found = statements_.find(sql); found != statements_.end()) {
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1,
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        takeError();
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

void DBConnection::takeError() {
    lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
}

DBStatement::DBStatement(DBConnection& connection, const std::string& sql)
    : connection_(connection), stmt_(connection.prepared(sql)) {}

DBStatement::~DBStatement() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

bool DBStatement::bind(int index, const DBValue& value) {
    if (stmt_ == nullptr) {
        return false;
    }
    int result = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        result = sqlite3_bind_null(stmt_, index);
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
        result = sqlite3_bind_int64(stmt_, index, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        result = sqlite3_bind_double(stmt_, index, *real);
    } else {
        const QByteArray text = std::get<QString>(value).toUtf8();
        result = sqlite3_bind_text(stmt_, index, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
    }
    if (result != SQLITE_OK) {
        connection_.takeError();
        return false;
    }
    return true;
}

DBStatement::Step DBStatement::step() {
    if (stmt_ == nullptr) {
        return Step::Error;
    }
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        connection_.takeError();
        return Step::Error;
    }
}

bool DBStatement::isNull(int column) const {
    return columnType(column) == SQLITE_NULL;
}

int DBStatement::columnType(int column) const {
    return stmt_ != nullptr ? sqlite3_column_type(stmt_, column) : SQLITE_NULL;
}

int64_t DBStatement::columnInt(int column) const {
    return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

double DBStatement::columnDouble(int column) const {
    return stmt_ != nullptr ? sqlite3_column_double(stmt_, column) : 0.0;
}

QString DBStatement::columnText(int column) const {
    if (stmt_ == nullptr) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

} // namespace kv840
