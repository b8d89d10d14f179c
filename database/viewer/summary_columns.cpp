#include "summary_columns.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace kv840 {
namespace {

ViewerLoadResult engineFailure(const QString& description) {
    return {false, ViewerLoadError{QString::fromLatin1(db::kEngineSource), description}};
}

// Feeds rows and whole minutes, in the table's order, into the columns. The
// state carried from one to the next is what the loaders carry from row to
// row: the time of the row before (for the drops of a new logging run) and
// the last event mask.
class ColumnReducer {
public:
    ColumnReducer(const ColumnMap& map, const std::vector<int>& series, ColumnSummaries& out)
        : m_map(map), m_series(series), m_out(out) {}

    void row(const SummaryRow& r) {
        // A new logging run: every curve falls to zero where the last run
        // stopped and rises from zero where this one starts.
        const bool runStart = m_previousTime > 0.0 && r.runStart;
        for (std::size_t s = 0; s < m_series.size(); ++s) {
            if (runStart) {
                point(s, m_previousTime, 0.0);
                point(s, r.time, 0.0);
            }
            if (const std::optional<double>& value =
                    r.values[static_cast<std::size_t>(m_series[s])]) {
                point(s, r.time, *value);
            }
        }
        m_previousTime = r.time;
        if (r.mask) {
            ColumnEvents* events = eventsAt(r.time);
            const uint32_t changed = *r.mask ^ m_previousMask;
            if (events != nullptr) {
                events->active |= *r.mask;
                events->raised |= changed & *r.mask;
                events->ended |= changed & m_previousMask;
            }
            m_previousMask = *r.mask;
        }
    }

    // A minute or hour without run starts whose rows all lie in `column`.
    void bucket(const BucketSummary& m, int column) {
        const auto at = static_cast<std::size_t>(column);
        for (std::size_t s = 0; s < m_series.size(); ++s) {
            m_out.series[s][at].merge(m.series[static_cast<std::size_t>(m_series[s])]);
        }
        m_previousTime = m.lastTime;
        if (m.events.any) {
            ColumnEvents& events = m_out.events[at];
            const uint32_t changed = m.events.first ^ m_previousMask;
            events.active |= m.events.ored;
            events.raised |= (changed & m.events.first) | m.events.raised;
            events.ended |= (changed & m_previousMask) | m.events.ended;
            m_previousMask = m.events.last;
        }
    }

private:
    void point(std::size_t series, double time, double value) {
        const int column = m_map.column(time);
        if (column >= 0) {
            m_out.series[series][static_cast<std::size_t>(column)].add(value);
        }
    }
    ColumnEvents* eventsAt(double time) {
        const int column = m_map.column(time);
        return column >= 0 ? &m_out.events[static_cast<std::size_t>(column)] : nullptr;
    }

    const ColumnMap& m_map;
    const std::vector<int>& m_series; // summary series index of each output series
    ColumnSummaries& m_out;
    double m_previousTime = 0.0;
    uint32_t m_previousMask = 0;
};

} // namespace

ColumnMap uniformColumns(double from, double to, int count) {
    return {count, [from, to, count](double time) {
                if (!(time >= from && time <= to) || count <= 0) {
                    return -1;
                }
                const double span = to - from;
                if (!(span > 0.0)) {
                    return 0;
                }
                const double at = std::floor((time - from) / span * count);
                return std::min(static_cast<int>(at), count - 1);
            }};
}

ViewerLoadResult LoadColumnSummaries(CMeasurementDB& log, DBConnection& summaries,
                                     const std::vector<int>& columns, double from, double to,
                                     const ColumnMap& map, ColumnSummaries& out) {
    const auto width = static_cast<std::size_t>(std::max(map.count, 0));
    out = ColumnSummaries{};
    out.series.assign(columns.size(), std::vector<SeriesSummary>(width));
    out.events.assign(width, ColumnEvents{});
    if (!log.isOpen() || !summaries.isOpen()) {
        return engineFailure(QStringLiteral("the database is not open"));
    }
    std::vector<int> series;
    for (const int index : columns) {
        const int s = index - summary::kFirstColumn;
        if (s < 0 || s >= summary::kSeriesCount) {
            return engineFailure(QStringLiteral("no summaries of column %1").arg(index));
        }
        series.push_back(s);
    }
    if (!(from <= to) || !std::isfinite(from) || !std::isfinite(to) || width == 0) {
        return {};
    }

    DBConnection& table = log.connection();
    // One snapshot of the table for the whole reduction, whatever a logger
    // commits meanwhile (the summaries in the log file are read in it too).
    const bool own = sqlite3_get_autocommit(table.handle()) != 0;
    if (own && !table.execute("BEGIN")) {
        return engineFailure(table.lastError());
    }
    struct EndRead {
        DBConnection& connection;
        bool own;
        ~EndRead() {
            if (own) {
                connection.execute("COMMIT");
            }
        }
    } endRead{table, own};

    const std::vector<DBColumnDef>& defs = log.columns();
    const std::string time = '"' + defs[column::kTime].name.toStdString() + '"';
    const std::string rawSql =
        summaryRowSql(defs, "WHERE " + time + " BETWEEN ?1 AND ?2 ORDER BY " + time + ", rowid");
    ColumnReducer reducer(map, series, out);

    // Rows of the minutes not taken whole, gathered into one span of time
    // until a whole bucket comes: the span holds no row of any other bucket.
    bool pending = false;
    double low = 0.0;
    double high = 0.0;
    const auto flush = [&]() -> bool {
        if (!pending) {
            return true;
        }
        pending = false;
        DBStatement raw(table, rawSql);
        if (!raw.ok() || !raw.bind(1, low) || !raw.bind(2, high)) {
            return false;
        }
        DBStatement::Step step;
        while ((step = raw.step()) == DBStatement::Step::Row) {
            reducer.row(readSummaryRow(raw));
            ++out.rawRows;
        }
        return step == DBStatement::Step::Done;
    };

    // A bucket whose rows all lie in one column, without the start of a run
    // (whose drops depend on the row before), is taken whole.
    const auto wholeIn = [&](const BucketSummary& b) {
        const int column = map.column(b.firstTime);
        const bool whole = b.runStarts == 0 && b.firstTime >= from && b.lastTime <= to &&
                           column >= 0 && column == map.column(b.lastTime);
        return whole ? column : -1;
    };
    const auto takeRows = [&](const BucketSummary& b) {
        if (!pending) {
            low = std::max(from, b.firstTime);
            pending = true;
        }
        high = std::min(to, b.lastTime);
    };
    const auto take = [&](const BucketSummary& b, int column) {
        if (!flush()) {
            return false;
        }
        reducer.bucket(b, column);
        return true;
    };

    // Hours first; the minutes of an hour only where the hour is not taken whole.
    DBStatement hours(summaries, bucketSelectSql(SummaryLevel::Hour, defs, series,
                                                 "WHERE bucket BETWEEN ?1 AND ?2 ORDER BY bucket"));
    const std::string minuteSql = bucketSelectSql(SummaryLevel::Minute, defs, series,
                                                  "WHERE bucket BETWEEN ?1 AND ?2 ORDER BY bucket");
    if (!hours.ok() || !hours.bind(1, summaryHour(summaryMinute(from))) ||
        !hours.bind(2, summaryHour(summaryMinute(to)))) {
        return engineFailure(summaries.lastError());
    }
    BucketSummary hour;
    BucketSummary minute;
    for (;;) {
        DBStatement::Step step = hours.step();
        if (step == DBStatement::Step::Error) {
            return engineFailure(summaries.lastError());
        }
        if (step == DBStatement::Step::Done) {
            break;
        }
        readBucketRow(hours, series, hour);
        if (const int column = wholeIn(hour); column >= 0) {
            if (!take(hour, column)) {
                return engineFailure(table.lastError());
            }
            ++out.hours;
            continue;
        }
        DBStatement minutes(summaries, minuteSql);
        if (!minutes.ok() || !minutes.bind(1, hour.key * summary::kMinutesPerHour) ||
            !minutes.bind(2, hour.key * summary::kMinutesPerHour + summary::kMinutesPerHour - 1)) {
            return engineFailure(summaries.lastError());
        }
        while ((step = minutes.step()) == DBStatement::Step::Row) {
            readBucketRow(minutes, series, minute);
            if (const int column = wholeIn(minute); column >= 0) {
                if (!take(minute, column)) {
                    return engineFailure(table.lastError());
                }
                ++out.minutes;
            } else {
                takeRows(minute);
            }
        }
        if (step == DBStatement::Step::Error) {
            return engineFailure(summaries.lastError());
        }
    }
    if (!flush()) {
        return engineFailure(table.lastError());
    }
    return {};
}

} // namespace kv840
