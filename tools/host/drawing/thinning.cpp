/*
 * Weighs what a drawing holds against the room it has on the sheet. The tint becomes an image by
 * triangle count alone, point marks depend on the area PointsArea finds, and contour lines lose
 * vertices too close to tell apart.
 */
#include "host/drawing/thinning.h"

#include <cmath>

namespace scarpix::host::drawing {

bool TintAsImage(const std::vector<Triangle<double>>& triangles) { return triangles.size() > ManyShapes; }

double PointsArea(const Picture& picture, const MapFrame& map) {
    const double unitArea = map.scale * MillimetresPerUnit * map.scale * MillimetresPerUnit;
    if (picture.triangles.empty()) return map.width * map.height * MillimetresPerUnit * MillimetresPerUnit;
    double area = 0;
    for (const Triangle<double>& t : picture.triangles) {
        const double a = (t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y);
        // A triangle with a non-finite corner is left out, as one NaN would spoil the whole sum;
        // fabs makes the winding irrelevant.
        if (std::isfinite(a)) area += std::fabs(a) / 2;
    }
    return area * unitArea;
}

bool PointsMarked(const Picture& picture, const MapFrame& map) {
    return double(picture.points.size()) * SquareMillimetresPerPoint <= PointsArea(picture, map);
}

std::vector<Corner<double>> SimplifiedLine(const std::vector<Corner<double>>& line, const MapFrame& map) {
    if (line.size() <= 2) return line;
    std::vector<Corner<double>> kept{line.front()};
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const Corner<double>& last = kept.back();
        const double dx = (line[i].x - last.x) * map.scale, dy = (line[i].y - last.y) * map.scale;
        // Measured from the last vertex kept, so short steps add up: of steps of 0.15 units the
        // first is dropped, the second, at 0.30, stays.
        if (dx * dx + dy * dy >= VertexUnits * VertexUnits) kept.push_back(line[i]);
    }
    kept.push_back(line.back());
    return kept;
}

}  // namespace scarpix::host::drawing
