// What a reader can see at the drawing's scale: a large TIN's tint drawn as
// an image of the map's size, contour vertices merged, points marked only
// where they are sparse enough to read one by one. Small jobs are drawn in
// full.
#pragma once

#include <cstddef>
#include <vector>

#include "core/triangle.h"
#include "host/drawing/layout.h"

namespace scarpix::host::drawing {

/// Shapes of one kind beyond which a layer is reduced to what can be seen.
inline constexpr std::size_t ManyShapes = 20000;
/// Contour vertices closer than this (drawing units) are merged.
inline constexpr double VertexUnits = 0.2;
/// The sheet's millimetres in a drawing unit (a CSS pixel, 1/96 inch).
inline constexpr double MillimetresPerUnit = 25.4 / 96;
/// The points are marked only while there is at most one in this many
/// square millimetres of the sheet where they lie (on the surface, else
/// the map): denser, their marks would merge into a carpet.
inline constexpr double SquareMillimetresPerPoint = 4;
/// The radius of a point's mark, in drawing units.
inline constexpr double PointRadius = 1.2;

/// Whether the tint is drawn as an image (TintImage) rather than a polygon
/// for each triangle: for more than ManyShapes triangles.
bool TintAsImage(const std::vector<Triangle<double>>& triangles);

/// The area on the sheet, in square millimetres, where the points lie: the
/// triangles' where there are any, else the map frame's.
double PointsArea(const Picture& picture, const MapFrame& map);

/// Whether the points are marked: at most one in SquareMillimetresPerPoint
/// of PointsArea.
bool PointsMarked(const Picture& picture, const MapFrame& map);

/// The line on the page with vertices closer than VertexUnits to the last one
/// kept left out; the ends always stay.
std::vector<Corner<double>> SimplifiedLine(const std::vector<Corner<double>>& line, const MapFrame& map);

}  // namespace scarpix::host::drawing
