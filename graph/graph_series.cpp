#include "graph_series.h"

#include <cmath>

std::size_t CUltraGraphDataArray::append(double time, double value) {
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
}

std::optional<CUltraGraphDataArray::Bounds> CUltraGraphDataArray::valueBounds() const {
    if (!m_hasBounds) {
        return std::nullopt;
    }
    return m_bounds;
}
