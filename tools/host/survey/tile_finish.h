// What a tile of a survey can say about the whole survey's triangulation: a
// triangle of the tile's own triangulation whose circumcircle lies inside
// the region where the tile holds every point of the survey has no point of
// the survey inside that circle, so it is a Delaunay triangle of the whole.
#pragma once

#include <array>
#include <vector>

#include "host/survey/tin_mesh.h"
#include "host/survey/triangulate.h"

namespace scarpix::host::survey {

/// A closed box; its bounds may be infinite (a tile on the survey's edge).
struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

/// How far the place is from the segment from p to q.
double SegmentDistance(const Point& p, const Point& q, double x, double y);

/// The box grown by `by` on every side.
Box Grown(const Box& box, double by);

/// Whether the place lies within `distance` of the hull's outline (or
/// outside it): the survey's rim, which every tile that reaches it holds
/// whole, since the circles of the thin triangles along a survey's edge
/// reach far along it.
bool NearOutline(const std::vector<Point>& hull, const Point& p, double distance);

/// A hull's edges with their lengths worked out once, for NearOutline on
/// every point of a survey: the same answers as on the hull.
struct Outline {
    std::vector<Point> from;
    std::vector<double> dx, dy, length;
};
Outline OutlineOf(const std::vector<Point>& hull);
bool NearOutline(const Outline& outline, const Point& p, double distance);

/// The part of the convex polygon farther than `distance` inside the hull's outline.
std::vector<Point> Shrunk(std::vector<Point> polygon, const std::vector<Point>& hull, double distance);

/// The parts of the hulls (of the points of each bin a tile lacks some of)
/// outside `complete` (the region where the tile holds every point of the
/// survey): where the points it lacks can be.
struct Part {
    std::vector<Point> polygon;  // convex, counter-clockwise
    Box box;                     // around it
};
std::vector<Part> Lacking(const std::vector<std::vector<Point>>& hulls, const Box& complete);

/// Whether the circle through the corners reaches none of those parts, with
/// room to spare: a margin of a billionth of its radius and of its place,
/// more than the rounding of the circle and of the parts computed in double
/// precision could move them. False for corners on a line.
bool CircleClear(const Point& a, const Point& b, const Point& c, const std::vector<Part>& lacking);

/// Whether the triangle's box meets the box.
bool Meets(const Point& a, const Point& b, const Point& c, const Box& box);

/// The convex hull of the places, counter-clockwise, with no point on a
/// side between its corners; exact on the doubles.
std::vector<Point> ConvexHull(std::vector<Point> places);

/// The area the hull encloses.
double HullArea(const std::vector<Point>& hull);

/// Whether a corner of the hull lies strictly right of the line from a to b.
bool AnyRightOf(const std::vector<Point>& hull, const Point& a, const Point& b);

/// The triangles of a tile's triangulation whose circumcircle is clear of
/// the places it lacks (CircleClear), and whether
/// they cover `covered` wherever the survey's hull reaches: every triangle
/// meeting `covered` is kept, and every outline edge of the tile's
/// triangulation meeting it is one of the hull's own (no corner of `hull`
/// strictly beyond it).
struct Finished {
    std::vector<std::array<VertexIndex, 3>> kept;
    std::vector<std::size_t> which;  // each kept triangle's place in the mesh
    bool covers = false;
};

/// The finalization test over a tile's mesh (counter-clockwise triangles).
Finished FinishedTriangles(const TinMesh& mesh, const std::vector<Part>& lacking, const Box& covered,
                           const std::vector<Point>& hull);

}  // namespace scarpix::host::survey
