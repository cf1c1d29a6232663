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
/// none otherwise), `neighbours` as Neighbours(mesh) gives them (none where
/// their count is not the triangles'). Lines go with the higher ground on
/// their right; no segment has zero length or is drawn twice (a ridge lying
/// on the level with lower ground either side is drawn once); lines of one
/// level meet only at a vertex on it, lines of two levels share no point
/// (levels closer than the coordinates resolve aside). Open lines end on the
/// outline or where lines meet. Ordered by level, then open lines before
/// closed ones, in the order the triangles find them; the same for every
/// number of threads (0 as 1). Triangles with a corner that has no band
/// (LevelBand) are left out. Needs memory for EstimateSegments(mesh,
/// interval) crossings (std::length_error beyond what a vector holds):
/// check that first.
std::vector<ContourLine> ContourLines(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const Decimal& interval, unsigned threads);

/// The segments ContourLines makes at most: over the triangles, the number
/// of levels each crosses. SIZE_MAX where the interval is not positive or a
/// triangle's corner has no band (not finite, or beyond int64 levels), so a
/// job that caps the number refuses those; saturates at SIZE_MAX.
std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval);

}  // namespace scarpix::host::survey
