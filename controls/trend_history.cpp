/*
 * Stores trend values in 100 ms buckets and folds them into pixel columns. add() merges a value
 * into the newest bucket or appends a new one, then drops buckets older than the span. columns()
 * merges each bucket into the column that holds the bucket's end time.
 */
#include "trend_history.h"

#include <algorithm>
#include <cmath>

namespace kv840 {

namespace {

void merge(TrendHistory::Column& into, const TrendHistory::Column& from) {
    // An empty target takes the source whole; otherwise first is kept, low and high widen, and
    // last follows the later source.
    if (!into.hasValues) {
        into = from;
        return;
    }
    into.low = std::min(into.low, from.low);
    into.high = std::max(into.high, from.high);
    into.last = from.last;
}

} // namespace

void TrendHistory::setSpan(int64_t spanMs) {
    m_spanMs = spanMs;
}

void TrendHistory::add(int64_t timeMs, float value) {
    int64_t index = timeMs / kBucketMs;
    if (!m_buckets.empty()) {
        // A time that goes backwards is counted in the newest bucket, so indices stay ascending.
        index = std::max(index, m_buckets.back().index);
    }
    if (m_buckets.empty() || m_buckets.back().index != index) {
        m_buckets.push_back({index, {true, value, value, value, value}});
    } else {
        merge(m_buckets.back().values, {true, value, value, value, value});
    }
    // With a 600000 ms span and index 10000, oldest is 3999, and buckets 3999 to 10000 remain.
    const int64_t oldest = index - m_spanMs / kBucketMs - 1;
    while (!m_buckets.empty() && m_buckets.front().index < oldest) {
        m_buckets.pop_front();
    }
}

std::vector<TrendHistory::Column> TrendHistory::columns(int64_t nowMs, int count,
                                                        double msPerColumn) const {
    std::vector<Column> out(static_cast<std::size_t>(std::max(count, 0)));
    // The negated comparison also returns empty columns for a NaN msPerColumn.
    if (count <= 0 || !(msPerColumn > 0.0)) {
        return out;
    }
    for (const Bucket& bucket : m_buckets) {
        // A bucket belongs to the column that holds its end, so the newest bucket is always in
        // the head column.
        const int64_t age = std::max<int64_t>(nowMs - (bucket.index + 1) * kBucketMs + 1, 0);
        const auto back = static_cast<int64_t>(std::floor(static_cast<double>(age) / msPerColumn));
        if (back >= count) {
            continue;
        }
        // Buckets are visited oldest first, so first and last keep their time order within a
        // column.
        merge(out[static_cast<std::size_t>(count - 1 - back)], bucket.values);
    }
    return out;
}

} // namespace kv840
