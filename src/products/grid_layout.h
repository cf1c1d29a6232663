// What the TRN and VOL commands share around the point location: the check
// of their triangle count and grid parameters, the grid's node counts, and
// the reading of the surface triangles from the TriangleFile.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/numbered_array.h"
#include "products/point_location.h"

namespace scarpix {

/// A regular grid: columns 1 .. nx + 1 from x0 in steps of gridStep, rows
/// 1 .. ny + 1 from y0.
struct GridLayout {
    float x0;
    float y0;
    float gridStep;
    std::int32_t nx;
    std::int32_t ny;
};

/// The number of triangle slots for the count N of the command line: N + 10,
/// computed without overflow (at most the largest triangle number). N below
/// -9 leaves no slot and ends the run with the failure report.
std::int32_t TriangleSlots(std::int32_t n);

/// Lays out the grid from x0 to xe and y0 to ye: nx = (xe - x0) * (1 /
/// gridStep) in double precision, truncated toward zero, likewise ny. A step
/// that is not a positive finite number, an end a step or more below its
/// start, or a node count that does not fit, ends the run with the failure
/// report.
GridLayout LayOutGrid(float x0, float y0, float xe, float ye, float gridStep);

/// (nx + 1) * (ny + 1), the number of nodes of the whole grid; a grid too
/// large to be held in memory ends the run with the failure report.
std::size_t GridNodeCount(const GridLayout& grid);

/// Reads the triangle records of the TriangleFile, which must exist, until
/// its end or until `slots` triangles are read; storage grows with the
/// triangles read, never beyond `slots`. With `surfaceFlag`, each triangle
/// also gets the flag 1 when its label equals `surfaceLabel` character for
/// character, else 0.
TriangleList ReadSurfaceTriangles(std::int32_t slots,
                                  NumberedArray<std::uint8_t>* surfaceFlag = nullptr,
                                  const std::string& surfaceLabel = {});

}  // namespace scarpix
