// Contour lines of a TIN at every multiple of an interval, traced through
// the triangles across the edges they cross. A vertex counts as above level
// k where its band (LevelBand) is k or more: a height exactly on a level is
// as if a hair above it, so no edge carries a line twice and a crossed
// triangle has exactly two crossed edges. Each crossing is a function of its
// edge and level alone, so lines join without any rounding. The lines are a
// function of the set of triangles alone, whatever their order in the mesh
// and the order of their corners: a line's start and its place among the
// lines come from the indices of the vertices, so a mesh cut into parts
// whose pieces are joined again gives the same lines to the bit.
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
/// closed ones, each kind by the edge whose crossing starts it (its ends'
/// indices, lower first): an open line's first, a closed line's least; the
/// same for every number of threads (0 as 1). Triangles with a corner that has no band
/// (LevelBand) are left out. Needs memory for EstimateSegments(mesh,
/// interval) crossings (std::length_error beyond what a vector holds):
/// check that first.
std::vector<ContourLine> ContourLines(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const Decimal& interval, unsigned threads);

/// Where a level's line crosses an edge: the edge by its ends' indices
/// (lower first), the crossing's x and y, and whether it is a vertex of the
/// mesh lying on the level.
struct ContourCrossing {
    std::array<VertexIndex, 2> edge{};
    double x = 0, y = 0;
    bool atVertex = false;
};

/// A level's line through consecutive triangles of one part of a mesh, a
/// crossing at each edge it crosses. An open piece ends where the line
/// leaves the part (or the mesh); ends on one edge join. The direction it
/// was traced in says nothing: the line's largest triangle (by area, ties
/// to the least corners) sets the direction of the line it makes.
struct ContourPiece {
    std::int64_t level = 0;
    bool closed = false;  // the first crossing follows the last
    std::vector<ContourCrossing> crossings;
    double largest = -1;                      // twice the area of its largest triangle
    std::array<VertexIndex, 3> largestKey{};  // that triangle's corners' indices, the least first
    bool forward = true;                      // as traced, the higher ground on the right by that triangle
};

/// The pieces of ContourLines through the triangles `owned` marks (all
/// where it is empty), the vertices indexed by `global` (their own indices
/// where it is empty), in no order that matters. A part that owns every
/// triangle of the whole mesh it holds (with its neighbours there) gives
/// pieces whose joined lines are ContourLines of the whole.
std::vector<ContourPiece> ContourPieces(const TinMesh& mesh,
                                        const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                        const Decimal& interval, const std::vector<VertexIndex>& global,
                                        const std::vector<std::uint8_t>& owned, unsigned threads);

/// The contour lines of the pieces of every part of a mesh, joined where
/// their ends cross one edge, as ContourLines orders them.
std::vector<ContourLine> JoinContourPieces(std::vector<ContourPiece>&& pieces, const Decimal& interval,
                                           unsigned threads);

/// The segments ContourLines makes at most: over the triangles, the number
/// of levels each crosses. SIZE_MAX where the interval is not positive or a
/// triangle's corner has no band (not finite, or beyond int64 levels), so a
/// job that caps the number refuses those; saturates at SIZE_MAX.
std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval);

/// The same over the triangles marked in `owned` (one flag a triangle): a
/// part's share, the parts' shares adding up to the whole mesh's.
std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval, const std::vector<std::uint8_t>& owned);

}  // namespace scarpix::host::survey
