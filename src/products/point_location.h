// Sampling a triangulated surface at arbitrary points of the plane: the
// circumscribed circle of every triangle, the search for a triangle that
// contains a point, and the height of that triangle's plane there. Shared by
// the TRN and VOL commands.
#pragma once

#include <cstdint>

#include "exchange/exchange_records.h"
#include "exchange/numbered_array.h"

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

/// One circle per triangle, numbered like the triangles.
struct CircumcircleTable {
    NumberedArray<Circumcircle> circles;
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

/// Computes the circle of every triangle. A triangle whose corners do not run
/// counter-clockwise (clockwise, collinear, coinciding) gets r2 = 0 and is
/// never found; with SingleReported it is reported on the console, in
/// ascending triangle order.
CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles,
                                         CircleArithmetic arithmetic = CircleArithmetic::SingleReported);

/// Finds a triangle that contains (x, y), border included, trying
/// startTriangle, startTriangle + 1, ..., T, then startTriangle - 1, ..., 1.
/// Needs startTriangle >= 1 and the table built from `triangles`. Returns
/// the first triangle that passes all tests, or NoEntry.
std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x,
                         double y, std::int32_t startTriangle, const SurfaceFilter& filter = {});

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
