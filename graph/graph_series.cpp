/*
 * Keeps a series' points either in its own vector or in an adopted shared vector. note() updates
 * the finite value bounds and the ascending-time flag for each point. append and reserve detach
 * first, so the shared vector itself is never written to. adopt clears, then makes the same note()
 * calls for each point that appending them would make.
 */
#include "graph_series.h"

#include <cmath>

void CUltraGraphDataArray::note(const CUltraGraphData& point, const CUltraGraphData* previous) {
    // A time that is not a number compares false either way and so ends the order too.
    if (!(previous == nullptr ? point.time == point.time : point.time >= previous->time)) {
        m_ascending = false;
    }
    if (std::isfinite(point.value)) {
        if (!m_hasBounds) {
            m_bounds = {point.value, point.value};
            m_hasBounds = true;
        } else if (point.value < m_bounds.low) {
            m_bounds.low = point.value;
        } else if (point.value > m_bounds.high) {
            m_bounds.high = point.value;
        }
    }
}

std::size_t CUltraGraphDataArray::append(double time, double value) {
    detach();
    const CUltraGraphData point{time, value};
    // note() runs before push_back, so the pointer to the old last point is still valid when it is
    // read.
    note(point, m_points.empty() ? nullptr : &m_points.back());
    m_points.push_back(point);
    return m_points.size() - 1;
}

void CUltraGraphDataArray::adopt(CUltraGraphSharedPoints points) {
    clear();
    if (points == nullptr) {
        return;
    }
    const CUltraGraphData* previous = nullptr;
    for (const CUltraGraphData& point : *points) {
        note(point, previous);
        previous = &point;
    }
    m_shared = std::move(points);
}

void CUltraGraphDataArray::reserve(std::size_t count) {
    detach();
    m_points.reserve(count);
}

void CUltraGraphDataArray::detach() {
    if (m_shared != nullptr) {
        m_points.assign(m_shared->begin(), m_shared->end());
        m_shared.reset();
    }
}

void CUltraGraphDataArray::clear() {
    m_shared.reset();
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
