/*
 * Loads what the graph shows for the cost of its pixel columns. LoadView counts the span's rows on
 * the hour summaries; if they are few it reads the whole span row by row through LoadPeriod,
 * otherwise it reads only the visible part, either row by row or as column summaries cut at the
 * graph's own columns, and brackets each series with the span's extremes. graphColumns and
 * columnTime convert between times and columns through the same GraphMap the render uses.
 * LoadEventSteps walks from hour buckets to minute buckets and reads table rows only in minutes
 * where a mask changes. All of LoadView's reads on the table connection share one ReadSnapshot.
 */
#include "viewer_view.h"

#include "graph_model.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace kv840 {
namespace {

// Times no window of the graph reaches (OLE days: before the year -25000 and after 29000).
constexpr double kBeforeEveryWindow = -1.0e7;
// LoadView puts each series' lowest and highest value at these two times, so the value scale
// covers the whole span while neither point ever falls in a drawn window.
constexpr double kAfterEveryWindow = 1.0e7;

// Every failure path in this file reports the engine as the source, with either a fixed text or
// the connection's last error.
ViewerLoadResult engineFailure(const QString& description) {
    return {false, ViewerLoadError{QString::fromLatin1(db::kEngineSource), description}};
}

// Column and table names enter the SQL as double-quoted identifiers, so they are used exactly as
// the table defines them.
std::string quoted(const QString& identifier) {
    return '"' + identifier.toStdString() + '"';
}

// One read snapshot on `connection` for the lifetime of the object, unless the caller holds
// a transaction already.
class ReadSnapshot {
public:
    // sqlite3_get_autocommit is nonzero only when no transaction is open, so the snapshot then
    // owns one and issues BEGIN. Inside a caller's transaction it neither begins nor commits. That
    // is how LoadEventSteps, when called from LoadView, shares LoadView's snapshot instead of
    // opening a second one.
    explicit ReadSnapshot(DBConnection& connection)
        : m_connection(connection), m_own(sqlite3_get_autocommit(connection.handle()) != 0) {
        m_ok = !m_own || m_connection.execute("BEGIN");
    }
    // The destructor commits only a transaction this object began; if BEGIN failed, nothing is
    // committed.
    ~ReadSnapshot() {
        if (m_own && m_ok) {
            m_connection.execute("COMMIT");
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    bool ok() const { return m_ok; }

private:
    DBConnection& m_connection;
    bool m_own;
    bool m_ok = true;
};

// `at` becomes the time of the last row in [from, at), when there is one.
bool rowBefore(CMeasurementDB& log, double from, double at, double& out) {
    const std::string time = quoted(log.columns()[column::kTime].name);
    DBStatement query(log.connection(), "SELECT max(" + time + ") FROM " +
                                            quoted(QString::fromLatin1(db::kTableName)) +
                                            " WHERE " + time + " >= ?1 AND " + time + " < ?2");
    if (!query.ok() || !query.bind(1, from) || !query.bind(2, at) ||
        query.step() != DBStatement::Step::Row) {
        return false;
    }
    if (!query.isNull(0)) {
        out = query.columnDouble(0);
    }
    return true;
}

// If the two ranges do not overlap, the result has from > to; callers test from <= to before using
// it.
ViewerDateRange intersect(ViewerDateRange a, ViewerDateRange b) {
    return {std::max(a.from, b.from), std::min(a.to, b.to)};
}

} // namespace

// Worked example: with pixelsPerCellX 50 and daysPerCell 0.5 the graph draws 100 pixels per day. A
// span of 99 pixels then gives windowBegin - 0.02 through windowBegin + 1.0.
ViewerDateRange ViewerColumnGrid::times() const {
    const double pixelsPerDay = layout.pixelsPerCellX / layout.daysPerCell;
    const int span = layout.plot.right - layout.plot.left;
    // Column 0 takes p in (-1, 0], the last one p up to the span; a pixel's worth either side
    // covers what the rounding near whole numbers may add.
    return {windowBegin - 2.0 / pixelsPerDay, windowBegin + (span + 1.0) / pixelsPerDay};
}

// The comparison covers exactly the fields that decide a time's column. The doubles are compared
// exactly, so even the smallest scroll counts as different columns.
bool ViewerColumnGrid::sameColumns(const ViewerColumnGrid& other) const {
    return layout.plot.left == other.layout.plot.left &&
           layout.plot.right == other.layout.plot.right && windowBegin == other.windowBegin &&
           layout.daysPerCell == other.layout.daysPerCell &&
           layout.pixelsPerCellX == other.layout.pixelsPerCellX;
}

// computeLayout may move `start`, so windowBegin is built from the adjusted start plus the zoom
// cut and the scroll. A failed layout, or a map that does not increase with time, gives nullopt.
std::optional<ViewerColumnGrid> viewerColumnGrid(const GraphModel& model) {
    ViewerColumnGrid grid;
    double start = model.timeStart();
    double end = model.timeEnd();
    if (!computeLayout(grid.layout, model.plotArea(), model.metrics(), model.valueMinimum(),
                       model.effectiveMaximum(), start, end, model.zoomCut()) ||
        !grid.map().increasing()) {
        return std::nullopt;
    }
    // As the render does: the start it raised is where the window begins.
    grid.windowBegin = start + model.zoomCut() + model.scrollOffset();
    return grid;
}

// The lambda keeps its own copies of the map and the left edge, so the ColumnMap stays usable
// after `grid` is gone.
ColumnMap graphColumns(const ViewerColumnGrid& grid) {
    const GraphMap map = grid.map();
    const int left = grid.layout.plot.left;
    return {grid.columns(), [map, left](double time) {
                int x = 0;
                return map.column(time, x) ? x - left : -1;
            }};
}

// This is a bisection of at most 64 halvings. It starts at the middle of the column's interval and
// stops as soon as the map puts the time into the target column; if no step hits, the last
// midpoint is returned. Example: at 100 pixels per day, column 5 starts with low wb+0.04, high
// wb+0.05 and the first guess wb+0.045.
double columnTime(const ViewerColumnGrid& grid, int column) {
    const GraphMap map = grid.map();
    const int target = grid.layout.plot.left + column;
    const double pixelsPerDay = grid.layout.pixelsPerCellX / grid.layout.daysPerCell;
    // The middle of the column's (p - 1, p] is right but for rounding; halve toward it else.
    double low = grid.windowBegin + (column - 1) / pixelsPerDay;
    double high = grid.windowBegin + column / pixelsPerDay;
    double time = grid.windowBegin + (column - 0.5) / pixelsPerDay;
    for (int step = 0; step < 64; ++step) {
        int x = 0;
        const bool inside = map.column(time, x);
        if (inside && x == target) {
            break;
        }
        // A time the map rejects is either before the window, so low moves up, or after it, so
        // high moves down; a time inside the window moves toward the target by its column.
        if (!inside ? time < grid.windowBegin : x < target) {
            low = time;
        } else {
            high = time;
        }
        time = low + (high - low) / 2.0;
    }
    return time;
}

// Columns with no rows add nothing. Duplicates are dropped only against the point just pushed
// within the same column, so every column begins with its first value. Example: first 3, lowest 3,
// highest 7, last 7 gives two points, 3 and 7.
void summaryPoints(const std::vector<SeriesSummary>& columns, const ViewerColumnGrid& grid,
                   std::vector<ViewerPoint>& out) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const SeriesSummary& s = columns[c];
        if (s.count == 0) {
            continue;
        }
        const double time = columnTime(grid, static_cast<int>(c));
        const std::size_t begin = out.size();
        for (const double value : {s.first, s.lowest, s.highest, s.last}) {
            if (out.size() == begin || out.back().value != value) {
                out.push_back({time, value});
            }
        }
    }
}

// Both ends are rounded to their hour buckets and the range is inclusive. SQLite's total() yields
// 0.0 when no bucket matches, so an empty range counts as 0 rows rather than failing.
bool summaryRowsIn(DBConnection& summaries, ViewerDateRange range, int64_t& rows) {
    DBStatement query(summaries, std::string("SELECT total(rows) FROM ") + summary::kHourTable +
                                     " WHERE bucket BETWEEN ?1 AND ?2");
    if (!query.ok() || !query.bind(1, summaryHour(summaryMinute(range.from))) ||
        !query.bind(2, summaryHour(summaryMinute(range.to))) ||
        query.step() != DBStatement::Step::Row) {
        return false;
    }
    rows = static_cast<int64_t>(query.columnDouble(0));
    return true;
}

// BETWEEN includes both ends, matching how LoadEventSteps and the summaries bound a range.
bool tableRowsIn(CMeasurementDB& log, ViewerDateRange range, int64_t& rows) {
    const std::string time = quoted(log.columns()[column::kTime].name);
    DBStatement query(log.connection(), "SELECT count(*) FROM " +
                                            quoted(QString::fromLatin1(db::kTableName)) +
                                            " WHERE " + time + " BETWEEN ?1 AND ?2");
    if (!query.ok() || !query.bind(1, range.from) || !query.bind(2, range.to) ||
        query.step() != DBStatement::Step::Row) {
        return false;
    }
    rows = query.columnInt(0);
    return true;
}

// The threshold is the larger of the raw limit and four rows per column; a negative column count
// counts as 0. Example: 1000 columns gives 4000, so 131072 applies; 40000 columns raise it to
// 160000.
bool needsSummaries(int64_t rows, int columns, int64_t rawRowLimit) {
    return rows > std::max(rawRowLimit, kViewerRowsPerColumn * std::max(columns, 0));
}

// `steps` is cleared first. If from > to, or either bound is NaN (so from <= to is false), the
// result is an empty success.
ViewerLoadResult LoadEventSteps(CMeasurementDB& log, DBConnection& summaries, ViewerDateRange range,
                                std::vector<ViewerEventStep>& steps) {
    steps.clear();
    if (!log.isOpen() || !summaries.isOpen()) {
        return engineFailure(QStringLiteral("the database is not open"));
    }
    if (!(range.from <= range.to)) {
        return {};
    }
    DBConnection& table = log.connection();
    const ReadSnapshot snapshot(table);
    if (!snapshot.ok()) {
        return engineFailure(table.lastError());
    }
    const std::vector<DBColumnDef>& defs = log.columns();
    const std::string time = quoted(defs[column::kTime].name);
    const std::string rowSql =
        summaryRowSql(defs, "WHERE " + time + " BETWEEN ?1 AND ?2 ORDER BY " + time + ", rowid");

    uint32_t previous = 0;
    // The rows of a bucket, clipped to the range, step by step as the loaders count them.
    const auto readRows = [&](const BucketSummary& b) {
        DBStatement rows(table, rowSql);
        if (!rows.ok() || !rows.bind(1, std::max(range.from, b.firstTime)) ||
            !rows.bind(2, std::min(range.to, b.lastTime))) {
            return false;
        }
        DBStatement::Step step;
        while ((step = rows.step()) == DBStatement::Step::Row) {
            const SummaryRow row = readSummaryRow(rows);
            if (!row.mask) {
                continue;
            }
            // Rows without a mask are skipped and leave `previous` unchanged. Because `previous`
            // starts at 0, the first masked row raises all of its bits. Example: previous 0110 and
            // mask 0011 give changed 0101, so 0001 is raised and 0100 is ended.
            const uint32_t changed = *row.mask ^ previous;
            if (changed != 0) {
                steps.push_back({changed & *row.mask, changed & previous, row.time});
            }
            previous = *row.mask;
        }
        return step == DBStatement::Step::Done;
    };
    // A bucket inside the range whose masks never differ from the one before it adds no step.
    const auto passes = [&](const BucketSummary& b) {
        const bool inside = b.firstTime >= range.from && b.lastTime <= range.to;
        const bool quiet =
            b.events.first == previous && b.events.raised == 0 && b.events.ended == 0;
        return inside && quiet;
    };

    DBStatement hours(summaries, bucketSelectSql(SummaryLevel::Hour, defs, {},
                                                 "WHERE bucket BETWEEN ?1 AND ?2 ORDER BY bucket"));
    const std::string minuteSql = bucketSelectSql(SummaryLevel::Minute, defs, {},
                                                  "WHERE bucket BETWEEN ?1 AND ?2 ORDER BY bucket");
    if (!hours.ok() || !hours.bind(1, summaryHour(summaryMinute(range.from))) ||
        !hours.bind(2, summaryHour(summaryMinute(range.to)))) {
        return engineFailure(summaries.lastError());
    }
    BucketSummary hour;
    BucketSummary minute;
    DBStatement::Step step;
    while ((step = hours.step()) == DBStatement::Step::Row) {
        readBucketRow(hours, {}, hour);
        // Buckets whose summary reports no events are passed over without reading any minutes or
        // rows.
        if (!hour.events.any) {
            continue;
        }
        if (passes(hour)) {
            continue;
        }
        // The minute buckets of this hour run from hour.key * kMinutesPerHour through the last
        // minute before the next hour.
        DBStatement minutes(summaries, minuteSql);
        if (!minutes.ok() || !minutes.bind(1, hour.key * summary::kMinutesPerHour) ||
            !minutes.bind(2, hour.key * summary::kMinutesPerHour + summary::kMinutesPerHour - 1)) {
            return engineFailure(summaries.lastError());
        }
        while ((step = minutes.step()) == DBStatement::Step::Row) {
            readBucketRow(minutes, {}, minute);
            if (!minute.events.any || passes(minute)) {
                continue;
            }
            if (!readRows(minute)) {
                return engineFailure(table.lastError());
            }
        }
        // `step` is shared by both loops: an error in the minutes ends the load here, while a
        // clean finish lets the outer loop assign it again.
        if (step == DBStatement::Step::Error) {
            return engineFailure(summaries.lastError());
        }
    }
    if (step == DBStatement::Step::Error) {
        return engineFailure(summaries.lastError());
    }
    return {};
}

// `kind` stays Span on every path that hands the work to LoadPeriod. The snapshot opened below
// also covers the nested LoadEventSteps call, because it uses the same table connection.
ViewerLoadResult LoadView(CMeasurementDB& log, DBConnection* summaries,
                          const std::vector<int>& columns, ViewerDateRange span,
                          const ViewerColumnGrid* grid, int64_t rawRowLimit,
                          std::vector<std::vector<ViewerPoint>>& series,
                          std::vector<ViewerEventStep>* steps, ViewerViewKind& kind) {
    kind = ViewerViewKind::Span;
    if (grid == nullptr || summaries == nullptr || !log.isOpen() || !summaries->isOpen()) {
        return LoadPeriod(log, columns, span, series, steps);
    }
    // The count, the scale, the points and the steps from one state of the file.
    const ReadSnapshot snapshot(log.connection());
    if (!snapshot.ok()) {
        return engineFailure(log.connection().lastError());
    }
    int64_t rows = 0;
    if (!summaryRowsIn(*summaries, span, rows)) {
        return engineFailure(summaries->lastError());
    }
    // When the whole span has few enough rows, it is read row by row and the view's position plays
    // no part.
    if (!needsSummaries(rows, grid->columns(), rawRowLimit)) {
        return LoadPeriod(log, columns, span, series, steps);
    }
    kind = ViewerViewKind::Visible;
    series.assign(columns.size(), {});
    if (steps != nullptr) {
        steps->clear();
    }

    // The whole span as one column: each series' lowest and highest value.
    ColumnSummaries whole;
    // uniformColumns with one column gives each series a single summary over the whole span, and
    // its lowest and highest become the bracketing points.
    ViewerLoadResult result = LoadColumnSummaries(log, *summaries, columns, span.from, span.to,
                                                  uniformColumns(span.from, span.to, 1), whole);
    if (!result.ok) {
        return result;
    }

    // If the view lies wholly outside the span, `visible` is empty and `shown` stays empty, so
    // each series holds only its two extent points.
    ViewerDateRange visible = intersect(span, grid->times());
    // From the row before the view on, if the span has one: a logging run that starts at the
    // view's first row falls from zero there only when the row before it is read too.
    if (visible.from <= visible.to && !rowBefore(log, span.from, visible.from, visible.from)) {
        return engineFailure(log.connection().lastError());
    }
    std::vector<std::vector<ViewerPoint>> shown;
    // The visible part gets its own count, because a zoomed view may be small enough to read row
    // by row even when the span is not.
    if (visible.from <= visible.to && !columns.empty()) {
        if (!summaryRowsIn(*summaries, visible, rows)) {
            return engineFailure(summaries->lastError());
        }
        if (!needsSummaries(rows, grid->columns(), rawRowLimit)) {
            result = LoadPeriod(log, columns, visible, shown, nullptr);
        } else {
            ColumnSummaries cut;
            result = LoadColumnSummaries(log, *summaries, columns, visible.from, visible.to,
                                         graphColumns(*grid), cut);
            shown.assign(columns.size(), {});
            for (std::size_t s = 0; s < cut.series.size(); ++s) {
                summaryPoints(cut.series[s], *grid, shown[s]);
            }
        }
        if (!result.ok) {
            return result;
        }
    }
    // Each series is assembled as the lowest value at the far-early time, then the visible points,
    // then the highest value at the far-late time. A series with no rows in the span gets no
    // extent points.
    for (std::size_t s = 0; s < columns.size(); ++s) {
        const SeriesSummary& extent = whole.series[s].front();
        std::vector<ViewerPoint>& points = series[s];
        points.reserve((s < shown.size() ? shown[s].size() : 0) + 2);
        if (extent.count > 0) {
            points.push_back({kBeforeEveryWindow, extent.lowest});
        }
        if (s < shown.size()) {
            points.insert(points.end(), shown[s].begin(), shown[s].end());
        }
        if (extent.count > 0) {
            points.push_back({kAfterEveryWindow, extent.highest});
        }
    }
    // The event steps always cover the whole span, not just the visible part.
    if (steps != nullptr) {
        return LoadEventSteps(log, *summaries, span, *steps);
    }
    return {};
}

} // namespace kv840
