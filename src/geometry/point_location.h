// Sampling a triangulated surface at arbitrary points of the plane: the
// circumscribed circle of every triangle, the search for a triangle that
// contains a point, and the height of that triangle's plane there. Shared by
// the TRN and VOL commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/numbered_array.h"
#include "core/triangle.h"

namespace scarpix {

/// Height of a point that no triangle contains. A height counts as present
/// only when it is greater than this.
inline constexpr float NoDataValue = -1000000.0f;

/// The triangles of a surface, numbered from 1 in the order they were read.
using TriangleList = NumberedArray<Triangle<float>>;

/// Centre and squared radius of one triangle's circumscribed circle. A
/// rejected triangle has r2 = 0 and its centre at its first corner.
struct Circumcircle {
    float cx;
    float cy;
    float r2;
};

/// A triangle of the CircleIndex with its corners in the plane, so that the
/// edge tests of a candidate need no look elsewhere.
struct CircleIndexEntry {
    float x1;
    float y1;
    float x2;
    float y2;
    float x3;
    float y3;
    std::int32_t triangle;
};

/// Up to four children, each with a box that holds every point at which a
/// triangle below it can pass the tests (rounded outward): a node (count 0,
/// child its number) or a run of `count` entries from `child` on. A child
/// without entries has an empty box.
struct CircleIndexNode {
    float xLow[4];
    float yLow[4];
    float xHigh[4];
    float yHigh[4];
    std::int32_t child[4];
    std::uint8_t count[4];
};

/// Where the leaf runs of a tree are of about one size (as on most
/// surfaces), a grid of cells of that size over them: every cell lists the
/// runs whose boxes reach into it, so a point looks at the runs of its cell
/// alone, without walking down the tree. The few far larger runs are looked
/// at for every point. A run is named by its place in the tree: its node's
/// number times four (the children of a node) plus the child.
struct CircleIndexGrid {
    double x0 = 0;
    double y0 = 0;
    double columnsPerUnit = 0;
    double rowsPerUnit = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float xLow = 0;  // the box of every run in the cells
    float yLow = 0;
    float xHigh = 0;
    float yHigh = 0;
    std::vector<std::uint32_t> cellStart;  // runs of cell c: cellRuns[cellStart[c] .. cellStart[c + 1] - 1]
    std::vector<std::uint32_t> cellRuns;
    std::vector<std::uint32_t> largeRuns;
};

/// The tree of the triangles of one surface flag (of all, built without
/// flags), from its root node; or, where that serves better, its grid.
struct CircleIndexTree {
    std::uint8_t surfaceFlag;
    std::int32_t root;
    bool gridded = false;
    CircleIndexGrid grid;
};

/// For every point of the plane, the triangles that can contain it: trees
/// of boxes built from the triangles alone (median cuts, across the way in
/// which the triangles lie thinnest), so that their shape follows the
/// triangles wherever they lie and however they are sized, and empty space
/// costs nothing. A triangle's box is its circle's box cut down to its
/// corners' box padded for the rounding of the edge tests. The entries are
/// kept leaf by leaf, each triangle once.
struct CircleIndex {
    std::vector<CircleIndexEntry> entries;
    std::vector<CircleIndexNode> nodes;
    std::vector<CircleIndexTree> trees;
    const NumberedArray<std::uint8_t>* surfaceFlag = nullptr;  // the flags the trees are kept apart by
};

/// One circle per triangle, numbered like the triangles, and the index that
/// finds the triangles that can contain a point.
struct CircumcircleTable {
    NumberedArray<Circumcircle> circles;
    CircleIndex index;
};

/// The precision in which the corner differences and the factor of a
/// circle are held: TRN's single, VOL's double. Each command's bytes depend
/// on it.
enum class CircleArithmetic { Single, Double };

/// Limits the search to the triangles of one surface (VOL): a triangle is a
/// candidate only when its flag equals `wanted`. Without flags every
/// triangle is a candidate.
struct SurfaceFilter {
    const NumberedArray<std::uint8_t>* surfaceFlag = nullptr;
    std::uint8_t wanted = 0;
};

/// The circle of one triangle in the given arithmetic. False, with r2 = 0
/// and the centre at the first corner, for a triangle whose corners do not
/// run counter-clockwise (clockwise, collinear, coinciding): it is never found.
bool CircleOfTriangle(const Triangle<float>& triangle, CircleArithmetic arithmetic, Circumcircle& circle);

/// The table of `circles`, one per triangle as CircleOfTriangle gave them,
/// with the index over them. With `surfaceFlag`, a search whose filter uses
/// these same flags (left unchanged) looks only among the triangles of the
/// wanted surface.
CircumcircleTable IndexCircumcircles(const TriangleList& triangles, NumberedArray<Circumcircle> circles,
                                     const NumberedArray<std::uint8_t>* surfaceFlag = nullptr);

/// The circle of every triangle (CircleOfTriangle), then the index over them
/// (IndexCircumcircles).
CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles,
                                         CircleArithmetic arithmetic = CircleArithmetic::Single,
                                         const NumberedArray<std::uint8_t>* surfaceFlag = nullptr);

/// Finds a triangle that contains (x, y), border included, as if trying
/// startTriangle, startTriangle + 1, ..., T, then startTriangle - 1, ..., 1:
/// of the triangles that pass all tests, the lowest number at or above
/// startTriangle, else the highest below it. Only the triangles whose box
/// in the index holds the point are tried. Needs startTriangle >= 1 and the
/// table built from `triangles`. Returns NoEntry when none passes.
std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                         std::int32_t startTriangle, const SurfaceFilter& filter = {});

/// The five tests that a candidate triangle t passes when it contains
/// (x, y): its surface, r2 > 0, the circle, then the point left of or on each
/// directed edge; all comparisons inclusive.
bool TriangleHoldsPoint(const TriangleList& triangles, const CircumcircleTable& table, const SurfaceFilter& filter,
                        std::int32_t t, double x, double y);

/// Height at (x, y) of the plane through the corners of `triangle`, from the
/// areas the point cuts off; not yet rounded to single precision. Meant for a
/// triangle that contains the point.
double InterpolateHeight(const Triangle<float>& triangle, double x, double y);

/// The height at (x, y) in single precision, or NoDataValue where no triangle
/// contains the point. startTriangle becomes the triangle found; it is kept
/// when none is found.
float SampleHeight(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                   std::int32_t& startTriangle);

}  // namespace scarpix
