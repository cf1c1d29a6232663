// Exact volumes between two surfaces inside a polygon: a zone, a section
// corridor, a stockpile's toe.
#pragma once

#include <vector>

#include "core/triangle.h"
#include "host/survey/exact_volume.h"

namespace scarpix::host::survey {

/// The volumes of ExactVolume (first less second) over only the polygon of
/// `rings` (the outer ring, then holes; each without its first vertex
/// repeated, either orientation; the rings' z unused): the polygon
/// triangulated (TriangulatePolygon) and each piece of the overlay clipped
/// by each of its triangles (ExactVolumeOver). Polygons that tile the
/// surfaces sum to ExactVolume to rounding. All zero for a polygon that
/// cannot be triangulated (fewer than three corners, crossing rings).
ExactVolumes ExactVolumeWithin(const std::vector<SurfaceTriangle>& first,
                               const std::vector<SurfaceTriangle>& second,
                               const std::vector<std::vector<Corner<double>>>& rings);

}  // namespace scarpix::host::survey
