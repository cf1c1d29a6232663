// The survey triangulation: Delaunay (constrained where lines are), the
// triangle count of a triangulation, breaklines as edges, crossings,
// points and line vertices at one place, boundaries, the longest edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/survey/exact_volume.h"
#include "host/survey/local_origin.h"
#include "host/survey/triangulate.h"
#include "support/survey_generator.h"

namespace scarpix::host::survey {
namespace {

// GTEST_SKIP returns from the function it is expanded in, so this has to be a macro used in the
// test body itself. Inside a helper function it would leave only the helper, and the test would
// run on.
#define SKIP_WITHOUT_CGAL() \
    if (!HaveSurveyTriangulation()) GTEST_SKIP() << "built without CGAL"

struct Xy {
    double x, y;
};

// Twice the signed area of the triangle a, b, c: positive when the corners turn counter-clockwise,
// 0 when they lie on one line. For (0, 0), (1, 0), (0, 1) it is 1.
double Orient(Xy a, Xy b, Xy c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// True only where pq and ab cross at a point inside both. The strict signs leave out touching ends
// and segments on one line, so an edge that ends on a breakline or runs along it does not count as
// crossing it.
bool CrossProperly(Xy p, Xy q, Xy a, Xy b) {
    const double o1 = Orient(p, q, a), o2 = Orient(p, q, b), o3 = Orient(a, b, p), o4 = Orient(a, b, q);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// The vertices at local coordinates, where the checks below are exact for
// coordinates on a millimetre or a grid.
std::vector<Xy> Places(const SurveyTin& tin) {
    double minX = HUGE_VAL, minY = HUGE_VAL;
    for (const TinVertex& v : tin.vertices) minX = std::min(minX, v.at.x), minY = std::min(minY, v.at.y);
    // One origin serves the whole survey, and the places keep the order of tin.vertices, so the
    // indices of a triangle or a constrained edge work on both lists.
    const LocalOrigin origin = ChooseOrigin(minX, minY);
    std::vector<Xy> places;
    for (const TinVertex& v : tin.vertices)
        places.push_back({ToLocal(v.at.x, origin.x), ToLocal(v.at.y, origin.y)});
    return places;
}

// tin.vertices can hold slots that no triangle refers to, such as a later duplicate or an outlier
// cut off by the longest edge. Counting through the triangles leaves those out.
std::set<std::size_t> UsedVertices(const SurveyTin& tin) {
    std::set<std::size_t> used;
    for (const auto& t : tin.triangles) used.insert(t.begin(), t.end());
    return used;
}

// Points on the convex hull's boundary, those between its corners included.
std::size_t HullPoints(const std::vector<Xy>& all, const std::set<std::size_t>& used) {
    std::vector<Xy> p;
    for (const std::size_t i : used) p.push_back(all[i]);
    // The hull is built as a monotone chain, which needs the points ordered by x and, at equal x,
    // by y.
    std::sort(p.begin(), p.end(), [](Xy a, Xy b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Xy> hull;
    // The first pass builds the lower chain from left to right, the second the upper chain over
    // the reversed points. Popping at an orientation of 0 as well leaves just the true corners in
    // the hull.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass must not pop corners that the first one settled, so each pass pops only
        // above the size it started from.
        const std::size_t floor = hull.size();
        for (const Xy q : p) {
            while (hull.size() >= floor + 2 && Orient(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
            hull.push_back(q);
        }
        // The last point of a pass is the first of the next, and at the end the starting point
        // again, so it is dropped to appear once. This needs at least one point in p.
        hull.pop_back();
        std::reverse(p.begin(), p.end());
    }
    std::size_t on = 0;
    for (const Xy q : p) {
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const Xy a = hull[k], b = hull[(k + 1) % hull.size()];
            // A point is on the hull's side if it is in line with the two corners and within their
            // bounding box. The exact comparison with 0 relies on the local coordinates from
            // Places.
            if (Orient(a, b, q) == 0 && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) &&
                std::min(a.y, b.y) <= q.y && q.y <= std::max(a.y, b.y)) {
                ++on;
                // A corner lies on two sides of the hull; stopping at the first one counts it
                // once.
                break;
            }
        }
    }
    return on;
}

// Counter-clockwise triangles with no used vertex inside a circumcircle,
// except one that a constrained edge hides from the triangle.
void ExpectConstrainedDelaunay(const SurveyTin& tin, const std::string& what) {
    const std::vector<Xy> at = Places(tin);
    const std::set<std::size_t> used = UsedVertices(tin);
    std::size_t violations = 0;
    for (const auto& t : tin.triangles) {
        const Xy a = at[t[0]], b = at[t[1]], c = at[t[2]];
        // The sign of the circumcircle determinant below has this meaning only for
        // counter-clockwise corners, so the check ends here for a triangle turned the other way.
        ASSERT_GT(Orient(a, b, c), 0) << what;
        // The centroid is strictly inside the triangle and stands for it when asking whether a
        // constrained edge blocks the view from p.
        const Xy centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        for (const std::size_t i : used) {
            if (i == t[0] || i == t[1] || i == t[2]) continue;
            const Xy p = at[i];
            // The corners relative to p. The determinant of these differences is positive when p
            // is inside the circumcircle and 0 when p is on it. For (0, 0), (1, 0), (0, 1) and p
            // at (1, 1) the three terms are -2, 1 and 1, which sum to 0.
            const double bx = b.x - p.x, by = b.y - p.y, cx = c.x - p.x, cy = c.y - p.y, ax = a.x - p.x,
                         ay = a.y - p.y;
            const double terms[3] = {(ax * ax + ay * ay) * (bx * cy - cx * by),
                                     (bx * bx + by * by) * (cx * ay - ax * cy),
                                     (cx * cx + cy * cy) * (ax * by - bx * ay)};
            const double det = terms[0] + terms[1] + terms[2];
            // The tolerance grows with the size of the terms, as their rounding does. Without it
            // the square grid, where four corners share a circle, could fail on a determinant that
            // is only rounding noise.
            const double tolerance = 1e-12 * (std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]));
            if (det <= tolerance) continue;
            // Constrained Delaunay allows a vertex inside the circle if a constrained edge
            // separates it from the triangle. With no constrained edges this is false, and the
            // check becomes the plain Delaunay one.
            const bool hidden =
                std::any_of(tin.constrainedEdges.begin(), tin.constrainedEdges.end(),
                            [&](const auto& e) { return CrossProperly(p, centre, at[e[0]], at[e[1]]); });
            if (!hidden) ++violations;
        }
    }
    EXPECT_EQ(violations, 0u) << what;
}

// A triangulation that fills the convex hull of n points, h of them on its boundary, has 2n - 2 -
// h triangles. The 15 x 15 grid has n = 225 and h = 56, which gives 392, two for each of its 14 x
// 14 cells. The formula does not hold once a hole is cut out, so the boundary test does not call
// this.
void ExpectTriangulationCount(const SurveyTin& tin, const std::string& what) {
    const std::set<std::size_t> used = UsedVertices(tin);
    const std::size_t n = used.size();
    EXPECT_EQ(n, tin.counts.pointsUsed + tin.counts.lineVertices + tin.counts.crossings) << what;
    EXPECT_EQ(tin.triangles.size(), 2 * n - 2 - HullPoints(Places(tin), used)) << what;
}

// Points come column by column, so point (i, j) has index i * n + j. The heights lie on one plane;
// from (0, 0) with step 1 it is z = 0.25 x + 0.5 y, which the boundary test relies on.
std::vector<Point> Grid(double x0, double y0, int n, double step) {
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) points.push_back({x0 + i * step, y0 + j * step, 0.25 * i + 0.5 * j});
    }
    return points;
}

TEST(SurveyTin, IsDelaunayWithTwoNMinusTwoMinusHTriangles) {
    SKIP_WITHOUT_CGAL();
    const struct {
        const char* name;
        std::vector<Point> points;
    } cases[] = {
        {"a hill of 300 points", testing::HillSurvey(300, 0, 0, 100, 7)},
        {"a hill of 955 points at projected coordinates", testing::HillSurvey(955, 512000, 5712000, 300, 8)},
        {"a square grid (every cell's corners on one circle)", Grid(512000.5, 5712000.25, 15, 2.5)},
    };
    for (const auto& c : cases) {
        SurveyInput input;
        input.points = c.points;
        const SurveyTin tin = TriangulateSurvey(input);
        ASSERT_TRUE(tin.ok) << c.name << ": " << tin.error;
        EXPECT_EQ(tin.counts.pointsUsed, c.points.size()) << c.name;
        EXPECT_EQ(UsedVertices(tin).size(), c.points.size()) << c.name;
        // Survey points keep their index in tin.vertices, and their coordinates come back bit for
        // bit, without a trace of a shift to local coordinates.
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(tin.vertices[i].at.x, c.points[i].x) << c.name;
            EXPECT_EQ(tin.vertices[i].at.y, c.points[i].y) << c.name;
            EXPECT_EQ(tin.vertices[i].at.z, c.points[i].z) << c.name;
        }
        ExpectTriangulationCount(tin, c.name);
        ExpectConstrainedDelaunay(tin, c.name);
    }
}

// Two rows of points either side of a ridge along x = 0, staggered so that
// every Delaunay edge between them crosses it; the ridge is the line from
// (0, 0) to (0, 100) at height 10.
SurveyInput RidgeSurvey(double x0, double y0, bool withBreakline) {
    SurveyInput input;
    for (int k = 0; k <= 10; ++k) {
        input.points.push_back({x0 - 4, y0 + 10.0 * k, 8});
        if (k < 10) input.points.push_back({x0 + 4, y0 + 10.0 * k + 5, 8});
    }
    const Polyline ridge{{x0, y0, 10}, {x0, y0 + 100, 10}};
    if (withBreakline) {
        input.breaklines.push_back(ridge);
    } else {
        // The same two ridge ends go in as plain points, so the two surveys differ only in the
        // constraint between them.
        input.points.insert(input.points.end(), ridge.begin(), ridge.end());
    }
    return input;
}

TEST(SurveyTin, BreaklineKeepsEveryTriangleOffTheRidge) {
    SKIP_WITHOUT_CGAL();
    for (const Xy origin : {Xy{0, 0}, Xy{512000, 5712000}}) {
        const std::string what = "at " + std::to_string(origin.x);
        const auto crossings = [&](const SurveyTin& tin) {
            std::size_t count = 0;
            // The ridge's x in the frame that Places uses. The least x of the survey is the row at
            // origin.x - 4, so the origin must be chosen from that: for 512000 it is 511000, and
            // the ridge lies at local x = 1000.
            const Xy a{ToLocal(origin.x, ChooseOrigin(origin.x - 4, origin.y).x), 0};
            const std::vector<Xy> at = Places(tin);
            for (const auto& t : tin.triangles) {
                for (std::size_t k = 0; k < 3; ++k) {
                    // The probe runs along the ridge's line and 1000 beyond the first point both
                    // ways, well past the ridge's length of 100. An inner edge is counted once for
                    // each of its two triangles, which does no harm as the count is only compared
                    // with 0.
                    count +=
                        CrossProperly(at[t[k]], at[t[(k + 1) % 3]], {a.x, at[0].y - 1e3}, {a.x, at[0].y + 1e3});
                }
            }
            return count;
        };
        const SurveyTin plain = TriangulateSurvey(RidgeSurvey(origin.x, origin.y, false));
        ASSERT_TRUE(plain.ok) << plain.error;
        // Shows that the points alone do lead to edges across the ridge, so the 0 expected with
        // the breakline is the constraint's doing.
        EXPECT_GT(crossings(plain), 0u) << what;
        const SurveyTin tin = TriangulateSurvey(RidgeSurvey(origin.x, origin.y, true));
        ASSERT_TRUE(tin.ok) << tin.error;
        EXPECT_EQ(crossings(tin), 0u) << what;
        EXPECT_EQ(tin.counts.lineVertices, 2u) << what;
        // The constrained edges may cut the ridge into pieces of their own choosing; their lengths
        // must still add up to the 100 from end to end, with no gap and no stretch counted twice.
        double along = 0;
        for (const auto& e : tin.constrainedEdges) {
            EXPECT_EQ(tin.vertices[e[0]].at.x, origin.x) << what;
            EXPECT_EQ(tin.vertices[e[1]].at.x, origin.x) << what;
            along += std::fabs(tin.vertices[e[1]].at.y - tin.vertices[e[0]].at.y);
        }
        EXPECT_EQ(along, 100) << what;
        ExpectTriangulationCount(tin, what);
        ExpectConstrainedDelaunay(tin, what);
    }
}

std::size_t WarningsOf(const SurveyTin& tin, WarningKind kind) {
    return static_cast<std::size_t>(std::count_if(tin.warnings.begin(), tin.warnings.end(),
                                                  [kind](const SurveyWarning& w) { return w.kind == kind; }));
}

// The first line climbs from 1 to 3 and is at 2 halfway, where the level second line meets it. The
// crossing keeps that 2 whatever the second height is. A difference of 0.0009 passes silently and
// one of 0.0011 gives a warning, so the limit lies between them.
TEST(SurveyTin, CrossingBreaklinesMeetAtAVertexOfTheFirstLinesHeight) {
    SKIP_WITHOUT_CGAL();
    const struct {
        double secondHeight;
        std::size_t warnings;
    } cases[] = {{2, 0}, {2.0009, 0}, {1.9989, 1}, {2.5, 1}};
    for (const double offset : {0.0, 1e5, 1e6}) {
        for (const auto& c : cases) {
            const std::string what = std::to_string(c.secondHeight) + " at offset " + std::to_string(offset);
            SurveyInput input;
            for (const Xy p : {Xy{-5, -5}, Xy{15, -5}, Xy{15, 15}, Xy{-5, 15}}) {
                input.points.push_back({p.x + offset, p.y + offset, 0});
            }
            input.breaklines = {{{offset, offset, 1}, {offset + 10, offset + 10, 3}},
                                {{offset, offset + 10, c.secondHeight}, {offset + 10, offset, c.secondHeight}}};
            const SurveyTin tin = TriangulateSurvey(input);
            ASSERT_TRUE(tin.ok) << what << ": " << tin.error;
            ASSERT_EQ(tin.counts.crossings, 1u) << what;
            // The checks rely on the crossing being appended behind the survey points and the line
            // vertices.
            const TinVertex& crossing = tin.vertices.back();
            EXPECT_EQ(crossing.kind, VertexKind::Crossing) << what;
            EXPECT_EQ(crossing.line, 0u) << what;
            EXPECT_NEAR(crossing.at.x, offset + 5, 1e-9) << what;
            EXPECT_NEAR(crossing.at.y, offset + 5, 1e-9) << what;
            EXPECT_NEAR(crossing.at.z, 2, 1e-12) << what;
            EXPECT_EQ(WarningsOf(tin, WarningKind::CrossingHeights), c.warnings) << what;
            // The crossing splits both lines in two, and all four halves must end at it.
            EXPECT_EQ(tin.constrainedEdges.size(), 4u) << what;
            const std::size_t last = tin.vertices.size() - 1;
            EXPECT_EQ(std::count_if(tin.constrainedEdges.begin(), tin.constrainedEdges.end(),
                                    [last](const auto& e) { return e[0] == last || e[1] == last; }),
                      4)
                << what;
            ExpectTriangulationCount(tin, what);
            ExpectConstrainedDelaunay(tin, what);
        }
    }
}

TEST(SurveyTin, PointsAndLineVerticesAtOnePlace) {
    SKIP_WITHOUT_CGAL();
    // Slots 1 and 3 share the place (10, 0) at heights 1 and 1.5, so each case below has one
    // duplicate, even without a line.
    const std::vector<Point> square{{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {10, 0, 1.5}, {10, 10, 1}};
    const struct {
        const char* name;
        std::vector<Polyline> lines;
        // A point under a line vertex is reported only if the heights differ: a line at height 5
        // over points at 1 gives two warnings, raises both points to 5 and marks them
        // SurveyOnLine. Where the heights agree the points stay as they were, and only the middle
        // vertex at (5, 5) is new.
        std::size_t duplicates, underLine, lineVertices;
        double cornerHeight;  // of the points at (0, 0) and (10, 10)
        VertexKind cornerKind;
    } cases[] = {
        {"a duplicate point", {}, 1, 0, 0, 1, VertexKind::Survey},
        {"a line on two points of another height",
         {{{0, 0, 5}, {10, 10, 5}}},
         1,
         2,
         0,
         5,
         VertexKind::SurveyOnLine},
        {"a line on two points of their height",
         {{{0, 0, 1}, {5, 5, 9}, {10, 10, 1}}},
         1,
         0,
         1,
         1,
         VertexKind::Survey},
    };
    for (const auto& c : cases) {
        SurveyInput input;
        input.points = square;
        input.breaklines = c.lines;
        const SurveyTin tin = TriangulateSurvey(input);
        ASSERT_TRUE(tin.ok) << c.name << ": " << tin.error;
        EXPECT_EQ(tin.counts.duplicates, c.duplicates) << c.name;
        EXPECT_EQ(WarningsOf(tin, WarningKind::DuplicatePoint), c.duplicates) << c.name;
        EXPECT_EQ(WarningsOf(tin, WarningKind::PointUnderLine), c.underLine) << c.name;
        EXPECT_EQ(tin.counts.lineVertices, c.lineVertices) << c.name;
        // The first of the two points at (10, 0) is kept; the later one's slot stays unused.
        EXPECT_EQ(UsedVertices(tin).count(3), 0u) << c.name;
        EXPECT_EQ(UsedVertices(tin).count(1), 1u) << c.name;
        // Messages count points from one, so slot 3 is point 4. The duplicate must come first
        // among the warnings, ahead of those about points under a line.
        EXPECT_NE(tin.warnings.front().text.find("point 4"), std::string::npos) << tin.warnings.front().text;
        for (const std::size_t corner : {0u, 4u}) {
            EXPECT_EQ(tin.vertices[corner].at.z, c.cornerHeight) << c.name;
            EXPECT_EQ(tin.vertices[corner].kind, c.cornerKind) << c.name;
        }
    }
}

// The areas are signed, so a clockwise triangle would be subtracted and show up as a wrong sum. No
// triangles give 0.
double PlanArea(const SurveyTin& tin) {
    double area = 0;
    for (const auto& t : tin.triangles) {
        const Point& a = tin.vertices[t[0]].at;
        const Point& b = tin.vertices[t[1]].at;
        const Point& c = tin.vertices[t[2]].at;
        area += Orient({a.x, a.y}, {b.x, b.y}, {c.x, c.y}) / 2;
    }
    return area;
}

TEST(SurveyTin, BoundaryAndLongestEdgeRemoveTrianglesOutside) {
    SKIP_WITHOUT_CGAL();
    const auto plane = [](double x, double y) { return 0.25 * x + 0.5 * y; };
    const auto ring = [&](double a, double b) {
        return Polyline{{a, a, plane(a, a)}, {b, a, plane(b, a)}, {b, b, plane(b, b)}, {a, b, plane(a, b)}};
    };
    SurveyInput bounded;
    bounded.points = Grid(0, 0, 11, 1);
    // The outer ring encloses 9 x 9 = 81 and the ring inside it cuts a hole of 2 x 2 = 4, which
    // leaves 77.
    bounded.boundaries = {ring(0.5, 9.5), ring(4.5, 6.5)};
    SurveyInput peeled;
    peeled.points = Grid(0, 0, 11, 1);
    // The outlier sees the grid's side at x = 10, whose 11 points make 10 edges and so 10
    // triangles with it. Their edges to the outlier are at least 20 long and exceed maxEdge, so
    // peeling removes those 10 and leaves the grid's area of 100.
    peeled.points.push_back({30, 5, 0});
    peeled.maxEdge = 5;
    const struct {
        const char* name;
        // A reference to bounded or peeled above, so both must outlive the table.
        const SurveyInput& input;
        double area;
        std::size_t outside, long_;
    } cases[] = {{"an outline with a hole", bounded, 81 - 4, 0, 0}, {"an outlier", peeled, 100, 0, 10}};
    for (const auto& c : cases) {
        const SurveyTin tin = TriangulateSurvey(c.input);
        ASSERT_TRUE(tin.ok) << c.name << ": " << tin.error;
        EXPECT_NEAR(PlanArea(tin), c.area, 1e-9) << c.name;
        EXPECT_EQ(tin.counts.removedLongEdges, c.long_) << c.name;
        if (c.input.boundaries.empty()) {
            EXPECT_EQ(tin.counts.removedOutside, 0u) << c.name;
            // The outlier was added last. It keeps its slot in tin.vertices, but no triangle may
            // refer to it after peeling.
            EXPECT_EQ(UsedVertices(tin).count(c.input.points.size() - 1), 0u) << c.name;
        } else {
            EXPECT_GT(tin.counts.removedOutside, 0u) << c.name;
            // Every vertex on the ring lies on the plane the points do.
            for (const TinVertex& v : tin.vertices) EXPECT_DOUBLE_EQ(v.at.z, plane(v.at.x, v.at.y)) << c.name;
        }
        ExpectConstrainedDelaunay(tin, c.name);
    }
}

TEST(SurveyTin, SurveyedPadWithItsBreaklinesIsThePad) {
    SKIP_WITHOUT_CGAL();
    // Ten high at a batter of 1.5, the sides reach out 15 each way, so the 60 x 40 top stands on a
    // footprint of 90 x 70. The overlap of 6300 below is that footprint.
    const testing::Pad pad{512137.25, 5712281.5, 60, 40, 10, 0, 1.5};
    SurveyInput input;
    input.points = testing::PadPoints(pad, 5);
    input.breaklines = testing::PadBreaklines(pad);
    ASSERT_EQ(input.points.size(), 40u);
    const SurveyTin tin = TriangulateSurvey(input);
    ASSERT_TRUE(tin.ok) << tin.error;
    // The streamed message is evaluated only when the check fails, and then there is a warning for
    // front() to return.
    EXPECT_TRUE(tin.warnings.empty()) << tin.warnings.front().text;
    std::vector<SurfaceTriangle> surface;
    for (const auto& t : tin.triangles) {
        surface.push_back({tin.vertices[t[0]].at, tin.vertices[t[1]].at, tin.vertices[t[2]].at});
    }
    // Two triangles at height 0 form a 120 x 100 rectangle that reaches beyond the footprint, so
    // the overlap is limited by the pad alone.
    const std::vector<SurfaceTriangle> level{
        {{pad.x - 30, pad.y - 30, 0}, {pad.x + 90, pad.y - 30, 0}, {pad.x + 90, pad.y + 70, 0}},
        {{pad.x - 30, pad.y - 30, 0}, {pad.x + 90, pad.y + 70, 0}, {pad.x - 30, pad.y + 70, 0}}};
    const ExactVolumes v = ExactVolume(surface, level);
    EXPECT_NEAR(v.cut, testing::PadVolumeAbove(pad, 0), 1e-9 * v.cut);
    EXPECT_NEAR(v.overlapArea, 90 * 70, 1e-9 * 6300);
    ExpectConstrainedDelaunay(tin, "the pad");
}

// This test does not skip without CGAL: the first four refusals concern the input and are expected
// in either build, ahead of the answer that there is no triangulation. Places in the messages
// count from one, so the NaN at index 1 is point 2.
TEST(SurveyTin, RefusesWhatItCannotTriangulate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Point> three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const struct {
        const char* name;
        // The inputs are filled by position, so these rows depend on the order of SurveyInput's
        // members.
        SurveyInput input;
        const char* says;
    } cases[] = {
        {"no number", {{{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {}, {}, {}, 0, {}, false}, "point 2"},
        {"a line of one place", {three, {}, {{{0.5, 0.5, 0}, {0.5, 0.5, 1}}}, {}, 0, {}, false}, "breakline 1"},
        {"a ring of two places",
         {three, {}, {}, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}}, 0, {}, false},
         "boundary ring 1"},
        {"a negative longest edge", {three, {}, {}, {}, -1, {}, false}, "longest edge"},
        {"points on one line",
         {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {}, {}, {}, 0, {}, false},
         HaveSurveyTriangulation() ? "one line" : "CGAL"},
    };
    for (const auto& c : cases) {
        const SurveyTin tin = TriangulateSurvey(c.input);
        EXPECT_FALSE(tin.ok) << c.name;
        EXPECT_NE(tin.error.find(c.says), std::string::npos) << c.name << ": " << tin.error;
    }
    // Without CGAL even three good points are refused, and the message has to name the package to
    // install.
    if (!HaveSurveyTriangulation()) {
        const SurveyTin tin = TriangulateSurvey(SurveyInput{three, {}, {}, {}, 0, {}, false});
        EXPECT_FALSE(tin.ok);
        EXPECT_NE(tin.error.find("libcgal-dev"), std::string::npos) << tin.error;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
