// The literal point search, the reference that the indexed LocatePoint is
// checked and measured against. No command uses it.
#pragma once

#include <cstdint>

#include "geometry/point_location.h"

namespace scarpix {

/// Tries every candidate in turn, startTriangle, startTriangle + 1, ..., T,
/// then startTriangle - 1, ..., 1, and returns the first that passes all
/// tests, or NoEntry. Time grows with T.
std::int32_t LocatePointByScan(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                               std::int32_t startTriangle, const SurfaceFilter& filter = {});

}  // namespace scarpix
