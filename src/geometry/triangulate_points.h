// Delaunay triangulation of points in the plane by incremental insertion in
// ascending x, inside a large super-triangle. The slot numbering of the
// result is fully determined by the method and shows in the order of the
// triangle records written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/numbered_array.h"

namespace scarpix {

/// Most triangles one point may delete; a point that deletes more ends the run.
inline constexpr std::int32_t FreeSlotCapacity = 200;

/// Room for the edges of the deleted triangles of one point: three each.
inline constexpr std::int32_t CavityEdgeCapacity = 3 * FreeSlotCapacity;

/// Half-width factor of the super-triangle. The decimal 0.86603, not the
/// exact half of the square root of 3: the corner coordinates depend on it.
inline constexpr double SuperTriangleHalfWidth = 0.86603;

/// The entry of NextTriangle that holds the first triangle of the open list.
/// An entry of its own below the slots, not a slot number.
inline constexpr std::size_t OpenListHead = 0;

/// The triangles of a triangulation, one slot per triangle, numbered from 1.
/// Vertices are point numbers; n+1 .. n+3 are the super-triangle corners.
struct TriangleTable {
    NumberedArray<std::int32_t> V1;
    NumberedArray<std::int32_t> V2;
    NumberedArray<std::int32_t> V3;
    /// Links of the list of triangles still open to change: the entry
    /// OpenListHead heads it, entry t follows slot t, NoEntry ends it.
    /// Entries OpenListHead .. capacity.
    std::vector<std::int32_t> NextTriangle;
};

/// Triangulates points 1 .. n (x, y only), inserting them in `sortIndex`
/// order as OrderPointsByX leaves it. Needs x and y with room for n + 3
/// entries (n+1 .. n+3 receive the super-triangle corners), V1, V2, V3 with
/// `triangleCapacity` entries and NextTriangle with `triangleCapacity` + 1.
/// Guarantees: slots 1 .. triangleCount hold the triangulation (counter-
/// clockwise triangles, V1 the point that created each), no access beyond
/// the capacity. Ends the run with SilentStop when the capacity is below
/// 2n + 1, when a triangle has a determinant below `degeneracyTolerance`
/// (all points at one position), when a point deletes more than
/// FreeSlotCapacity triangles, or when new triangles would not fit.
void TriangulatePoints(std::int32_t n, std::int32_t triangleCapacity, double degeneracyTolerance,
                       NumberedArray<double>& x, NumberedArray<double>& y,
                       const NumberedArray<std::int32_t>& sortIndex, TriangleTable& table,
                       std::int32_t& triangleCount);

}  // namespace scarpix
