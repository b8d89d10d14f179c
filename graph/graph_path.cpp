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

void reducedPath(std::span<const CUltraGraphData> points, const GraphMap& map,
                 std::vector<PixelPoint>& out) {
    out.clear();
    struct Run {
        int x = 0;
        int first = 0;
        int last = 0;
        int low = 0;
        int high = 0;
        bool lowBeforeHigh = true;
    } run;
    bool open = false;
    const auto flush = [&] {
        pushDistinct(out, run.x, run.first);
        pushDistinct(out, run.x, run.lowBeforeHigh ? run.low : run.high);
        pushDistinct(out, run.x, run.lowBeforeHigh ? run.high : run.low);
        pushDistinct(out, run.x, run.last);
    };
    forEachPixel(points, map, [&](int x, int y) {
        if (open && x == run.x) {
            run.last = y;
            if (y < run.low) {
                run.low = y;
                run.lowBeforeHigh = false;
            } else if (y > run.high) {
                run.high = y;
                run.lowBeforeHigh = true;
            }
            return;
        }
        if (open) {
            flush();
        }
        open = true;
        run = {x, y, y, y, y, true};
    });
    if (open) {
        flush();
    }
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
