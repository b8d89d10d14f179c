// The pixel path of a series: every point mapped, and the per-column reduction that must
// leave a one-pixel line unchanged.
#include "graph_path.h"
#include "graph_test_support.h"
#include "simulated_day.h"

#include <gtest/gtest.h>
#include <map>

using kv840::GraphLayout;
using kv840::GraphMap;
using kv840::PixelPoint;

namespace {

// L 40 .. R 440, 1/32 day per 10-pixel cell; rows: 205 - 5 * value, limited to 5 .. 205.
GraphMap plainMap(double begin = 100.0) {
    return GraphMap(kv840::test::plainLayout(), begin);
}

// A time `pixels` columns into the window (fractions stay well clear of whole pixels).
double at(double pixels) {
    return 100.0 + pixels * 0.003125;
}

// For each column: its lowest and highest row and the rows the line enters and leaves it at,
// which is all a one-pixel polyline through whole-pixel points can show of it.
struct ColumnTrace {
    int low = 0;
    int high = 0;
    friend bool operator==(const ColumnTrace&, const ColumnTrace&) = default;
};

std::map<int, ColumnTrace> columnExtents(const std::vector<PixelPoint>& path) {
    std::map<int, ColumnTrace> out;
    for (const PixelPoint& p : path) {
        auto [it, fresh] = out.try_emplace(p.x, ColumnTrace{p.y, p.y});
        if (!fresh) {
            it->second.low = std::min(it->second.low, p.y);
            it->second.high = std::max(it->second.high, p.y);
        }
    }
    return out;
}

// The segments that cross from one column to another.
std::vector<std::pair<PixelPoint, PixelPoint>> crossings(const std::vector<PixelPoint>& path) {
    std::vector<std::pair<PixelPoint, PixelPoint>> out;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].x != path[i - 1].x) {
            out.emplace_back(path[i - 1], path[i]);
        }
    }
    return out;
}

} // namespace

TEST(SeriesPath, RunsOfOneColumnKeepFirstExtremesInOrderAndLast) {
    const std::vector<CUltraGraphData> points = {
        {at(0.25), 10.0}, {at(0.5), 2.0}, {at(0.6), 30.0}, {at(0.75), 8.0}, // column 41
        {at(1.25), 8.0},  {at(1.5), 8.0},                                   // column 42
        {at(2.5), 0.0},                                                     // column 43
    };
    std::vector<PixelPoint> path;
    kv840::fullPath(points, plainMap(), path);
    EXPECT_EQ(path.size(), 7u);
    kv840::reducedPath(points, plainMap(), path);
    const std::vector<PixelPoint> expected = {{41, 155}, {41, 195}, {41, 55},
                                              {41, 165}, {42, 165}, {43, 205}};
    EXPECT_EQ(path, expected);
}

TEST(SeriesPath, PointsOutsideTheWindowOrWithoutAValueAreLeftOut) {
    const std::vector<CUltraGraphData> points = {
        {at(-20.0), 1.0}, {at(3.5), NAN}, {at(5.5), 4.0},
        {at(401.0), 2.0}, {NAN, 3.0},     {at(399.5), 500.0},
    };
    std::vector<PixelPoint> path;
    kv840::reducedPath(points, plainMap(), path);
    EXPECT_EQ(path, (std::vector<PixelPoint>{{46, 185}, {440, 5}}));
    kv840::fullPath(points, plainMap(), path);
    EXPECT_EQ(path, (std::vector<PixelPoint>{{46, 185}, {440, 5}}));
    kv840::reducedPath({}, plainMap(), path);
    EXPECT_TRUE(path.empty());
    kv840::reducedPath({}, plainMap(), path, true);
    EXPECT_TRUE(path.empty());
}

TEST(SeriesPath, ReducedDayKeepsEveryColumnExtentAndCrossing) {
    // A whole simulated day squeezed into 400 columns, and the same day zoomed so that
    // columns hold few points, and a window where the series goes back in time.
    const kv840::demo::SimulatedDay day = kv840::demo::simulatedDay(2010, 4, 21);
    for (const auto& series : day.series) {
        for (const double begin : {day.start, day.start + 0.4}) {
            GraphLayout l;
            l.plot = {40, 5, 440, 205};
            l.zeroLineY = 150;
            l.cellsUp = 29;
            l.cellsDown = 11;
            l.cellsX = 40;
            l.pixelsPerCellX = 10.0;
            l.pixelsPerCellY = 5.0;
            l.daysPerCell = begin == day.start ? 1.0 / 40 : 0.1 / 40;
            l.valuePerCell = 1.0;
            const GraphMap map(l, begin);
            std::vector<PixelPoint> full;
            std::vector<PixelPoint> reduced;
            kv840::fullPath(series, map, full);
            kv840::reducedPath(series, map, reduced);
            ASSERT_FALSE(full.empty());
            // Searching the run ends of a series in time order finds the same runs.
            std::vector<PixelPoint> searched;
            kv840::reducedPath(series, map, searched, true);
            EXPECT_EQ(searched, reduced);
            const auto columns = columnExtents(full);
            EXPECT_LE(reduced.size(), 4 * columns.size());
            EXPECT_EQ(columnExtents(reduced), columns);
            EXPECT_EQ(crossings(reduced), crossings(full));
            EXPECT_EQ(reduced.front(), full.front());
            EXPECT_EQ(reduced.back(), full.back());
        }
    }
}

TEST(SeriesPath, AscendingSearchSkipsBothEndsAndGapsWithoutValues) {
    std::vector<CUltraGraphData> points;
    for (int i = -300; i < 4300; ++i) { // from before L to past R, 10 points a pixel
        points.push_back({at(i * 0.1), i % 7 == 0 ? NAN : (i % 13) * 3.0});
    }
    for (int i = 0; i < 50; ++i) { // a whole column without values
        points[static_cast<std::size_t>(300 + 1000 + i)].value = NAN;
    }
    CUltraGraphDataArray series;
    for (const CUltraGraphData& p : points) {
        series.append(p.time, p.value);
    }
    ASSERT_TRUE(series.timesAscending());
    std::vector<PixelPoint> searched;
    std::vector<PixelPoint> walked;
    kv840::reducedPath(series.points(), plainMap(), searched, true);
    kv840::reducedPath(series.points(), plainMap(), walked, false);
    EXPECT_EQ(searched, walked);
    EXPECT_EQ(searched.front().x, 40);
    EXPECT_EQ(searched.back().x, 440);
    // A series that goes back in time is not in order; clearing it starts afresh.
    series.append(at(1.0), 1.0);
    EXPECT_FALSE(series.timesAscending());
    series.clear();
    EXPECT_TRUE(series.timesAscending());
    series.append(NAN, 1.0);
    EXPECT_FALSE(series.timesAscending());
}

TEST(SeriesPath, MarkersOncePerDistinctPixelOfEachRun) {
    const std::vector<CUltraGraphData> points = {
        {at(0.25), 10.0}, {at(0.5), 2.0}, {at(0.6), 10.0}, {at(0.75), 2.0}, // column 41
        {at(1.25), 8.0},                                                    // column 42
        {at(0.7), 10.0},                                                    // back to 41
    };
    std::vector<PixelPoint> markers;
    kv840::markerPositions(points, plainMap(), markers);
    const std::vector<PixelPoint> expected = {{41, 155}, {41, 195}, {42, 165}, {41, 155}};
    EXPECT_EQ(markers, expected);
}
