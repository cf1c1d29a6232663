// What a reader can see at the drawing's scale: a large job's triangles,
// contour vertices and points reduced to that, so that its drawing stays
// small and quick to render. Small jobs are drawn in full.
#pragma once

#include <cstddef>
#include <vector>

#include "core/triangle.h"
#include "host/drawing/layout.h"

namespace scarpix::host::drawing {

/// Shapes of one kind beyond which a layer is reduced to what can be seen.
inline constexpr std::size_t ManyShapes = 20000;
/// The side of a tint cell, in drawing units, when the triangles are too small.
inline constexpr double TintCellUnits = 5;
/// Contour vertices closer than this (drawing units) are merged.
inline constexpr double VertexUnits = 0.2;
/// At most one point is drawn in a square of this side (drawing units):
/// a mark of radius 2 with room around it, so that a dense survey reads as
/// its spread, not as a dark patch.
inline constexpr double PointUnits = 5;

/// Whether the triangles are many and on average smaller than a tint cell.
bool TrianglesTooSmall(const std::vector<Triangle<double>>& triangles, const MapFrame& map);

/// A square of the tint: its top left corner on the page and the mean height
/// of the triangles whose centroids fall in it.
struct TintCell {
    double left = 0;
    double top = 0;
    double height = 0;
};

/// The tint in squares of TintCellUnits, row by row.
std::vector<TintCell> TintCells(const std::vector<Triangle<double>>& triangles, const MapFrame& map);

/// The line on the page with vertices closer than VertexUnits to the last one
/// kept left out; the ends always stay.
std::vector<Corner<double>> SimplifiedLine(const std::vector<Corner<double>>& line, const MapFrame& map);

/// The points with at most one in each square of PointUnits, the first in it.
std::vector<Corner<double>> ThinnedPoints(const std::vector<Corner<double>>& points, const MapFrame& map);

}  // namespace scarpix::host::drawing
