#include "csv_export.h"

#include "db_messages.h"
#include "ole_date.h"
#include "viewer_data.h"

#include <QFileDevice>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <limits>
#include <sqlite3.h>

namespace kv840 {
namespace {

// Bounds that no stored time reaches; finite, so that a time stored as text
// (which compares above every number) stays out as it does in the viewer.
constexpr double kOpenLow = -std::numeric_limits<double>::max();
constexpr double kOpenHigh = std::numeric_limits<double>::max();
constexpr double kHalfSecond = 0.5 / 86400.0;
// Rows go out in blocks of about this size: few writes, and memory that does
// not depend on the range.
constexpr std::size_t kBlockBytes = 64 * 1024;

std::string quoted(const QString& identifier) {
    return '"' + identifier.toStdString() + '"';
}

void appendNumber(std::string& line, int value, int width) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < width; ++n) {
        line += '0';
    }
    line.append(digits, end);
}

// "2024-12-16T09:40:05,16.12.2024 / 09:40:05"; just the comma between two
// empty fields for a time that is no date.
void appendTimes(std::string& line, double time) {
    const std::optional<LocalDateTime> when = fromOleDate(time);
    if (!when) {
        line += ',';
        return;
    }
    appendNumber(line, when->year, 4);
    line += '-';
    appendNumber(line, when->month, 2);
    line += '-';
    appendNumber(line, when->day, 2);
    line += 'T';
    appendNumber(line, when->hour, 2);
    line += ':';
    appendNumber(line, when->minute, 2);
    line += ':';
    appendNumber(line, when->second, 2);
    line += ',';
    appendNumber(line, when->day, 2);
    line += '.';
    appendNumber(line, when->month, 2);
    line += '.';
    appendNumber(line, when->year, 4);
    line += " / ";
    appendNumber(line, when->hour, 2);
    line += ':';
    appendNumber(line, when->minute, 2);
    line += ':';
    appendNumber(line, when->second, 2);
}

// The stored value as it is; nothing for NULL.
void appendValue(std::string& line, const DBStatement& query, int result) {
    char digits[32];
    switch (query.columnType(result)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
        line.append(digits,
                    std::to_chars(digits, digits + sizeof digits, query.columnInt(result)).ptr);
        return;
    case SQLITE_FLOAT:
        // The shortest form that reads back as the same double, whatever the locale.
        line.append(digits,
                    std::to_chars(digits, digits + sizeof digits, query.columnDouble(result)).ptr);
        return;
    default: {
        const QByteArray text = query.columnText(result).toUtf8();
        appendCsvField(line, {text.constData(), static_cast<std::size_t>(text.size())});
        return;
    }
    }
}

// The time of the first or last row of the range (order "ASC" or "DESC"):
// one look into the Time index. Step::Done when the range holds no row.
DBStatement::Step edgeTime(DBConnection& connection, const std::string& selectFrom,
                           const std::string& time, const CsvTimeRange& range, const char* order,
                           double& value) {
    DBStatement query(connection, "SELECT " + time + selectFrom + " ORDER BY " + time + ' ' +
                                      order + " LIMIT 1");
    if (!query.bind(1, range.from) || !query.bind(2, range.to)) {
        return DBStatement::Step::Error;
    }
    const DBStatement::Step step = query.step();
    if (step == DBStatement::Step::Row) {
        value = query.columnDouble(0);
    }
    return step;
}

} // namespace

CsvTimeRange csvSecondsRange(const std::optional<LocalDateTime>& first,
                             const std::optional<LocalDateTime>& last) {
    // Half a second on either side: what the CSV shows is the time rounded
    // to the second, and a stored time a hair off the second still belongs.
    return {first ? toOleDate(*first) - kHalfSecond : kOpenLow,
            last ? toOleDate(*last) + kHalfSecond : kOpenHigh};
}

std::vector<int> csvAllColumns() {
    std::vector<int> all;
    for (int index = column::kEvent; index < column::kCount; ++index) {
        all.push_back(index);
    }
    return all;
}

int csvColumnByName(const CMeasurementDB& db, const QString& name) {
    for (const int index : csvAllColumns()) {
        if (db.columns()[static_cast<std::size_t>(index)].name.compare(name, Qt::CaseInsensitive) ==
            0) {
            return index;
        }
    }
    return -1;
}

void appendCsvField(std::string& line, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"') {
            line += '"';
        }
        line += c;
    }
    line += '"';
}

CsvExportResult writeCsv(CMeasurementDB& db, const CsvExportRequest& request, QIODevice& out,
                         const CsvExportControl& control) {
    CsvExportResult result;
    const auto fail = [&result](CsvExportStatus status, const QString& detail) {
        result.status = status;
        result.detail = detail;
        return result;
    };
    // A log read as it lay when opened is opened again once a logger has
    // started on it, so that the export holds every committed row.
    if (!db.isOpen() || db.FollowWriter() != db::kOk) {
        return fail(CsvExportStatus::NotOpen, QStringLiteral("the database is not open"));
    }
    for (const int index : request.columns) {
        if (index < column::kEvent || index >= static_cast<int>(db.columns().size())) {
            return fail(CsvExportStatus::BadColumn, QStringLiteral("no column %1").arg(index));
        }
    }
    DBConnection& connection = db.connection();
    const std::string time = quoted(db.columns()[column::kTime].name);
    const std::string selectFrom = " FROM " + quoted(QString::fromLatin1(db::kTableName)) +
                                   " WHERE " + time + " >= ?1 AND " + time + " < ?2";

    // The time span of the rows, for the progress.
    double first = 0.0;
    double last = 0.0;
    const DBStatement::Step firstStep =
        edgeTime(connection, selectFrom, time, request.range, "ASC", first);
    if (firstStep == DBStatement::Step::Error ||
        (firstStep == DBStatement::Step::Row &&
         edgeTime(connection, selectFrom, time, request.range, "DESC", last) !=
             DBStatement::Step::Row)) {
        return fail(CsvExportStatus::ReadFailed, connection.lastError());
    }
    const double span = last - first;

    std::string block = "Time,Time_display";
    std::string names;
    for (const int index : request.columns) {
        const QString& name = db.columns()[static_cast<std::size_t>(index)].name;
        block += ',';
        appendCsvField(block, name.toStdString());
        names += ", " + quoted(name);
    }
    block += "\r\n";
    const auto flush = [&block, &out] {
        const auto size = static_cast<qint64>(block.size());
        const bool written = out.write(block.data(), size) == size;
        block.clear();
        return written;
    };
    const auto writeFailed = [&] { return fail(CsvExportStatus::WriteFailed, out.errorString()); };

    // rowid breaks ties of equal times as the viewer does, and keeps the Time
    // index usable for the order.
    DBStatement query(connection,
                      "SELECT " + time + names + selectFrom + " ORDER BY " + time + ", rowid");
    if (!query.ok() || !query.bind(1, request.range.from) || !query.bind(2, request.range.to)) {
        return fail(CsvExportStatus::ReadFailed, connection.lastError());
    }
    const int columnCount = static_cast<int>(request.columns.size());
    for (;;) {
        const DBStatement::Step step = query.step();
        if (step == DBStatement::Step::Done) {
            break;
        }
        if (step == DBStatement::Step::Error) {
            // What was read stays written, for whoever wants to look.
            const QString error = connection.lastError();
            if (!flush()) {
                return writeFailed();
            }
            return fail(CsvExportStatus::ReadFailed, error);
        }
        const double rowTime = query.columnDouble(0);
        appendTimes(block, rowTime);
        for (int i = 1; i <= columnCount; ++i) {
            block += ',';
            appendValue(block, query, i);
        }
        block += "\r\n";
        ++result.rows;
        if (block.size() >= kBlockBytes && !flush()) {
            return writeFailed();
        }
        if (result.rows % kCsvProgressRows == 0) {
            if (control.cancel != nullptr && control.cancel->load()) {
                return fail(CsvExportStatus::Cancelled, {});
            }
            if (control.progress) {
                const double fraction = span > 0.0 ? (rowTime - first) / span : 1.0;
                control.progress({result.rows, std::clamp(fraction, 0.0, 1.0)});
            }
        }
    }
    // A file buffers what it is given: a full disk shows only when it empties.
    auto* file = qobject_cast<QFileDevice*>(&out);
    if (!flush() || (file != nullptr && !file->flush())) {
        return writeFailed();
    }
    if (control.progress) {
        control.progress({result.rows, 1.0});
    }
    return result;
}

CsvExportResult exportCsvFile(CMeasurementDB& db, const CsvExportRequest& request,
                              const QString& target, const CsvExportControl& control) {
    CsvExportResult result;
    if (!db.isOpen()) {
        result.status = CsvExportStatus::NotOpen;
        result.detail = QStringLiteral("the database is not open");
        return result;
    }
    // Renamed over the log, the CSV would leave the logger writing into a
    // file that no directory names any more.
    if (isSameFile(target, db.GetFullPath())) {
        result.status = CsvExportStatus::WouldReplaceLog;
        return result;
    }
    // QSaveFile writes beside the target and renames at commit(); dropped
    // uncommitted, it leaves the folder as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        result.status = CsvExportStatus::WriteFailed;
        result.detail = file.errorString();
        return result;
    }
    result = writeCsv(db, request, file, control);
    if (result.status != CsvExportStatus::Done) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.status = CsvExportStatus::WriteFailed;
        result.detail = file.errorString();
    }
    return result;
}

QString csvExportMessage(const TextSource& texts, const CsvExportResult& result,
                         const QString& target) {
    switch (result.status) {
    case CsvExportStatus::Done:
        return fillTextRow(texts, row::kCsvExportDone, {QString::number(result.rows), target});
    case CsvExportStatus::Cancelled:
        return fillTextRow(texts, row::kCsvExportCancelled, {target});
    case CsvExportStatus::WriteFailed:
        return fillTextRow(texts, row::kCsvExportFailed, {target, result.detail});
    case CsvExportStatus::WouldReplaceLog:
        return fillTextRow(texts, row::kCsvExportFailed,
                           {target, texts.text(row::kCsvExportIsTheLog)});
    case CsvExportStatus::NotOpen:
    case CsvExportStatus::BadColumn:
    case CsvExportStatus::ReadFailed:
        break;
    }
    return fillTextRow(texts, row::kDbCannotReadData,
                       {QString::fromLatin1(db::kEngineSource), result.detail});
}

} // namespace kv840
