#pragma once

#include <cstdint>
#include <string>

#include "core/numbered_array.h"
#include "core/triangle.h"
#include "geometry/contour_triangles.h"

namespace scarpix {

struct OutputFile;

/// Cuts triangles 1 .. count at every level, triangle after triangle and by
/// ascending level, and writes the segments to the open contour file, those
/// whose ends share x and y left out, x and y cut to six decimals. Ends the
/// run with the failure report, before anything is written, when dz fails
/// CheckContourLevels.
void ContourTriangles(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles,
                      OutputFile& contourFile);

/// Runs the CON command on the 1024-character command line.
void ConCommand(std::string& commandLine);

}  // namespace scarpix
