// Export of a measurement log's raw rows as CSV, for spreadsheets and scripts:
// the viewer's export command and `kv840ctl export` write the same text.
//
// The text follows RFC 4180: a header line, then one line per row, every line
// ended by CRLF; a field is quoted only when it holds a comma, a double quote,
// CR or LF, and a quote inside it is doubled. Each line starts with the row's
// time twice:
//   Time          ISO 8601 local time, "2024-12-16T09:40:05"
//   Time_display  the program's own form as the viewer shows it, "16.12.2024 / 09:40:05"
// The log stores wall-clock times of the machine that wrote it, with no zone,
// so neither carries an offset: adding the exporting machine's offset would
// claim a zone the file does not record (and is ambiguous in the hour a
// daylight-saving change repeats). Both are rounded to the whole second; a
// time outside the years 100..9999 leaves both fields empty.
// The chosen columns follow, headed by their names in the table ("temp1",
// "lumora_error" for the event mask, ...), holding the stored values as they
// are: integers in decimal, reals in the shortest form that reads back to the
// same number, text as it is, NULL as an empty field.
//
// The rows are read through a prepared statement stepping in time order and
// written out in blocks, so memory does not grow with the range: a year
// exports like a minute. Rows whose time is null or text belong to no range.
#pragma once

#include "clock.h"
#include "measurement_db.h"
#include "text_source.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace kv840 {

// The rows an export takes: those with from <= Time < to (OLE dates).
struct CsvTimeRange {
    double from;
    double to;
};

// The rows whose time, rounded to the second as the CSV shows it, lies between
// `first` and `last`, both included; a side left out is open.
CsvTimeRange csvSecondsRange(const std::optional<LocalDateTime>& first,
                             const std::optional<LocalDateTime>& last);

// Every column an export can carry after the two times, in table order: the
// table's columns from "Event" on.
std::vector<int> csvAllColumns();
// The table column (one of csvAllColumns()) headed `name` in the CSV, letter
// case ignored; -1 for a name that heads no such column.
int csvColumnByName(const CMeasurementDB& db, const QString& name);

struct CsvExportRequest {
    CsvTimeRange range;
    // Indices of CMeasurementDB::columns() from column::kEvent on, in the
    // order the CSV gives them; empty: the two times alone.
    std::vector<int> columns;
};

struct CsvExportProgress {
    int64_t rows = 0;      // rows written so far
    double fraction = 0.0; // 0..1: how far the rows written reach into the range's time span
};

struct CsvExportControl {
    // Called on the exporting thread every kCsvProgressRows rows and once at
    // the end of a complete export. May be empty.
    std::function<void(const CsvExportProgress&)> progress;
    // Set from any thread to stop; checked as often as progress is reported.
    const std::atomic<bool>* cancel = nullptr;
};

inline constexpr int64_t kCsvProgressRows = 4096;

enum class CsvExportStatus {
    Done,
    Cancelled,
    NotOpen,         // the log is not open
    BadColumn,       // a column index outside what an export carries
    ReadFailed,      // the engine failed reading the log (detail: its message)
    WriteFailed,     // the output could not be written (detail: why)
    WouldReplaceLog, // the target names the log file itself
};

struct CsvExportResult {
    CsvExportStatus status = CsvExportStatus::Done;
    int64_t rows = 0; // rows written (for a failure: before it)
    QString detail;   // the engine's or the file system's description of a failure
};

// Writes the header and every row of `request` from the open log `db` to `out`,
// which is open for writing. A Reading log that a logger has started on since
// it was opened is opened again first (CMeasurementDB::FollowWriter). Stops
// at a cancel (Cancelled) or a failure; the blocks written before stay in `out`.
CsvExportResult writeCsv(CMeasurementDB& db, const CsvExportRequest& request, QIODevice& out,
                         const CsvExportControl& control = {});

// Writes the export into the file `target`: into a temporary file in the
// same folder, renamed over `target` only once complete, so that a cancelled
// or failed export leaves no part of a file under the target name (and an
// earlier file there as it was). The log itself is never the target.
CsvExportResult exportCsvFile(CMeasurementDB& db, const CsvExportRequest& request,
                              const QString& target, const CsvExportControl& control = {});

// What the user is told of an export into `target` (empty for the standard output).
QString csvExportMessage(const TextSource& texts, const CsvExportResult& result,
                         const QString& target);

// Appends `text` to `line` as one field, quoted when it must be.
void appendCsvField(std::string& line, std::string_view text);

} // namespace kv840
