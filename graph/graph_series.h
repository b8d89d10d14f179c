// One time series of the graph and its points. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// One point: an OLE Automation date (days since 30 December 1899, the fraction being the
/// time of day) and a value in the series' unit.
struct CUltraGraphData {
    double time = 0.0;
    double value = 0.0;
    friend bool operator==(const CUltraGraphData&, const CUltraGraphData&) = default;
};

/// Points shared read-only between whoever made them and the series that draw them, so a
/// day of points is handed to the graph without copying it.
using CUltraGraphSharedPoints = std::shared_ptr<const std::vector<CUltraGraphData>>;

/// One series, owned by the graph. Points keep the order they were appended or adopted in;
/// the host gives them in ascending time, and drawing relies on that order only for how the
/// line is joined. The lowest and highest finite value are kept up to date on every append
/// (and worked out once on adopting), so the graph's value range never has to walk the points
/// again.
class CUltraGraphDataArray {
public:
    struct Bounds {
        double low = 0.0;
        double high = 0.0;
    };

    CUltraGraphDataArray() = default;
    explicit CUltraGraphDataArray(std::uint32_t colour, std::int32_t visible = 1,
                                  std::string name = {})
        : visible(visible), colour(colour), name(std::move(name)) {}

    /// Non-zero: the series is drawn; 0: hidden (its points still count in the value range).
    std::int32_t visible = 1;
    /// Red in bits 0-7, green in 8-15, blue in 16-23.
    std::uint32_t colour = 0;
    /// The host's label for the series (the viewer keeps the column shown there); not drawn.
    std::string name;

    std::size_t size() const { return data().size(); }
    bool empty() const { return data().empty(); }
    const CUltraGraphData& sample(std::size_t i) const { return data()[i]; }
    std::span<const CUltraGraphData> points() const { return data(); }

    /// Appends one point and returns its index.
    std::size_t append(double time, double value);
    /// Replaces the points by `points` (null: none), kept as they are without a copy; the
    /// bounds and order are worked out in one pass, with the result appending them would give.
    /// A later append copies them first.
    void adopt(CUltraGraphSharedPoints points);
    void clear();
    /// Room for `count` points without a reallocation (a day of logging is 86,400).
    void reserve(std::size_t count);

    /// Lowest and highest finite value of the points; none when no point has one.
    std::optional<Bounds> valueBounds() const;

    /// Every time is a number and none is below the one before (the host's usual order).
    bool timesAscending() const { return m_ascending; }

private:
    const std::vector<CUltraGraphData>& data() const { return m_shared ? *m_shared : m_points; }
    // Gives the series points of its own to append to.
    void detach();
    // Takes `point` into the bounds and the order; `previous` is the point before it, if any.
    void note(const CUltraGraphData& point, const CUltraGraphData* previous);

    CUltraGraphSharedPoints m_shared; // adopted points; m_points is empty while they are held
    std::vector<CUltraGraphData> m_points;
    Bounds m_bounds;
    bool m_hasBounds = false;
    bool m_ascending = true;
};
