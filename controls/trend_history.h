#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// The values of a trend strip kept in time rather than in pixels, so that a strip that changes
// its width or its temperature scale can draw the same minutes anew. Values are gathered into
// 100 ms buckets that remember their first, lowest, highest and last value: enough to redraw a
// one-pixel trace exactly at any width where a pixel column spans one bucket or more.
// No Qt here.

namespace kv840 {

class TrendHistory {
public:
    static constexpr int64_t kBucketMs = 100;

    struct Column {
        bool hasValues = false;
        float first = 0.0f;
        float low = 0.0f;
        float high = 0.0f;
        float last = 0.0f;
        friend bool operator==(const Column&, const Column&) = default;
    };

    // Keeps the last `spanMs` milliseconds (and one bucket more).
    explicit TrendHistory(int64_t spanMs = 10 * 60 * 1000) : m_spanMs(spanMs) {}

    void setSpan(int64_t spanMs);
    void clear() { m_buckets.clear(); }
    bool empty() const { return m_buckets.empty(); }
    std::size_t bucketCount() const { return m_buckets.size(); }

    // A value seen at `timeMs` (a steady clock's milliseconds). Times that go backwards are
    // taken as the newest bucket's time, so a clock step never reorders the history.
    void add(int64_t timeMs, float value);

    // `count` pixel columns ending at `nowMs`: column count-1 holds the values of the last
    // `msPerColumn` milliseconds, column count-2 the span before, and so on.
    std::vector<Column> columns(int64_t nowMs, int count, double msPerColumn) const;

private:
    struct Bucket {
        int64_t index = 0; // timeMs / kBucketMs
        Column values;
    };

    int64_t m_spanMs;
    std::deque<Bucket> m_buckets; // ascending index; only buckets that hold values
};

} // namespace kv840
