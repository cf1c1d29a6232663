/*
 * Restricts the volume between two surfaces to a polygon with holes by cutting it into triangles
 * and measuring over those alone.
 */
#include "host/survey/clipped_volume.h"

#include "host/survey/polygon_triangles.h"

namespace scarpix::host::survey {

ExactVolumes ExactVolumeWithin(const std::vector<SurfaceTriangle>& first,
                               const std::vector<SurfaceTriangle>& second,
                               const std::vector<std::vector<Corner<double>>>& rings) {
    return ExactVolumeOver(first, second, TriangulatePolygon(rings));
}

}  // namespace scarpix::host::survey
