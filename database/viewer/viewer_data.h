// The viewer's data side without a window: what its record lines, file list
// and go-to field show, the loaders that read chosen days of the measurement
// table, the file list of a directory, the online backup and the check that
// keeps the running logger's file from being deleted or cleared.
//
// Everything here is headless and thread-neutral: the loaders run on the
// viewer's worker thread over that thread's own CMeasurementDB connection.
#pragma once

#include "event_list.h"
#include "graph_series.h"
#include "measurement_db.h"
#include "text_source.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv840 {

// The number of series the viewer draws.
inline constexpr int kViewerSeriesCount = 5;

// The viewer's states as far as its commands care.
enum class ViewerState {
    WindowOpened, // no file opened yet
    FileOpen,     // after a successful open
    NoFile,       // after a failed open, or the open file was deleted
};

// What became of a file the viewer was asked to delete.
enum class ViewerDeleteResult {
    Deleted, // gone, with what the engine may have left beside it
    Missing, // it was gone already
    Failed,  // it is still there
};

// What the three record lines show.
struct ViewerFileInfo {
    int32_t count = 0;
    DBDateTime first;
    DBDateTime last;
};

// One point of a series: time as an OLE date, the column's value (0 for the drop at a logging
// start). The graph's own point type, so that loaded points are drawn as they are.
using ViewerPoint = CUltraGraphData;

// A load's points, shared read-only by the worker's answer, the session and the graph's series:
// a day of points crosses from the worker's thread to the graph without being copied. Reads as
// the vector it holds.
class ViewerPoints {
public:
    ViewerPoints() = default;
    explicit ViewerPoints(std::vector<ViewerPoint> points)
        : m_points(points.empty()
                       ? nullptr
                       : std::make_shared<const std::vector<ViewerPoint>>(std::move(points))) {}

    const std::vector<ViewerPoint>& vector() const { return m_points ? *m_points : none(); }
    operator const std::vector<ViewerPoint>&() const { return vector(); }
    std::size_t size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const ViewerPoint& operator[](std::size_t i) const { return vector()[i]; }
    std::vector<ViewerPoint>::const_iterator begin() const { return vector().begin(); }
    std::vector<ViewerPoint>::const_iterator end() const { return vector().end(); }
    // For the graph's series to hold too (null when there are no points).
    const CUltraGraphSharedPoints& shared() const { return m_points; }

private:
    static const std::vector<ViewerPoint>& none() {
        static const std::vector<ViewerPoint> empty;
        return empty;
    }

    CUltraGraphSharedPoints m_points;
};

// One change of the program-events mask: bits newly set, bits newly cleared, at `time`.
struct ViewerEventStep {
    uint32_t raised;
    uint32_t ended;
    double time; // OLE date of the row that changed the mask
};

// An engine failure of a load: the "cannot read data" message with its source and description.
struct ViewerLoadError {
    QString source;
    QString description;
};

// One row of the file list, as the list shows it.
struct DatabaseFileRow {
    QString name;
    QString created;
    QString size;
};

// Text of a record line: "%d.%m.%Y / %H:%M:%S", empty for Null, "Invalid DateTime" for Invalid.
QString formatRecordTime(const DBDateTime& t);
// Size column text with the unit rows 85..88 from `texts`.
QString formatFileSize(uint64_t bytes, const TextSource& texts);
// "KV840(%d%d%d-%d%d%d)" + extension: day, month, year of the first and of the last row;
// -1 for each part of a time that is null or invalid.
QString backupFileName(const DBDateTime& first, const DBDateTime& last,
                       const QString& extensionWithDot);
// The go-to field's initial text "%d.%d.%d %.2d:%.2d:%.2d".
QString formatGotoTime(const QDateTime& local);
// Parses "%d.%d.%d %d:%d:%d" (day.month.year hour:minute:second) with every part in its
// range; nullopt when the text does not match (the window then shows row 217).
std::optional<QDateTime> parseGotoTime(const QString& text);
// Replaces the content of an event list with a load's result: ClearAll, then per step
// RaiseEvents(raised, no refresh, time) and ClearEvents(ended, no refresh); then every bit
// is cleared (an event active at the end of the period shows as past), the rows sorted
// and the row count reported once.
void applyEventSteps(CListErrors& list, const std::vector<ViewerEventStep>& steps);

// The bounds of the chosen days as OLE dates: from the start of `from` to the
// end of `to` (last whole second). An invalid date leaves its side open.
struct ViewerDateRange {
    double from;
    double to;
};
ViewerDateRange viewerDateRange(QDate from, QDate to);

// The statement the loaders run: "Time" and `columns` (indices of the table's columns) of
// the rows whose time lies between the bound parameters ?1 and ?2, in time order.
std::string viewerPeriodQuery(const CMeasurementDB& db, const std::vector<int>& columns);

// The loaders report success or an engine failure; days without rows are success.
struct ViewerLoadResult {
    bool ok = true;
    ViewerLoadError error; // set when !ok
};

// The points of table column `columnIndex` (see namespace column) within the chosen days,
// oldest first. A row carrying "EVENT_START" after an earlier point adds a point of value 0
// at its time first, so separate logging runs show as separate curves. NULL values and rows
// without a time add nothing; REAL and INTEGER values count as they are, other types as 0.
ViewerLoadResult LoadSeries(CMeasurementDB& db, int columnIndex, QDate from, QDate to,
                            std::vector<ViewerPoint>& points);
// The changes of the program-events mask within the chosen days, oldest first.
ViewerLoadResult LoadErrorList(CMeasurementDB& db, QDate from, QDate to,
                               std::vector<ViewerEventStep>& steps);
// Both in one pass over the chosen days: the points of each of `columns` into the element of
// `series` at the same place, and, when `steps` is given, the event steps. Reading the period
// once is what makes opening a file or a refresh cost about one scan of its rows.
ViewerLoadResult LoadPeriod(CMeasurementDB& db, const std::vector<int>& columns, QDate from,
                            QDate to, std::vector<std::vector<ViewerPoint>>& series,
                            std::vector<ViewerEventStep>* steps);
// The same over any span of time: the rows whose time lies in range.from .. range.to.
ViewerLoadResult LoadPeriod(CMeasurementDB& db, const std::vector<int>& columns,
                            ViewerDateRange range, std::vector<std::vector<ViewerPoint>>& series,
                            std::vector<ViewerEventStep>* steps);

// The database files of the directory of `path` with the extension of `path` (empty path:
// GetDefaultPath()), in reverse name order. False, with `rows` empty, when none matches.
bool ListDatabaseFiles(const QString& path, std::vector<DatabaseFileRow>& rows,
                       const TextSource& texts);
// The directory ListDatabaseFiles(path) lists, absolute and ending in "/": a row's file is
// this directory + its name.
QString databaseListDirectory(const QString& path);

// Deletes the file at `path` and the engine's "-wal" and "-shm" files beside it. The caller
// closes its own connection to the file first.
ViewerDeleteResult deleteDatabaseFile(const QString& path);

// Copies the open database of `db` into `target` (replaced when it exists) with the engine's
// online backup, so the copy is consistent even while another connection appends. False with
// `error` set on failure, and when `target` is the open file itself.
bool backupDatabase(CMeasurementDB& db, const QString& target, QString& error);

// True when both paths name one existing file: the same after resolving links and relative
// parts, or the same inode (a hard link).
bool isSameFile(const QString& a, const QString& b);

// True when `path` names the file the running logger writes (`loggerPath`, empty when it is
// not logging): the same file after resolving links and relative parts, or the same inode.
bool isLoggerFile(const QString& path, const QString& loggerPath);

// Makes the value types known to queued connections; safe to call more than once.
void registerViewerMetaTypes();

} // namespace kv840

Q_DECLARE_METATYPE(kv840::ViewerFileInfo)
Q_DECLARE_METATYPE(kv840::ViewerLoadError)
Q_DECLARE_METATYPE(std::vector<kv840::ViewerPoint>)
Q_DECLARE_METATYPE(kv840::ViewerPoints)
Q_DECLARE_METATYPE(std::vector<kv840::ViewerEventStep>)
Q_DECLARE_METATYPE(kv840::ViewerDeleteResult)
