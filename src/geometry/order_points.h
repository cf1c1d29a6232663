// Ordering of points by their x coordinate. The order among equal x values is
// part of what the callers rely on (which of several coincident points the
// triangulation keeps, how segment ends are paired), so it is produced by one
// fixed method and not by a general-purpose sort.
#pragma once

#include <cstdint>

#include "core/numbered_array.h"

namespace scarpix {

/// Fills entries 1 .. n of `sortIndex` with the point numbers 1 .. n in
/// ascending x (only x is compared; its previous contents are ignored).
/// Needs x and sortIndex to hold at least n entries; x may hold more.
/// Ranges of 10 or more are split by a quicksort with a median-of-three
/// pivot, shorter ones are finished by one insertion pass over the whole array.
void OrderPointsByX(std::int32_t n, const NumberedArray<double>& x, NumberedArray<std::int32_t>& sortIndex);

/// A point number beside its x, so that the ordering reads its keys in order.
struct PointByX {
    double x;
    std::int32_t point;
};

/// The same ordering on entries 1 .. n of `points`, which hold each point
/// with its x (in any order): afterwards they stand as OrderPointsByX puts
/// the point numbers.
void OrderByX(std::int32_t n, NumberedArray<PointByX>& points);

}  // namespace scarpix
