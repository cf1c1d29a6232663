// Plane geometry the drawing needs and the tool does not: a grid cell cut
// to a surface, the outline of a surface, the zero line of a grid.
#pragma once

#include <utility>
#include <vector>

#include "exchange/exchange_records.h"

namespace scarpix::host::drawing {

/// A polygon's corners in order, x and y in map units.
using Ring = std::vector<std::pair<double, double>>;

using Edge = std::pair<Corner<double>, Corner<double>>;

/// The signed area, positive when the corners run counter-clockwise.
double Area(const Ring& ring);

/// The pieces of the square of side 2 * half around (x, y) that lie on the
/// triangles, each counter-clockwise.
std::vector<Ring> ClipCell(double x, double y, double half, const std::vector<Triangle<double>>& triangles);

/// The boundary edges of a triangulated surface: those of one triangle only.
std::vector<Edge> Outline(const std::vector<Triangle<double>>& triangles);

/// The zero line of the differences on a grid of the given step: marching
/// squares over the cells whose four nodes have a value; a difference of
/// zero counts as cut, as VOL counts it.
std::vector<Edge> ZeroLine(const std::vector<Corner<double>>& grid, double step);

}  // namespace scarpix::host::drawing
