// Loading what the graph shows at the cost of its pixel columns: a span whose rows the graph
// could take quickly is read row by row as it always was; a wider one is read, for the part
// in view only, from the summaries (summary_columns.h) cut at exactly the graph's own pixel
// columns, and handed over as at most four points per column and series. The graph reduces
// every column of a line to its first, lowest, highest and last point before it draws
// (graph_path.h), so the picture is the same pixel for pixel.
#pragma once

#include "graph_layout.h"
#include "measurement_db.h"
#include "summary_columns.h"
#include "viewer_data.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kv840 {

class GraphModel;

// Below this many rows a span is read row by row whatever the graph's width: a day at one
// row a second loads in a few tens of milliseconds, and the day view stays what it was.
inline constexpr int64_t kViewerRawRowLimit = 131072;
// Above this many rows per pixel column the rows cost more than they show.
inline constexpr int64_t kViewerRowsPerColumn = 4;

// The graph's time -> pixel column mapping for its size, time range, zoom and scroll.
struct ViewerColumnGrid {
    GraphLayout layout;
    double windowBegin = 0.0;

    // Columns L .. R of the plot area, both included.
    int columns() const { return layout.plot.right - layout.plot.left + 1; }
    GraphMap map() const { return GraphMap(layout, windowBegin); }
    // Every time that lands in a column lies in here (and a little around it).
    ViewerDateRange times() const;
    // The same column for every time (what the value scale does is no concern here).
    bool sameColumns(const ViewerColumnGrid& other) const;
};

// The grid the graph model would render with now: its plot area and metrics, time range,
// zoom and scroll, worked out as a render does. Nullopt while the plot area has no whole cell
// (a graph never shown).
std::optional<ViewerColumnGrid> viewerColumnGrid(const GraphModel& model);

// The grid's columns counted from 0 at the plot's left edge; -1 for a time drawn nowhere.
ColumnMap graphColumns(const ViewerColumnGrid& grid);
// A time the graph puts into `column` (0 at the left edge).
double columnTime(const ViewerColumnGrid& grid, int column);

// The points a series draws from its column summaries: for every column with a value, the
// first, lowest, highest and last at one time of that column, repeats of one value left out.
void summaryPoints(const std::vector<SeriesSummary>& columns, const ViewerColumnGrid& grid,
                   std::vector<ViewerPoint>& out);

// The rows whose time lies in `range` as the hour summaries on `summaries` count them: whole
// hours, so never fewer than there are and at most two hours' rows more.
bool summaryRowsIn(DBConnection& summaries, ViewerDateRange range, int64_t& rows);
// The rows whose time lies in `range`, counted on the table's time index.
bool tableRowsIn(CMeasurementDB& log, ViewerDateRange range, int64_t& rows);

// Whether `rows` rows are more than the raw path serves for a graph of `columns` columns.
bool needsSummaries(int64_t rows, int columns, int64_t rawRowLimit);

// The event steps of `range` exactly as LoadErrorList reads them, from the summaries on
// `summaries`: only the minutes in which a mask changed are read from the table.
ViewerLoadResult LoadEventSteps(CMeasurementDB& log, DBConnection& summaries, ViewerDateRange range,
                                std::vector<ViewerEventStep>& steps);

// How a view was loaded.
enum class ViewerViewKind {
    Span,    // every row of the span, as LoadPeriod reads them
    Visible, // the part in view only, row by row or from the summaries
};

// The points of `columns` (table columns, each a summarised series) over `span` for the graph
// of `grid`, and the event steps of the whole span when `steps` is given. Without a grid or
// summaries (`summaries` null), or when the span holds few enough rows, this is LoadPeriod of
// the span. Otherwise only the part of the span in view is read (row by row when it holds
// few enough rows, else from the summaries), and each series gets, as its first and last
// point, its lowest and highest value over the whole span at times far outside any window:
// never drawn, they keep the value scale that of the chosen days as the view moves.
ViewerLoadResult LoadView(CMeasurementDB& log, DBConnection* summaries,
                          const std::vector<int>& columns, ViewerDateRange span,
                          const ViewerColumnGrid* grid, int64_t rawRowLimit,
                          std::vector<std::vector<ViewerPoint>>& series,
                          std::vector<ViewerEventStep>* steps, ViewerViewKind& kind);

} // namespace kv840
