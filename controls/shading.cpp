/*
 * Computes the colour of each column across a cylinder by integer linear blends between darkShade
 * and the full colour.
 */
#include "shading.h"

#include <algorithm>

namespace kv840 {

namespace {

int blend(int from, int to, int num, int den) {
    // Integer division truncates, so blend(0, 100, 1, 3) gives 33.
    return from + (to - from) * num / den;
}

Rgb blend(Rgb from, Rgb to, int num, int den) {
    return {blend(from.r, to.r, num, den), blend(from.g, to.g, num, den),
            blend(from.b, to.b, num, den)};
}

} // namespace

Rgb cylinderShade(Rgb full, int index, int count) {
    if (count < 1) {
        return full;
    }
    const int i = std::clamp(index, 0, count - 1);
    const int mid = count / 2;
    const Rgb dark = darkShade(full);
    if (i <= mid) {
        // For count 5, mid is 2: i 0 is dark, 1 is halfway, 2 is full, and 3 and 4 mirror 1 and 0.
        // A count of 1 gives mid 0 and the full colour.
        return mid == 0 ? full : blend(dark, full, i, mid);
    }
    // i > mid implies count - 1 - mid >= 1.
    return blend(dark, full, count - 1 - i, count - 1 - mid);
}

} // namespace kv840
