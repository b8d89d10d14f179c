// A range of the measurement table cut into pixel columns, each column holding
// the first, lowest, highest and last value of each series and what the event
// masks did: all a line through the points needs, at a cost that grows with
// the columns and not with the rows.
//
// Built from the summaries (summary_table.h): an hour whose rows all fall into
// one column is taken as it is, else each of its minutes that does; the rows
// of a minute that straddles a column border or the range's ends, or holds
// the start of a logging run, are read from the table. The result is therefore exactly what
// the same reduction of the rows the viewer's loaders read gives, the zero
// drops between logging runs included.
#pragma once

#include "measurement_db.h"
#include "summary_table.h"
#include "viewer_data.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kv840 {

// Which column a time falls into. `column` must not decrease as the time grows within the
// range, and gives 0 .. count - 1, or -1 for a time that is drawn nowhere (the reduction
// then leaves the point out, raw or summarised alike).
struct ColumnMap {
    int count = 0;
    std::function<int(double)> column;
};

// `count` columns of equal width over [from, to]: column floor((t - from) / (to - from) x
// count), the end `to` in the last one, -1 outside. A range of no width is one column.
ColumnMap uniformColumns(double from, double to, int count);

// What the event masks of the rows in one column did: every bit set in one of them, and the
// bits raised and ended there (against the row before, as the loaders' event steps count).
struct ColumnEvents {
    uint32_t active = 0;
    uint32_t raised = 0;
    uint32_t ended = 0;
    friend bool operator==(const ColumnEvents&, const ColumnEvents&) = default;
};

struct ColumnSummaries {
    std::vector<std::vector<SeriesSummary>> series; // [series][column]
    std::vector<ColumnEvents> events;               // [column]
    int64_t hours = 0;                              // hours taken from the summaries
    int64_t minutes = 0;                            // minutes taken from the summaries
    int64_t rawRows = 0;                            // rows read from the table
};

// The columns of `map` over the rows of `log` whose time lies in [from, to], for the table
// columns `columns` (each one a summarised series, see summary::kFirstColumn), from the
// summaries on `summaries`: the log's own connection, or a cache of it (summary_cache.h).
// The summaries must be in step with the table (summaryState, or a cache of the file as it
// is). Fails for an engine failure and for a column that is not summarised.
ViewerLoadResult LoadColumnSummaries(CMeasurementDB& log, DBConnection& summaries,
                                     const std::vector<int>& columns, double from, double to,
                                     const ColumnMap& map, ColumnSummaries& out);

} // namespace kv840
