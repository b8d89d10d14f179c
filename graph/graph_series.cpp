#include "graph_series.h"

#include <cmath>

std::size_t CUltraGraphDataArray::append(double time, double value) {
    // A time that is not a number compares false either way and so ends the order too.
    if (!(m_points.empty() ? time == time : time >= m_points.back().time)) {
        m_ascending = false;
    }
    m_points.push_back({time, value});
    if (std::isfinite(value)) {
        if (!m_hasBounds) {
            m_bounds = {value, value};
            m_hasBounds = true;
        } else if (value < m_bounds.low) {
            m_bounds.low = value;
        } else if (value > m_bounds.high) {
            m_bounds.high = value;
        }
    }
    return m_points.size() - 1;
}

void CUltraGraphDataArray::clear() {
    m_points.clear();
    m_hasBounds = false;
    m_ascending = true;
}

std::optional<CUltraGraphDataArray::Bounds> CUltraGraphDataArray::valueBounds() const {
    if (!m_hasBounds) {
        return std::nullopt;
    }
    return m_bounds;
}
