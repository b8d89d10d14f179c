/*
 * Owns one SQLite connection to a measurement log file, together with the table's column
 * definitions, which the constructor builds once. Callers first call SetPath, which resolves and
 * splits the path and, for logging, makes its directory; then Open (or Create) and OpenTable,
 * which checks or adds the columns, the Time index and the summary tables; only after that AddRow,
 * the count and time queries, ClearTable and FollowWriter. Most methods check the open flag and
 * the path flag first and return a db:: code. Failures meant for the user go through the
 * DBMessages given to the constructor, filled from text rows. While summaries are kept, each
 * insert updates them in the same transaction.
 */
#include "measurement_db.h"

#include "ole_date.h"
#include "settings_paths.h"
#include "summary_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv840 {
namespace {

// Identifiers come from the program's own column definitions, never from the
// caller: quoting them keeps names like "Time" from meeting a keyword.
std::string quoted(const QString& identifier) {
    return '"' + identifier.toStdString() + '"';
}

const std::string& tableSql() {
    // Built once on first use and reused for every statement.
    static const std::string name = quoted(QString::fromLatin1(db::kTableName));
    return name;
}

const char* sqlType(DBColumnType type) {
    // Date and Single both map to REAL, so an OLE date is stored as a floating number; Integer
    // falls through to INTEGER.
    switch (type) {
    case DBColumnType::Date:
    case DBColumnType::Single:
        return "REAL";
    case DBColumnType::Text:
        return "TEXT";
    case DBColumnType::Integer:
        break;
    }
    return "INTEGER";
}

std::string columnSql(const DBColumnDef& def) {
    return quoted(def.name) + ' ' + sqlType(def.type);
}

// Every query that needs an order sorts by "Time".
std::string timeIndexSql(const DBColumnDef& time) {
    // IF NOT EXISTS lets OpenTable run this on every writable open.
    return "CREATE INDEX IF NOT EXISTS " + quoted(QStringLiteral("KV840_table_Time")) + " ON " +
           tableSql() + " (" + quoted(time.name) + ')';
}

// Makes `dir`, one level only. True when it exists afterwards (or existed).
bool makeDirectory(const QString& dir) {
    const QByteArray name = QFile::encodeName(dir);
    // EEXIST counts as success whatever kind of entry is there; ENOENT, for a missing parent,
    // stays in errno for SetPath to test.
    return ::mkdir(name.constData(), 0777) == 0 || errno == EEXIST;
}

} // namespace

QString GetDefaultPath() {
    return defaultDatabasePath();
}

CMeasurementDB::CMeasurementDB(const TextSource& texts, DBMessages& messages)
    : m_texts(texts), m_messages(messages) {
    // Caption rows below zero mean no caption; the others are read from the text source here,
    // once.
    const auto add = [this](const char* name, DBColumnType type, int size, int captionRow) {
        m_columns.push_back(DBColumnDef{QString::fromLatin1(name), captionRow,
                                        captionRow >= 0 ? m_texts.text(captionRow) : QString(),
                                        type, size});
    };
    add("Time", DBColumnType::Date, 0, -1);
    add("Event", DBColumnType::Text, 50, -1);
    const char* const measurements[] = {"temp1", "temp2", "temp3", "temp4",
                                        "sp1",   "sp2",   "sp3",   "sp4"};
    // The eight measurement columns take consecutive caption rows: temp1 gets
    // row::kDbFirstColumnCaption, sp4 that row plus 7.
    int captionRow = row::kDbFirstColumnCaption;
    for (const char* name : measurements) {
        add(name, DBColumnType::Single, 0, captionRow++);
    }
    // m_columns is indexed by column:: constants, so this order is fixed.
    for (const char* name :
         {"device_status", "device_error", "lumora_error", "device_id", "device_firmware"}) {
        add(name, DBColumnType::Integer, 0, -1);
    }
}

CMeasurementDB::~CMeasurementDB() {
    Close();
}

bool CMeasurementDB::SetPath(const QString& path, DBAccess access) {
    // Cleared first, so Open answers kNoPath until a call succeeds.
    m_bPathValid = 0;
    m_access = access;
    const bool isDefault = path.isEmpty();
    // An empty path selects GetDefaultPath(), and only that default may have missing parent levels
    // made below.
    QString full = isDefault ? GetDefaultPath() : path;
    Close();
    if (QDir::isRelativePath(full)) {
        // The program's working directory is wherever it was started from;
        // its files live beside a portable copy, in the user's data
        // directory for an installed one.
        const QString base = programDirectory().isEmpty() ? QString() : defaultDataDirectory();
        if (!base.isEmpty()) {
            // A fresh account has no data directory yet; the levels below it
            // are the path's own business.
            QDir().mkpath(base);
        }
        full = base.isEmpty() ? QDir::current().absoluteFilePath(full)
                              : QDir(base).absoluteFilePath(full);
    }
    // Example: "/data/a.b.db" splits into dir "/data/", name "a.b" and extension ".db"; a name
    // without a dot gets an empty extension, which Open then rejects with kPathEmpty.
    const qsizetype slash = full.lastIndexOf(u'/');
    QString name = full.mid(slash + 1);
    const QString dir = full.left(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    m_strExt = dot >= 0 ? name.mid(dot) : QString();
    m_strName = dot >= 0 ? name.left(dot) : name;
    m_strDir = dir;
    // Non-logging access never touches the disk here; whether the file exists is left to Open.
    if (access != DBAccess::Logging) {
        m_bPathValid = 1;
        return true;
    }

    // makeDirectory makes only the last level; its errno decides whether the default's missing
    // parents are made.
    bool made = makeDirectory(dir);
    if (!made && isDefault && errno == ENOENT) {
        // The per-user default lies below directories that a fresh account
        // does not have yet.
        made = QDir().mkpath(dir);
    }
    if (made) {
        m_bPathValid = 1;
        return true;
    }
    // A directory that cannot be made leaves all three parts empty and the path invalid.
    m_strName.clear();
    m_strDir.clear();
    m_strExt.clear();
    message(row::kDbNoDirectory, {dir});
    return false;
}

QString CMeasurementDB::GetFullPath() const {
    return m_strDir + m_strName + m_strExt;
}

int CMeasurementDB::Open(bool createIfMissing) {
    // Checked in this order: already open, path not set, any empty part; each returns its own code
    // without a message.
    if (m_bOpen != 0) {
        return db::kAlreadyOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    if (m_strDir.isEmpty() || m_strName.isEmpty() || m_strExt.isEmpty()) {
        return db::kPathEmpty;
    }
    const QString full = GetFullPath();
    // Only a logging open with createIfMissing makes a new file, through Create's exclusive
    // creation.
    if (createIfMissing && m_access == DBAccess::Logging && !QFileInfo::exists(full)) {
        return Create();
    }
    if (!m_connection.open(full, m_access)) {
        m_bOpen = 0;
        // A reader that finds a file that is not an SQLite database gets the not-a-log message
        // instead of the engine error.
        if (m_access == DBAccess::Reading && m_connection.lastErrorCode() == SQLITE_NOTADB) {
            notALog(engineError());
        } else {
            message(row::kDbCannotOpen,
                    {full, QString::fromLatin1(db::kEngineSource), engineError()});
        }
        return db::kOpenFailed;
    }
    m_bOpen = 1;
    return db::kOk;
}

int CMeasurementDB::Create() {
    if (m_bOpen != 0) {
        return db::kAlreadyOpen;
    }
    // Non-logging access never creates and fails without a message.
    if (m_access != DBAccess::Logging) {
        return db::kCreateFailed;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    if (m_strDir.isEmpty() || m_strName.isEmpty() || m_strExt.isEmpty()) {
        return db::kPathEmpty;
    }
    const QString full = GetFullPath();
    const QByteArray name = QFile::encodeName(full);
    // O_EXCL: whatever lies at the path already (a database, another file, a
    // dangling link) is never taken over.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        message(row::kDbCannotCreate, {full, QString::fromLatin1(db::kEngineSource),
                                       QString::fromLocal8Bit(std::strerror(errno))});
        return db::kCreateFailed;
    }
    ::close(fd);
    // The path named no database a moment ago, so what lies beside it is left
    // from one that was deleted (its connections may still be open). Taken
    // up, an old write-ahead file would put that database's pages into this one.
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        ::unlink((name + side).constData());
    }
    if (!m_connection.open(full)) {
        // Taken before the cleanup, so the message reports the open failure.
        const QString error = engineError();
        // Only the empty file made just now goes.
        if (QFileInfo(full).size() == 0) {
            ::unlink(name.constData());
        }
        message(row::kDbCannotCreate, {full, QString::fromLatin1(db::kEngineSource), error});
        return db::kCreateFailed;
    }
    m_bOpen = 1;
    return db::kOk;
}

void CMeasurementDB::Close() {
    // Also ends summary keeping: after reopening, OpenTable must run again before AddRow updates
    // summaries.
    m_connection.close();
    m_bOpen = 0;
    m_summaryKept = false;
}

int CMeasurementDB::OpenTable(bool createIfMissing) {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    const auto failed = [this] {
        message(row::kDbCannotOpenTable, {QString::fromLatin1(db::kTableName),
                                          QString::fromLatin1(db::kEngineSource), engineError()});
        return db::kTableFailed;
    };
    bool found = false;
    {
        // "=" compares with the binary collation: a name that differs in
        // letter case is not the measurement table.
        DBStatement query(m_connection,
                          "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1");
        // The table name is bound as a parameter, not spliced into the SQL.
        if (!query.bind(1, QString::fromLatin1(db::kTableName))) {
            return failed();
        }
        const DBStatement::Step step = query.step();
        if (step == DBStatement::Step::Error) {
            return failed();
        }
        found = step == DBStatement::Step::Row;
    }
    // Reading access never creates or alters anything, even with createIfMissing set.
    const bool mayCreate = createIfMissing && m_access != DBAccess::Reading;
    if (!found) {
        if (mayCreate) {
            return CreateTable();
        }
        // Only a reader is told why; an empty file reports the empty-file row, anything else the
        // no-table row with the table's name.
        if (m_access == DBAccess::Reading) {
            notALog(
                QFileInfo(GetFullPath()).size() == 0
                    ? m_texts.text(row::kDbEmptyFile)
                    : fillTextRow(m_texts, row::kDbNoTable, {QString::fromLatin1(db::kTableName)}));
        }
        return db::kTableFailed;
    }

    QStringList present;
    {
        DBStatement query(m_connection, "SELECT name FROM pragma_table_info(?1)");
        if (!query.bind(1, QString::fromLatin1(db::kTableName))) {
            return failed();
        }
        DBStatement::Step step;
        while ((step = query.step()) == DBStatement::Step::Row) {
            present.append(query.columnText(0));
        }
        if (step == DBStatement::Step::Error) {
            return failed();
        }
    }
    // Extra columns in the file are ignored; a writer adds each missing one, while any other
    // caller stops at the first, and only a reader gets a message.
    for (const DBColumnDef& def : m_columns) {
        if (present.contains(def.name, Qt::CaseSensitive)) {
            continue;
        }
        if (!mayCreate) {
            if (m_access == DBAccess::Reading) {
                notALog(fillTextRow(m_texts, row::kDbNoColumn,
                                    {QString::fromLatin1(db::kTableName), def.name}));
            }
            return db::kTableFailed;
        }
        // An added column holds NULL in every existing row.
        if (!m_connection.execute("ALTER TABLE " + tableSql() + " ADD COLUMN " + columnSql(def))) {
            return failed();
        }
    }
    // Index and summaries are made only when the file may be written.
    if (mayCreate && !m_connection.execute(timeIndexSql(m_columns[column::kTime]))) {
        return failed();
    }
    if (mayCreate && !keepSummary()) {
        return failed();
    }
    return db::kOk;
}

bool CMeasurementDB::keepSummary() {
    // Only a state other than InStep rebuilds; a file already in step is used as it is.
    if (summaryState(m_connection) != SummaryState::InStep) {
        // A file from before the summaries, or one written since by a program
        // that does not keep them: summarised once from all its rows, in one
        // transaction, so that a crash leaves the file as it was.
        QString error;
        const bool made =
            m_connection.execute("BEGIN IMMEDIATE") && dropSummaryTables(m_connection) &&
            createSummaryTables(m_connection, m_columns) &&
            fillSummary(m_connection, m_columns, m_connection, {}, error) == SummaryBuild::Done &&
            m_connection.execute("COMMIT");
        if (!made) {
            rollback("ROLLBACK");
            return false;
        }
    }
    // From here on, AddRow also updates the summaries inside its transaction.
    m_summaryKept = true;
    return true;
}

void CMeasurementDB::rollback(const char* sql) {
    // Straight to the engine: the failure that led here stays the one reported.
    // A failed commit may have ended the transaction already.
    sqlite3* handle = m_connection.handle();
    // sqlite3_get_autocommit returns zero only inside an open transaction, so nothing is sent when
    // none is active.
    if (handle != nullptr && sqlite3_get_autocommit(handle) == 0) {
        sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    }
}

int CMeasurementDB::CreateTable() {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    // Column sizes such as Event's 50 do not appear in the statement; only names and types do.
    std::string sql = "CREATE TABLE " + tableSql() + " (";
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + columnSql(m_columns[i]);
    }
    sql += ')';
    // Table, Time index and summary tables are made in this order; the first failure stops the
    // rest and reports one message.
    if (!m_connection.execute(sql) ||
        !m_connection.execute(timeIndexSql(m_columns[column::kTime])) ||
        !createSummaryTables(m_connection, m_columns)) {
        message(row::kDbCannotCreateTable, {QString::fromLatin1(db::kTableName),
                                            QString::fromLatin1(db::kEngineSource), engineError()});
        return db::kCreateTableFailed;
    }
    // No fill runs: the table was just made.
    m_summaryKept = true;
    return db::kOk;
}

// Parameters follow the order of indices: {0, 2} gives INSERT INTO the table ("Time", "temp1")
// VALUES (?1, ?2).
std::string CMeasurementDB::insertSql(const std::vector<int>& indices) const {
    if (indices.empty()) {
        return "INSERT INTO " + tableSql() + " DEFAULT VALUES";
    }
    std::string names;
    std::string parameters;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        names += (i == 0 ? "" : ", ") + quoted(m_columns[indices[i]].name);
        parameters += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    }
    return "INSERT INTO " + tableSql() + " (" + names + ") VALUES (" + parameters + ')';
}

int CMeasurementDB::AddRow(const QStringList& fieldNames, const std::vector<DBValue>& values) {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    const auto failed = [this](const QString& description) {
        message(row::kDbCannotAddRow, {QString::fromLatin1(db::kEngineSource), description});
        return db::kAddRowFailed;
    };
    if (static_cast<std::size_t>(fieldNames.size()) != values.size()) {
        return failed(QStringLiteral("%1 field names for %2 values")
                          .arg(fieldNames.size())
                          .arg(values.size()));
    }
    // Names select columns of the definitions; the statement is built from
    // those, so the caller's text never becomes SQL.
    std::vector<int> indices;
    indices.reserve(values.size());
    // Names match exactly, letter case included; the first unknown or repeated name ends the call
    // with its own message.
    for (const QString& name : fieldNames) {
        int index = -1;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].name == name) {
                index = static_cast<int>(i);
                break;
            }
        }
        if (index < 0) {
            return failed(QStringLiteral("table %1 has no column named %2")
                              .arg(QString::fromLatin1(db::kTableName), name));
        }
        if (std::find(indices.begin(), indices.end(), index) != indices.end()) {
            return failed(QStringLiteral("duplicate column name: %1").arg(name));
        }
        indices.push_back(index);
    }
    // The row and its summaries are committed together or not at all: in a
    // transaction of their own, or a savepoint in the caller's (a bulk writer).
    const bool own = sqlite3_get_autocommit(m_connection.handle()) != 0;
    const char* const begin = own ? "BEGIN IMMEDIATE" : "SAVEPOINT kv840_row";
    // Without kept summaries the insert runs alone, with no transaction or savepoint.
    if (m_summaryKept && !m_connection.execute(begin)) {
        return failed(engineError());
    }
    bool stored = insertRow(indices, values);
    // Read even on failure, but stored in m_lastRowId only after success.
    const int64_t rowId = m_connection.lastInsertRowId();
    if (stored && m_summaryKept) {
        stored = addRowToSummary(m_connection, m_columns, rowId) &&
                 m_connection.execute(own ? "COMMIT" : "RELEASE kv840_row");
    }
    if (!stored) {
        const QString error = engineError();
        if (m_summaryKept) {
            // Rolling back to a savepoint leaves it open, so it is released afterwards.
            rollback(own ? "ROLLBACK" : "ROLLBACK TO kv840_row; RELEASE kv840_row");
        }
        return failed(error);
    }
    m_lastRowId = rowId;
    return db::kOk;
}

bool CMeasurementDB::insertRow(const std::vector<int>& indices,
                               const std::vector<DBValue>& values) {
    DBStatement insert(m_connection, insertSql(indices));
    if (!insert.ok()) {
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!insert.bind(static_cast<int>(i) + 1, values[i])) {
            return false;
        }
    }
    // Anything but Done counts as failure.
    return insert.step() == DBStatement::Step::Done;
}

int64_t CMeasurementDB::lastRowId() const {
    return m_lastRowId;
}

int CMeasurementDB::GetRecordCount(int32_t& count) {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    // The summaries keep the count; only a file without them in step is counted row by row.
    SummaryInfo info;
    if (summaryState(m_connection, &info) == SummaryState::InStep) {
        // Counts above INT32_MAX are clamped: 3,000,000,000 rows report 2,147,483,647.
        count = static_cast<int32_t>(std::min<int64_t>(info.rows, INT32_MAX));
        return db::kOk;
    }
    // Without summaries in step, the count comes from scanning the table.
    DBStatement query(m_connection, "SELECT count(*) FROM " + tableSql());
    if (query.step() != DBStatement::Step::Row) {
        // A failed query leaves count untouched.
        return db::kEngineFailure;
    }
    count = static_cast<int32_t>(std::min<int64_t>(query.columnInt(0), INT32_MAX));
    return db::kOk;
}

int CMeasurementDB::GetFirstTime(DBDateTime& time) {
    return readTime(time, "ASC");
}

int CMeasurementDB::GetLastTime(DBDateTime& time) {
    return readTime(time, "DESC");
}

int CMeasurementDB::readTime(DBDateTime& time, const char* order) {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    const std::string timeColumn = quoted(m_columns[column::kTime].name);
    // Ascending gives the first time, descending the last; LIMIT 1 reads a single row.
    DBStatement query(m_connection, "SELECT " + timeColumn + " FROM " + tableSql() + " ORDER BY " +
                                        timeColumn + ' ' + order + " LIMIT 1");
    if (query.step() != DBStatement::Step::Row) {
        return db::kEngineFailure; // an empty table has no first row
    }
    DBDateTime result;
    // Numbers are taken as stored; text is trimmed and parsed, so " 45000.5 " is valid and "abc"
    // invalid; NULL stays Null.
    switch (query.columnType(0)) {
    case SQLITE_NULL:
        result.status = DBDateTime::Status::Null;
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        result.value = query.columnDouble(0);
        result.status = DBDateTime::Status::Valid;
        break;
    default: {
        bool number = false;
        result.value = query.columnText(0).trimmed().toDouble(&number);
        result.status = number ? DBDateTime::Status::Valid : DBDateTime::Status::Invalid;
        break;
    }
    }
    // A number that fromOleDate rejects is marked Invalid, though its value is kept.
    if (result.status == DBDateTime::Status::Valid && !fromOleDate(result.value)) {
        result.status = DBDateTime::Status::Invalid;
    }
    // time is written only here, so every earlier return leaves it as it was.
    time = result;
    return db::kOk;
}

int CMeasurementDB::ClearTable() {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    if (m_bPathValid == 0) {
        return db::kNoPath;
    }
    // Summaries go with the rows, in the same transaction.
    const SummaryState summaries = summaryState(m_connection);
    // Any state but Missing, out of step included, clears the summaries together with the rows in
    // one transaction.
    const bool both = summaries != SummaryState::Missing;
    if (both && !m_connection.execute("BEGIN IMMEDIATE")) {
        return db::kEngineFailure;
    }
    bool cleared = false;
    {
        DBStatement erase(m_connection, "DELETE FROM " + tableSql());
        // An empty table fails too: nothing was there to delete.
        cleared = erase.step() == DBStatement::Step::Done && m_connection.changes() != 0;
    }
    if (both) {
        // A failed delete skips clearSummary and the commit and rolls back, so an empty table
        // leaves its summaries as they were.
        cleared = cleared && clearSummary(m_connection) && m_connection.execute("COMMIT");
        if (!cleared) {
            rollback("ROLLBACK");
        }
    }
    return cleared ? db::kOk : db::kEngineFailure;
}

int CMeasurementDB::FollowWriter() {
    if (m_bOpen == 0) {
        return db::kNotOpen;
    }
    // Only when outdated() reports true is the file reopened, at the same path and with the same
    // access.
    if (!m_connection.outdated()) {
        return db::kOk;
    }
    const QString full = GetFullPath();
    if (!m_connection.open(full, m_access)) {
        // A failed reopen marks the database closed, so later calls return kNotOpen.
        m_bOpen = 0;
        message(row::kDbCannotOpen, {full, QString::fromLatin1(db::kEngineSource), engineError()});
        return db::kOpenFailed;
    }
    return db::kOk;
}

void CMeasurementDB::notALog(const QString& reason) {
    // The message gets the full path and the reason as its two parts.
    message(row::kDbNotALog, {GetFullPath(), reason});
}

void CMeasurementDB::message(int textRow, const QStringList& parts) {
    // Every user message of this class passes through here, built from the text rows.
    m_messages.showDatabaseMessage(makeDBMessage(m_texts, textRow, parts));
}

QString CMeasurementDB::engineError() const {
    return m_connection.lastError();
}

} // namespace kv840
