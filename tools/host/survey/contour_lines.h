// Contour lines of a TIN at every multiple of an interval, traced through
// the triangles across the edges they cross. A vertex counts as above level
// k where its band (LevelBand) is k or more: a height exactly on a level is
// as if a hair above it, so no edge carries a line twice and a crossed
// triangle has exactly two crossed edges. Each crossing is a function of its
// edge and level alone, so lines join without any rounding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/triangle.h"
#include "host/survey/decimal.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

struct ContourLine {
    std::int64_t level = 0;  // the multiple of the interval
    double height = 0;       // LevelHeight(level): the z of every vertex
    bool closed = false;     // the last vertex is the first, exactly
    std::vector<Corner<double>> vertices;
};

/// Contour lines of the mesh at every multiple of the interval (positive;
/// none otherwise), `neighbours` as Neighbours(mesh) gives them. Lines go
/// with the higher ground on their right; no segment has zero length; open
/// lines run from outline to outline. Ordered by level, then open lines
/// before closed ones, each group by the least triangle it passes that
/// starts it; the same for every number of threads (0 as 1). Triangles with
/// a corner that has no band (LevelBand) are left out. Needs memory for
/// EstimateSegments(mesh, interval) crossings: check that first.
std::vector<ContourLine> ContourLines(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const Decimal& interval, unsigned threads);

/// The segments ContourLines makes at most: over the triangles, the number
/// of levels each crosses. SIZE_MAX where the interval is not positive or a
/// triangle's corner has no band (not finite, or beyond int64 levels), so a
/// job that caps the number refuses those; saturates at SIZE_MAX.
std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval);

}  // namespace scarpix::host::survey
