// A surface given as triangles (a triangle file, LandXML faces, polygons of
// a Shapefile, often clockwise), checked as it comes: each made
// counter-clockwise, duplicates and triangles of no area left out, and the
// surface refused where two triangles overlap. Decided exactly on the
// doubles (exact_orient.h), so triangles that share an edge or a corner
// never count as overlapping.
#pragma once

#include <cstddef>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host::survey {

struct CheckedTriangles {
    std::vector<std::size_t> kept;      // indices of the input triangles kept, in input order
    std::vector<bool> flipped;          // per kept triangle: its corners 2 and 3 swap to make it counter-clockwise
    std::size_t duplicates = 0;         // exact duplicates left out (same three corners in any order)
    std::size_t flat = 0;               // triangles of no area left out (decided exactly)
    bool overlap = false;               // two triangles' interiors overlap: the surface is refused
    std::size_t first = 0, second = 0;  // when overlap: the two input indices
    Corner<double> at{};                // when overlap: a point inside both
};

/// Checks the triangles: of triangles with the same three corners (x, y and
/// z, in any order) the first is kept; a triangle with a corner that is no
/// number counts as flat. Where interiors overlap (triangles at one place
/// with other heights included), `first` < `second` is the least such pair
/// of kept triangles, `at` (z 0) a point inside both. Candidate pairs come
/// from a grid of buckets: 10^6 triangles in about a second.
CheckedTriangles CheckTriangles(const std::vector<Triangle<double>>& triangles);

/// True where the interiors of the two triangles, each counter-clockwise and
/// of some area, overlap; exact: a shared edge or corner is no overlap.
bool InteriorsOverlap(const Triangle<double>& a, const Triangle<double>& b);

}  // namespace scarpix::host::survey
