// The triangles of a surface as TRN and VOL read them from the TriangleFile.
#pragma once

#include <cstdint>
#include <string>

#include "core/numbered_array.h"
#include "geometry/point_location.h"

namespace scarpix {

/// Reads the triangle records of the TriangleFile, which must exist, until
/// its end or until `slots` triangles are read; storage grows with the
/// triangles read, never beyond `slots`. With `surfaceFlag`, each triangle
/// also gets the flag 1 when its label equals `surfaceLabel` character for
/// character, else 0.
TriangleList ReadSurfaceTriangles(std::int32_t slots, NumberedArray<std::uint8_t>* surfaceFlag = nullptr,
                                  const std::string& surfaceLabel = {});

}  // namespace scarpix
