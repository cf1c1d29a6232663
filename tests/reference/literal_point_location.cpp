#include "reference/literal_point_location.h"

#include <algorithm>

namespace scarpix {

std::int32_t LocatePointByScan(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                               std::int32_t startTriangle, const SurfaceFilter& filter) {
    const std::int32_t count = triangles.Count();
    // The whole upward run from the start comes before the first step down.
    for (std::int32_t t = startTriangle; t <= count; ++t) {
        if (TriangleHoldsPoint(triangles, table, filter, t, x, y)) return t;
    }
    for (std::int32_t t = std::min(startTriangle - 1, count); t >= 1; --t) {
        if (TriangleHoldsPoint(triangles, table, filter, t, x, y)) return t;
    }
    return NoEntry;
}

}  // namespace scarpix
