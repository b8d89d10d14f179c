#include "graph_path.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

namespace {

// Calls f(x, y) for every point that is drawn.
template <typename F>
void forEachPixel(std::span<const CUltraGraphData> points, const GraphMap& map, F&& f) {
    for (const CUltraGraphData& p : points) {
        int x = 0;
        if (std::isnan(p.value) || !map.column(p.time, x)) {
            continue;
        }
        f(x, map.row(p.value));
    }
}

void pushDistinct(std::vector<PixelPoint>& out, int x, int y) {
    if (out.empty() || out.back().x != x || out.back().y != y) {
        out.push_back({x, y});
    }
}

} // namespace

void fullPath(std::span<const CUltraGraphData> points, const GraphMap& map,
              std::vector<PixelPoint>& out) {
    out.clear();
    forEachPixel(points, map, [&](int x, int y) { out.push_back({x, y}); });
}

namespace {

// The run of points of one column, cut down to what a one-pixel line shows of it. Rows fall
// as values rise (the mapping is monotone even in floating point), so the run keeps values
// and only its four kept values are turned into rows.
class ColumnRun {
public:
    void start(int x, double v) {
        m_x = x;
        m_first = m_last = m_lowest = m_highest = v;
        m_lowestFirst = true;
        m_open = true;
    }
    void add(double v) {
        m_last = v;
        if (v < m_lowest) {
            m_lowest = v;
            m_lowestFirst = false;
        } else if (v > m_highest) {
            m_highest = v;
            m_lowestFirst = true;
        }
    }
    bool open() const { return m_open; }
    int x() const { return m_x; }
    void flush(const GraphMap& map, std::vector<PixelPoint>& out) {
        if (!m_open) {
            return;
        }
        const double a = m_lowestFirst ? m_lowest : m_highest;
        const double b = m_lowestFirst ? m_highest : m_lowest;
        pushDistinct(out, m_x, map.row(m_first));
        pushDistinct(out, m_x, map.row(a));
        pushDistinct(out, m_x, map.row(b));
        pushDistinct(out, m_x, map.row(m_last));
        m_open = false;
    }

private:
    int m_x = 0;
    double m_first = 0.0;
    double m_last = 0.0;
    double m_lowest = 0.0;
    double m_highest = 0.0;
    bool m_lowestFirst = true;
    bool m_open = false;
};

// Where a time lands: before the plot area, in column `x`, or after it (or unmappable).
enum class Place { Before, Inside, After };
Place place(const GraphMap& map, double time, int& x) {
    if (map.column(time, x)) {
        return Place::Inside;
    }
    return (time - map.windowBegin()) < 0.0 ? Place::Before : Place::After;
}

// First index in [from, to) whose point does not satisfy `stillIn`, for a predicate that
// holds on a prefix: gallops from `from`, then halves.
template <typename Pred>
std::size_t endOfPrefix(std::span<const CUltraGraphData> points, std::size_t from, std::size_t to,
                        Pred stillIn) {
    std::size_t step = 1;
    std::size_t low = from; // stillIn holds below low
    std::size_t high = to;
    while (low + step < to) {
        if (!stillIn(points[low + step])) {
            high = low + step;
            break;
        }
        low += step;
        step *= 2;
    }
    // stillIn holds at low - 1 or low == from; find the first failure in [low, high).
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (stillIn(points[mid])) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void reduceAscending(std::span<const CUltraGraphData> points, const GraphMap& map,
                     std::vector<PixelPoint>& out) {
    int x = 0;
    // Skip what lies before the plot area.
    std::size_t i = endOfPrefix(points, 0, points.size(), [&](const CUltraGraphData& p) {
        return place(map, p.time, x) == Place::Before;
    });
    while (i < points.size()) {
        if (place(map, points[i].time, x) != Place::Inside) {
            break; // past R: so is every later point
        }
        const int column = x;
        const std::size_t end =
            endOfPrefix(points, i, points.size(), [&](const CUltraGraphData& p) {
                int c = 0;
                return place(map, p.time, c) == Place::Inside && c == column;
            });
        // The whole run of this column at once, in locals the compiler keeps in registers.
        bool any = false;
        double first = 0.0;
        double last = 0.0;
        double lowest = 0.0;
        double highest = 0.0;
        bool lowestFirst = true;
        for (; i < end; ++i) {
            const double v = points[i].value;
            if (v != v) { // no value: not part of the line
                continue;
            }
            if (!any) {
                any = true;
                first = lowest = highest = v;
            } else if (v < lowest) {
                lowest = v;
                lowestFirst = false;
            } else if (v > highest) {
                highest = v;
                lowestFirst = true;
            }
            last = v;
        }
        if (any) {
            pushDistinct(out, column, map.row(first));
            pushDistinct(out, column, map.row(lowestFirst ? lowest : highest));
            pushDistinct(out, column, map.row(lowestFirst ? highest : lowest));
            pushDistinct(out, column, map.row(last));
        }
    }
}

} // namespace

void reducedPath(std::span<const CUltraGraphData> points, const GraphMap& map,
                 std::vector<PixelPoint>& out, bool ascending) {
    out.clear();
    if (ascending && map.increasing()) {
        reduceAscending(points, map, out);
        return;
    }
    ColumnRun run;
    for (const CUltraGraphData& p : points) {
        const double v = p.value;
        int x = 0;
        if (std::isnan(v) || !map.column(p.time, x)) {
            continue;
        }
        if (run.open() && run.x() == x) {
            run.add(v);
        } else {
            run.flush(map, out);
            run.start(x, v);
        }
    }
    run.flush(map, out);
}

void markerPositions(std::span<const CUltraGraphData> points, const GraphMap& map,
                     std::vector<PixelPoint>& out) {
    out.clear();
    std::size_t runStart = 0;
    const auto closeRun = [&] {
        const auto first = out.begin() + static_cast<std::ptrdiff_t>(runStart);
        std::sort(first, out.end(),
                  [](const PixelPoint& a, const PixelPoint& b) { return a.y < b.y; });
        out.erase(std::unique(first, out.end()), out.end());
        runStart = out.size();
    };
    bool open = false;
    int column = 0;
    forEachPixel(points, map, [&](int x, int y) {
        if (open && x != column) {
            closeRun();
        }
        open = true;
        column = x;
        out.push_back({x, y});
    });
    if (open) {
        closeRun();
    }
}

} // namespace kv840
