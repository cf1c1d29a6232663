// Sampling a triangulated surface at arbitrary points of the plane: the
// circumscribed circle of every triangle, the search for a triangle that
// contains a point, and the height of that triangle's plane there. Shared by
// the TRN and VOL commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/triangle.h"
#include "core/numbered_array.h"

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

/// One level of the CircleIndex: the finest grid's cells merged 2^shift by
/// 2^shift, row by row from the lower left.
struct CircleIndexLevel {
    std::int32_t shift;
    std::int32_t columns;
    std::int32_t rows;
    std::size_t firstBucket;
};

/// A triangle in a bucket of the CircleIndex, with a copy of its circle so
/// that most candidates are dismissed without a look elsewhere.
struct CircleIndexMember {
    std::int32_t triangle;
    Circumcircle circle;
};

/// For every part of the plane, the triangles whose circle may reach it, so
/// that a search looks at a few candidates instead of all triangles. The
/// finest grid has about one cell per triangle; each coarser level halves
/// the grid in x and y, the last is one cell for the whole plane. A triangle
/// is kept in the finest level where its circle's bounding box, padded for
/// rounding, covers at most four cells. A point outside the grid counts as
/// in the nearest border cell.
struct CircleIndex {
    double x0 = 0;
    double y0 = 0;
    double columnsPerUnit = 0;  // of the finest grid, in x
    double rowsPerUnit = 0;     // of the finest grid, in y
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::vector<CircleIndexLevel> levels;  // only the levels that hold a triangle
    std::vector<std::size_t> bucketStart;  // members of bucket b: bucketStart[b] .. bucketStart[b + 1] - 1
    std::vector<CircleIndexMember> members;  // ascending triangle numbers within each bucket
};

/// One circle per triangle, numbered like the triangles, and the index that
/// finds the circles that reach a point.
struct CircumcircleTable {
    NumberedArray<Circumcircle> circles;
    CircleIndex index;
};

/// How the table is built. TRN holds the corner differences and the factor in
/// single precision and reports every rejected triangle on the console; VOL
/// holds them in double precision and rejects silently.
enum class CircleArithmetic { SingleReported, DoubleSilent };

/// Limits the search to the triangles of one surface (VOL): a triangle is a
/// candidate only when its flag equals `wanted`. Without flags every
/// triangle is a candidate.
struct SurfaceFilter {
    const NumberedArray<std::uint8_t>* surfaceFlag = nullptr;
    std::uint8_t wanted = 0;
};

/// Computes the circle of every triangle, then the index over the circles.
/// A triangle whose corners do not run counter-clockwise (clockwise,
/// collinear, coinciding) gets r2 = 0 and is never found; with
/// SingleReported it is reported on the console, in ascending triangle order.
CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles,
                                         CircleArithmetic arithmetic = CircleArithmetic::SingleReported);

/// Finds a triangle that contains (x, y), border included, as if trying
/// startTriangle, startTriangle + 1, ..., T, then startTriangle - 1, ..., 1:
/// of the triangles that pass all tests, the lowest number at or above
/// startTriangle, else the highest below it. Only the candidates that the
/// index gives for the point are tried. Needs startTriangle >= 1 and the
/// table built from `triangles`. Returns NoEntry when none passes.
std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x,
                         double y, std::int32_t startTriangle, const SurfaceFilter& filter = {});

/// The five tests that a candidate triangle t passes when it contains
/// (x, y): its surface, r2 > 0, the circle, then the point left of or on each
/// directed edge; all comparisons inclusive.
bool TriangleHoldsPoint(const TriangleList& triangles, const CircumcircleTable& table,
                        const SurfaceFilter& filter, std::int32_t t, double x, double y);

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
