// Sections of a TIN along a segment and a polyline: a point at every edge
// crossed and every vertex passed, counted independently with the exact
// predicate; heights against the plane the TIN is cut from; lines through
// vertices and along edges; gaps at holes and the outline; all at local and
// at projected coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "earthworks_meshes.h"
#include "host/survey/exact_orient.h"
#include "host/survey/section.h"

namespace scarpix::host::survey {
namespace {

using earthworks_test::GridMesh;

// Each test builds a TIN from a known plane at both offsets, runs a table of lines through
// SectionAlong or ProfileAlong, and compares the returned pieces with chainages worked out by hand
// or by a second method. The tables are in local coordinates and the offset is added just before
// the call, so one expected value serves both places. Where heights are checked, a point's
// chainage is turned back into a position on the line and the plane is evaluated there, which ties
// z to chainage. The random-looking lines are checked by counting, the regular grids by listing
// chainages, and the holed grid by the spans of its pieces.
struct Offset {
    double x, y;
};
// Neighbouring doubles near 5712000 lie about 9e-10 apart, so at the second offset the tolerance
// of 1e-9 used below is about one step of a coordinate.
constexpr Offset Offsets[] = {{0, 0}, {512000, 5712000}};

std::string At(const Offset& o) { return " at " + std::to_string(o.x) + ", " + std::to_string(o.y); }

// A plane in coordinates relative to the offset.
struct PlaneAt {
    Offset o;
    // Taking the offset off first gives the same heights at both places: local (10, 20) gives 50 +
    // 0.3 - 0.4 = 49.9. As the function is linear, interpolation along an edge or in a triangle
    // meets it again, however the TIN is triangulated.
    double operator()(double x, double y) const { return 50 + 0.03 * (x - o.x) - 0.02 * (y - o.y); }
};

// The segment's entry to and exit from the square [x0, x1]^2 as chainages (Liang-Barsky).
std::pair<double, double> ClipToSquare(Corner<double> a, Corner<double> b, double x0, double x1) {
    // The parameters t run from 0 to 1 over the segment, and the length turns them into chainages
    // at the end. From (-20, 30) to (120, 60) in [0, 100]^2, x gives 20/140 to 120/140 and y gives
    // -1 to 2.33, so the result is 1/7 and 6/7 of 143.18, about 20.45 and 122.72.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double p[2] = {a.x, a.y};
    for (int k = 0; k < 2; ++k) {
        // A segment parallel to an axis has no crossing in that direction and would divide by
        // zero. Skipping it is right only if the fixed coordinate lies in the square, as x = 30
        // does in the vertical case. Nothing reports a miss either: the caller's segments must
        // meet the square.
        if (d[k] == 0) continue;
        double u = (x0 - p[k]) / d[k], v = (x1 - p[k]) / d[k];
        // A segment running towards smaller coordinates meets x1 before x0, so the two are put in
        // order of travel.
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    return {t0 * length, t1 * length};
}

// The expected number of points comes from the mesh itself in three disjoint counts: edges
// crossed, vertices passed and segment ends inside. A point that falls into two kinds, such as an
// end lying on an edge, must count once.
TEST(SectionAlong, CrossesEveryEdgeOnceAtThePlanesHeight) {
    const struct {
        std::string name;
        Corner<double> from, to;
    } cases[] = {
        {"inside", {5, 5, 0}, {95, 80, 0}},           {"across", {-20, 30, 0}, {120, 60, 0}},
        {"from outside", {-10, -10, 0}, {50, 50, 0}}, {"through two outline vertices", {30, -5, 0}, {30, 110, 0}},
        {"backwards", {95, 80, 0}, {5, 5, 0}},        {"within one triangle", {50.1, 50.1, 0}, {50.3, 50.15, 0}},
    };
    for (const Offset& o : Offsets) {
        const TinMesh mesh = GridMesh(o.x, o.y, 10, 10, 10, PlaneAt{o}, nullptr, 0.2, 5);
        for (const auto& c : cases) {
            const std::string what = c.name + At(o);
            const Corner<double> from{c.from.x + o.x, c.from.y + o.y, 0};
            const Corner<double> to{c.to.x + o.x, c.to.y + o.y, 0};
            const std::vector<SectionPiece> pieces = SectionAlong(mesh, from, to);
            // The square has no holes, so the section is one unbroken piece; the assertion also
            // guards the access to pieces[0] below.
            ASSERT_EQ(pieces.size(), 1u) << what;
            const std::vector<SectionPoint>& points = pieces[0].points;
            // The clip is done in local coordinates, which keeps the rounding of the large offset
            // out of the expected chainages.
            const auto [in, out] = ClipToSquare(c.from, c.to, 0, 100);
            EXPECT_NEAR(points.front().chainage, in, 1e-9) << what;
            EXPECT_NEAR(points.back().chainage, out, 1e-9) << what;
            const double length = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y);
            for (std::size_t k = 0; k < points.size(); ++k) {
                if (k > 0) {
                    // Strict order also rules out duplicates: several edges meeting at a vertex
                    // must yield one point, not one for each edge.
                    EXPECT_LT(points[k - 1].chainage, points[k].chainage) << what;
                }
                const double t = points[k].chainage / length;
                const double x = from.x + t * (to.x - from.x), y = from.y + t * (to.y - from.y);
                EXPECT_NEAR(points[k].z, PlaneAt{o}(x, y), 1e-9) << what << " point " << k;
            }
            // Independently: edges crossed properly, vertices on the open
            // segment, and the segment's ends strictly inside the square.
            std::set<std::pair<VertexIndex, VertexIndex>> edges;
            for (const auto& t : mesh.triangles) {
                // Two triangles share an inner edge and walk it in opposite directions; with the
                // smaller index first the set holds it once.
                for (std::size_t i = 0; i < 3; ++i) edges.insert(std::minmax(t[i], t[(i + 1) % 3]));
            }
            std::size_t expected = 0;
            for (const auto& [p, q] : edges) {
                const int sp = Orient2d(from.x, from.y, to.x, to.y, mesh.x[p], mesh.y[p]);
                const int sq = Orient2d(from.x, from.y, to.x, to.y, mesh.x[q], mesh.y[q]);
                const int sa = Orient2d(mesh.x[p], mesh.y[p], mesh.x[q], mesh.y[q], from.x, from.y);
                const int sb = Orient2d(mesh.x[p], mesh.y[p], mesh.x[q], mesh.y[q], to.x, to.y);
                // Both products must be negative: the edge's ends lie strictly on either side of
                // the line, and the segment's ends strictly on either side of the edge. A zero
                // means a vertex on the line or an end on the edge, which the next two loops count
                // instead.
                if (sp * sq < 0 && sa * sb < 0) ++expected;
            }
            for (VertexIndex v = 0; v < mesh.Vertices(); ++v) {
                if (Orient2d(from.x, from.y, to.x, to.y, mesh.x[v], mesh.y[v]) != 0) continue;
                // This dot product is the vertex's position along the segment times the length
                // squared. For (30, -5) to (30, 110), of length 115, the vertex (30, 0) gives 5 *
                // 115 = 575, between 0 and 13225. The strict bounds leave a vertex at an end to
                // the next loop.
                const double s = (mesh.x[v] - from.x) * (to.x - from.x) + (mesh.y[v] - from.y) * (to.y - from.y);
                if (s > 0 && s < length * length) ++expected;
            }
            for (const Corner<double>& end : {c.from, c.to}) {
                // An end outside the square adds no point of its own; the entry or exit there is
                // already counted as an edge crossed or a vertex passed.
                if (end.x > 0 && end.x < 100 && end.y > 0 && end.y < 100) ++expected;
            }
            EXPECT_EQ(points.size(), expected) << what;
        }
    }
}

// A grid of 4 x 4 cells of 2.5 m, each cut by its diagonal from the lower left.
TEST(SectionAlong, ThroughVerticesAndAlongEdgesGivesTheGridsPoints) {
    // 2.5 and the multiples used here are exact in binary, also after the offset is added, so the
    // ends of the lines carry no rounding that would push them off the vertices and edges they are
    // meant to hit.
    constexpr double H = 2.5;
    const double diagonal = H * std::sqrt(2.0);
    // Evenly spaced chainages: run(2.5, 2.5, 5) gives 2.5, 5, 7.5, 10 and 12.5, the five vertices
    // of a grid line entered one cell before the outline.
    const auto run = [](double first, double step, int count) {
        std::vector<double> s;
        for (int k = 0; k < count; ++k) s.push_back(first + step * k);
        return s;
    };
    const struct {
        std::string name;
        Corner<double> from, to;  // in cells
        // An empty list means no piece at all. A line that touches one corner has a single point
        // in common with the surface, and that makes no section.
        std::vector<double> chainages;
    } cases[] = {
        {"along the diagonals", {0, 0, 0}, {4, 4, 0}, run(0, diagonal, 5)},
        {"along the diagonals backwards", {4, 4, 0}, {0, 0, 0}, run(0, diagonal, 5)},
        {"along a grid line from outside", {-1, 2, 0}, {5, 2, 0}, run(H, H, 5)},
        {"along the outline", {-1, 0, 0}, {5, 0, 0}, run(H, H, 5)},
        {"across the diagonals' middles", {0, 2.5, 0}, {4, 2.5, 0}, run(0, H / 2, 9)},
        {"the other diagonal through vertices and middles", {0, 4, 0}, {4, 0, 0}, run(0, diagonal / 2, 9)},
        {"from a vertex into a cell", {2, 2, 0}, {2.5, 2.5, 0}, run(0, diagonal / 2, 2)},
        {"from a cell to a vertex", {1.5, 1.5, 0}, {2, 2, 0}, run(0, diagonal / 2, 2)},
        {"touching the outline at a corner", {-1, 1, 0}, {1, -1, 0}, {}},
        {"beside the outline", {-1, -0.5, 0}, {5, -0.5, 0}, {}},
        {"no length", {1, 1, 0}, {1, 1, 0}, {}},
    };
    for (const Offset& o : Offsets) {
        const TinMesh mesh = GridMesh(o.x, o.y, H, 4, 4, PlaneAt{o});
        for (const auto& c : cases) {
            const std::string what = c.name + At(o);
            const Corner<double> from{o.x + H * c.from.x, o.y + H * c.from.y, 0};
            const Corner<double> to{o.x + H * c.to.x, o.y + H * c.to.y, 0};
            const std::vector<SectionPiece> pieces = SectionAlong(mesh, from, to);
            if (c.chainages.empty()) {
                EXPECT_TRUE(pieces.empty()) << what;
                continue;
            }
            ASSERT_EQ(pieces.size(), 1u) << what;
            const std::vector<SectionPoint>& points = pieces[0].points;
            // Equal counts are needed before the loop below indexes both lists with the same k.
            ASSERT_EQ(points.size(), c.chainages.size()) << what;
            const double length = std::hypot(to.x - from.x, to.y - from.y);
            for (std::size_t k = 0; k < points.size(); ++k) {
                EXPECT_NEAR(points[k].chainage, c.chainages[k], 1e-9) << what << " point " << k;
                const double t = points[k].chainage / length;
                EXPECT_NEAR(points[k].z, PlaneAt{o}(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)),
                            1e-9)
                    << what << " point " << k;
            }
        }
    }
}

using Spans = std::vector<std::pair<double, double>>;

// Compares the first and last chainage of each piece, in order, with the expected spans. A failed
// assertion leaves this function but not the test, so the caller goes on with its next step.
void ExpectSpans(const std::vector<SectionPiece>& pieces, const Spans& spans, const std::string& what) {
    ASSERT_EQ(pieces.size(), spans.size()) << what;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        // A piece needs a start and an end; this also keeps front() and back() off an empty
        // vector.
        ASSERT_GE(pieces[k].points.size(), 2u) << what;
        EXPECT_NEAR(pieces[k].points.front().chainage, spans[k].first, 1e-9) << what << " piece " << k;
        EXPECT_NEAR(pieces[k].points.back().chainage, spans[k].second, 1e-9) << what << " piece " << k;
    }
}

// Six by six cells of 1 m less the four of [2, 4]^2: a square hole.
TinMesh Holed(const Offset& o) {
    // The function returns true for the cells to keep, which leaves 32 of the 36.
    return GridMesh(o.x, o.y, 1, 6, 6, PlaneAt{o},
                    [](int i, int j) { return !(i >= 2 && i < 4 && j >= 2 && j < 4); });
}

// Chainage counts from the line's start, not from the surface: from x = -1 the outline is reached
// at 1, the hole spans 3 to 5 and the far side is at 7. A line along the hole's side follows edges
// of triangles that exist, so it has no gap.
TEST(SectionAlong, LeavesAGapWhereTheSurfaceIsAbsent) {
    const double r2 = std::sqrt(2.0);
    const struct {
        std::string name;
        Corner<double> from, to;
        Spans spans;
    } cases[] = {
        {"across the hole", {-1, 3, 0}, {7, 3, 0}, {{1, 3}, {5, 7}}},
        {"up through the hole", {3, -1, 0}, {3, 7, 0}, {{1, 3}, {5, 7}}},
        {"along the hole's lower side", {-1, 2, 0}, {7, 2, 0}, {{1, 7}}},
        {"along the hole's left side", {2, -1, 0}, {2, 7, 0}, {{1, 7}}},
        {"through the hole's corners", {0, 0, 0}, {6, 6, 0}, {{0, 2 * r2}, {4 * r2, 6 * r2}}},
        {"inside the hole", {2.5, 2.5, 0}, {3.5, 3.5, 0}, {}},
        {"from inside the hole out", {3, 3, 0}, {3, 7, 0}, {{1, 3}}},
        {"wholly outside", {-3, -1, 0}, {-1, 8, 0}, {}},
    };
    for (const Offset& o : Offsets) {
        const TinMesh mesh = Holed(o);
        for (const auto& c : cases) {
            const std::vector<SectionPiece> pieces =
                SectionAlong(mesh, {c.from.x + o.x, c.from.y + o.y, 0}, {c.to.x + o.x, c.to.y + o.y, 0});
            ExpectSpans(pieces, c.spans, c.name + At(o));
        }
    }
}

// The first line has three legs of 4. It enters at 1, turns at 4, meets the hole at 5, leaves it
// at 7, turns again at 8 and ends at the outline at 11. Pieces run on through a turn on the
// surface, a repeated vertex adds no length, and a leg outside still adds its own.
TEST(SectionProfile, ChainageRunsOnOverTheLinesVertices) {
    const struct {
        std::string name;
        std::vector<Corner<double>> line;
        Spans spans;
    } cases[] = {
        {"round the hole's corner and through it",
         {{-1, 1, 0}, {3, 1, 0}, {3, 5, 0}, {7, 5, 0}},
         {{1, 5}, {7, 11}}},
        {"a vertex repeated", {{-1, 1, 0}, {3, 1, 0}, {3, 1, 0}, {3, 5, 0}}, {{1, 5}, {7, 8}}},
        {"out and back in", {{1, 1, 0}, {-1, 1, 0}, {-1, 5, 0}, {1, 5, 0}}, {{0, 1}, {7, 8}}},
        {"a vertex on the outline", {{1, 1, 0}, {0, 1, 0}, {0, 5, 0}}, {{0, 5}}},
    };
    for (const Offset& o : Offsets) {
        const TinMesh mesh = Holed(o);
        for (const auto& c : cases) {
            const std::string what = c.name + At(o);
            std::vector<Corner<double>> line = c.line;
            // Only the copy is moved; c.line stays local for the height check below.
            for (Corner<double>& p : line) p = {p.x + o.x, p.y + o.y, 0};
            const std::vector<SectionPiece> pieces = ProfileAlong(mesh, line);
            ExpectSpans(pieces, c.spans, what);
            // Each point's height is the plane's at the line's point of that chainage.
            for (const SectionPiece& piece : pieces) {
                for (std::size_t k = 0; k < piece.points.size(); ++k) {
                    const SectionPoint& p = piece.points[k];
                    if (k > 0) {
                        EXPECT_LT(piece.points[k - 1].chainage, p.chainage) << what;
                    }
                    double base = 0;
                    for (std::size_t s = 0; s + 1 < c.line.size(); ++s) {
                        const double length =
                            std::hypot(c.line[s + 1].x - c.line[s].x, c.line[s + 1].y - c.line[s].y);
                        // Finds the first leg that reaches this chainage, base being the length of
                        // the legs before it. The small allowance keeps a point at a turn on the
                        // earlier leg despite rounding, and a leg of no length is passed over
                        // because t would divide by zero.
                        if (p.chainage <= base + length + 1e-12 && length > 0) {
                            const double t = (p.chainage - base) / length;
                            const double x = o.x + c.line[s].x + t * (c.line[s + 1].x - c.line[s].x);
                            const double y = o.y + c.line[s].y + t * (c.line[s + 1].y - c.line[s].y);
                            EXPECT_NEAR(p.z, PlaneAt{o}(x, y), 1e-9) << what << " at " << p.chainage;
                            // Later legs reach this chainage too, but with a negative t that would
                            // place the point off the leg.
                            break;
                        }
                        base += length;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace scarpix::host::survey
