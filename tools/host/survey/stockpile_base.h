// The base under a stockpile, from its toe ring on the surface: a level, a
// plane or the toe's own TIN, as triangles covering the toe polygon.
#pragma once

#include <vector>

#include "core/triangle.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

/// How the base is made. Every kind but `level` takes the surface's heights
/// at the toe's vertices (sampled on the TIN as SampleHeights does), never
/// the ring's own z. `lowest`: the level of the least of them; `mean`: the
/// level of their mean (each vertex counted once, not weighted by length);
/// `plane`: the least-squares plane z = a + b x + c y through them, solved
/// about their centroid; `toe`: the toe ring at those heights triangulated
/// by ear clipping (TriangulatePolygon: no inner points, so the base between
/// the toe's sides is the ear triangles' planes); `level`: the given height.
enum class BaseKind { lowest, mean, plane, toe, level };

struct BaseChoice {
    BaseKind kind = BaseKind::lowest;
    double level = 0;  // for BaseKind::level
};

/// The base as the toe polygon (its vertices without the first repeated,
/// either orientation) triangulated, each corner at the base's height there.
/// Empty where the toe has fewer than three vertices, cannot be triangulated,
/// a vertex lies off the surface, or the plane is not determined (the toe's
/// vertices on one line).
std::vector<Triangle<double>> StockpileBase(const TinMesh& surface, const std::vector<Corner<double>>& toe,
                                            BaseChoice choice);

/// The surface's heights at the toe's vertices; NaN where no triangle holds one.
std::vector<double> ToeHeights(const TinMesh& surface, const std::vector<Corner<double>>& toe);

}  // namespace scarpix::host::survey
