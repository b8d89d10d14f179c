// The layout most graph tests share.
#pragma once

#include "graph_layout.h"

namespace kv840::test {

/// Plot area L 40, T 5, R 440, B 205 with the zero line at the bottom: 10 pixels and 1/32
/// day per cell across, 5 pixels and 1 unit per cell up, so every number is exact in binary.
inline GraphLayout plainLayout() {
    GraphLayout l;
    l.plot = {40, 5, 440, 205};
    l.zeroLineY = 205;
    l.cellsUp = 40;
    l.cellsX = 40;
    l.pixelsPerCellX = 10.0;
    l.pixelsPerCellY = 5.0;
    l.daysPerCell = 0.03125;
    l.valuePerCell = 1.0;
    return l;
}

} // namespace kv840::test
