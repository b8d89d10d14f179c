// Turns a series into the pixel path a render draws. No Qt here.
#pragma once

#include "graph_layout.h"
#include "graph_series.h"

#include <span>
#include <vector>

namespace kv840 {

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

/// Every point of the series whose column lies in the plot area, in order, mapped to pixels
/// (points without a value are left out). The line through them is what the graph shows.
void fullPath(std::span<const CUltraGraphData> points, const GraphMap& map,
              std::vector<PixelPoint>& out);

/// The same line with each run of points in one pixel column cut down to its first, lowest,
/// highest and last point (lowest and highest in the order they came), repeated pixels
/// dropped. Every point lands on a whole pixel, so a one-pixel line through this path covers
/// exactly the pixels of the full path: the segments inside a column join its lowest and
/// highest row whatever order they run in, and the segments between columns are the same.
///
/// With `ascending` (times in order, see CUltraGraphDataArray::timesAscending()) the columns
/// are found by searching for where each run ends instead of mapping every point; the result
/// is the same.
void reducedPath(std::span<const CUltraGraphData> points, const GraphMap& map,
                 std::vector<PixelPoint>& out, bool ascending = false);

/// The distinct pixels of the full path within each run of one column, for drawing each
/// point marker once.
void markerPositions(std::span<const CUltraGraphData> points, const GraphMap& map,
                     std::vector<PixelPoint>& out);

} // namespace kv840
