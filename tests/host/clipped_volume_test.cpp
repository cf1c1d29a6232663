// Polygons with holes as triangles, checked by points sampled over the
// polygon (inside it by the crossing number: in exactly one triangle);
// volumes inside polygons against area times height, and zones that tile a
// site against the site's exact volumes, at local and projected coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "earthworks_meshes.h"
#include "host/survey/clipped_volume.h"
#include "host/survey/exact_orient.h"
#include "host/survey/polygon_triangles.h"

namespace scarpix::host::survey {
namespace {

using earthworks_test::GridMesh;
using Ring = std::vector<Corner<double>>;
using Rings = std::vector<Ring>;

constexpr double Pi = 3.14159265358979323846;

struct Shape {
    std::string name;
    Rings rings;
    double area;
};

// Corners alternate between the two radii, even k on the outer one, at equal angles of Pi / points
// counter-clockwise from due east; 7 points give 14 corners.
Ring Star(double cx, double cy, double outer, double inner, int points) {
    Ring r;
    for (int k = 0; k < 2 * points; ++k) {
        const double a = Pi * k / points;
        const double radius = k % 2 == 0 ? outer : inner;
        r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
    }
    return r;
}

// Lines from the centre to the corners cut the star into 2 * points triangles, each with sides
// outer and inner and the angle Pi / points between them, hence half of outer * inner * sine for
// each.
double StarArea(double outer, double inner, int points) {
    return 2 * points * outer * inner * std::sin(Pi / points) / 2;
}

Ring Reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// The areas are worked out by hand, apart from the stars, so they do not lean on the code under
// test. The comb is its 30 by 5 back plus three teeth of 5 by 15: 150 + 225 = 375. The U is 900
// less the 10 by 20 gap and the 4 by 10 hole: 660. In the square with two holes one hole runs
// counter-clockwise and the other clockwise, so a hole's direction must not matter.
std::vector<Shape> Shapes() {
    const Ring square{{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}};
    return {
        {"a square", {square}, 1200},
        {"a square clockwise", {Reversed(square)}, 1200},
        {"an L with corners on its sides",
         {{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}, {0, 10, 0}}},
         300},
        {"a comb",
         {{{0, 0, 0},
           {30, 0, 0},
           {30, 20, 0},
           {25, 20, 0},
           {25, 5, 0},
           {20, 5, 0},
           {20, 20, 0},
           {15, 20, 0},
           {15, 5, 0},
           {10, 5, 0},
           {10, 20, 0},
           {5, 20, 0},
           {5, 5, 0},
           {0, 5, 0}}},
         375},
        {"a star", {Star(20, 15, 14, 5, 7)}, StarArea(14, 5, 7)},
        {"a square with two holes",
         {square, {{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}}, {{25, 10, 0}, {30, 25, 0}, {35, 10, 0}}},
         1200 - 100 - 75},
        {"holes one above the other",
         {{{0, 0, 0}, {30, 0, 0}, {30, 40, 0}, {0, 40, 0}},
          {{10, 5, 0}, {20, 5, 0}, {20, 15, 0}, {10, 15, 0}},
          {{10, 25, 0}, {20, 25, 0}, {20, 35, 0}, {10, 35, 0}}},
         1000},
        {"a U with a hole in one arm",
         {{{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {20, 30, 0}, {20, 10, 0}, {10, 10, 0}, {10, 30, 0}, {0, 30, 0}},
          {{3, 15, 0}, {7, 15, 0}, {7, 25, 0}, {3, 25, 0}}},
         660},
        {"a star with a star hole",
         {Star(20, 15, 14, 9, 9), Star(20, 15, 6, 4, 9)},
         StarArea(14, 9, 9) - StarArea(6, 4, 9)},
    };
}

// The rings come in by value, so the caller's shape stays at its local place and can be moved
// again for the next offset.
Rings Moved(Rings rings, double dx, double dy) {
    for (Ring& r : rings) {
        for (Corner<double>& c : r) c = {c.x + dx, c.y + dy, c.z};
    }
    return rings;
}

// The crossing number: inside the outer ring and in no hole.
bool Inside(const Rings& rings, double x, double y) {
    // One flag serves all rings: a point in a hole is switched in by the outer ring and out again
    // by the hole, without knowing which ring is which.
    bool in = false;
    for (const Ring& r : rings) {
        // j trails i by one and starts at the last corner, so the side that closes the ring is
        // tested as well.
        for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            // The two > comparisons differ just where the side has one end above y and the other
            // at or below it. A corner level with y is thus counted for one end rule alone, and a
            // level side is skipped before the division, whose divisor would be zero.
            if ((r[i].y > y) != (r[j].y > y) && x < r[j].x + (y - r[j].y) * (r[i].x - r[j].x) / (r[i].y - r[j].y))
                in = !in;
        }
    }
    return in;
}

// The second offset has the size of projected coordinates. Doubles near 5712000 lie about 1e-9
// apart, so rounding that local coordinates hide shows up there.
constexpr double Offsets[][2] = {{0, 0}, {512000, 5712000}};

TEST(ClippedPolygonTriangles, CoverThePolygonOnceWithItsOwnCorners) {
    for (const Shape& shape : Shapes()) {
        for (const auto& o : Offsets) {
            const std::string what = shape.name + " at " + std::to_string(o[0]);
            const Rings rings = Moved(shape.rings, o[0], o[1]);
            const std::vector<Triangle<double>> triangles = TriangulatePolygon(rings);
            std::size_t corners = 0;
            // Filled from the moved rings, not the local ones, so that a triangle's corner can be
            // looked up by exact equality after the offset has rounded it.
            std::set<std::pair<double, double>> own;
            for (const Ring& r : rings) {
                corners += r.size();
                for (const Corner<double>& c : r) own.insert({c.x, c.y});
            }
            // A ring of n corners gives n - 2 triangles, and joining a hole to the outer ring by a
            // cut passes two corners twice, which adds 2 for each hole. The square with two holes
            // has 4 + 4 + 3 = 11 corners and so 11 + 4 - 2 = 13 triangles.
            EXPECT_EQ(triangles.size(), corners + 2 * (rings.size() - 1) - 2) << what;
            double area = 0;
            for (const Triangle<double>& t : triangles) {
                // Counter-clockwise and of some area, also for the shapes whose outer ring runs
                // clockwise.
                EXPECT_EQ(Orient2d(t.p1.x, t.p1.y, t.p2.x, t.p2.y, t.p3.x, t.p3.y), 1) << what;
                for (const Corner<double>& c : {t.p1, t.p2, t.p3}) EXPECT_EQ(own.count({c.x, c.y}), 1u) << what;
                // Differences from p1 are taken before multiplying; products of the full projected
                // coordinates would lose the digits the tolerance below needs.
                area += ((t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y)) / 2;
            }
            EXPECT_NEAR(area, shape.area, 1e-9 * shape.area) << what;
            // Points over the box, off every line of the shapes: each inside in one triangle.
            for (int i = 0; i < 60; ++i) {
                for (int j = 0; j < 60; ++j) {
                    // The samples run from -1 to about 41.0 in x and 39.5 in y, so points outside
                    // the shapes are tried along with those inside.
                    const double x = o[0] + -1 + 0.7123 * i, y = o[1] - 1 + 0.6871 * j;
                    int holding = 0;
                    for (const Triangle<double>& t : triangles) {
                        // All three tests are strict, so a point on a side shared by two triangles
                        // would count in neither. That is why the steps are uneven fractions.
                        if (Orient2d(t.p1.x, t.p1.y, t.p2.x, t.p2.y, x, y) > 0 &&
                            Orient2d(t.p2.x, t.p2.y, t.p3.x, t.p3.y, x, y) > 0 &&
                            Orient2d(t.p3.x, t.p3.y, t.p1.x, t.p1.y, x, y) > 0)
                            ++holding;
                    }
                    // Two holders mean an overlap and none a gap; a sum of areas alone could miss
                    // the pair where they cancel.
                    EXPECT_EQ(holding, Inside(rings, x, y) ? 1 : 0) << what << " at " << x << ", " << y;
                }
            }
        }
    }
}

// An empty result is the refusal: no ring at all, a ring folded onto one line, and a ring whose
// sides cross at (1, 1).
TEST(ClippedPolygonTriangles, RefuseWhatIsNoPolygon) {
    EXPECT_TRUE(TriangulatePolygon({}).empty());
    EXPECT_TRUE(TriangulatePolygon({{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}}).empty());
    EXPECT_TRUE(TriangulatePolygon({{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}}).empty());  // a bow tie
    // The first corner repeated at the end is dropped.
    EXPECT_EQ(TriangulatePolygon({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}}).size(), 1u);
}

// The grid starts 5 before the origin and ends at 45, so it reaches past every one of the shapes,
// whose coordinates stay within 0 to 40.
std::vector<SurfaceTriangle> Level(double x0, double y0, double z, double jitter) {
    return TrianglesOf(GridMesh(
        x0 - 5, y0 - 5, 10, 5, 5, [z](double, double) { return z; }, nullptr, jitter, 3));
}

// The tolerance is relative to the larger of the expected value and the scale. The scale matters
// where the expected value is a small difference of large ones, as net volume can be. A NaN fails
// too, since no comparison with it holds.
void ExpectClose(double actual, double expected, double scale, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max(std::fabs(expected), scale))
        << what << ": " << actual << " against " << expected;
}

TEST(ClippedVolume, LevelSurfacesGiveThePolygonsAreaTimesTheHeight) {
    std::vector<Shape> shapes = Shapes();
    shapes.push_back(
        {"a square half off the surfaces", {{{30, 30, 0}, {60, 30, 0}, {60, 60, 0}, {30, 60, 0}}}, 225});
    for (const auto& o : Offsets) {
        const std::vector<SurfaceTriangle> top = Level(o[0], o[1], 102.5, 0);
        // Jitter makes the lower triangles differ from the upper ones, so the two meshes cut each
        // other at odd places, while the height between them stays 2.5 everywhere. The 40 by 30
        // square must give 1200 * 2.5 = 3000.
        const std::vector<SurfaceTriangle> bottom = Level(o[0], o[1], 100, 0.2);
        for (const Shape& shape : shapes) {
            const std::string what = shape.name + " at " + std::to_string(o[0]);
            const Rings rings = Moved(shape.rings, o[0], o[1]);
            const ExactVolumes v = ExactVolumeWithin(top, bottom, rings);
            ExpectClose(v.cut, 2.5 * shape.area, 0, what + " cut");
            EXPECT_EQ(v.fill, 0) << what;
            ExpectClose(v.cutArea, shape.area, 0, what + " cut area");
            ExpectClose(v.overlapArea, shape.area, 0, what + " overlap");
            // With the surfaces exchanged the same volume has to come back as fill.
            const ExactVolumes back = ExactVolumeWithin(bottom, top, rings);
            ExpectClose(back.fill, 2.5 * shape.area, 0, what + " reversed fill");
        }
    }
}

TEST(ClippedVolume, ZonesThatTileASiteSumToItsVolumes) {
    // Zones over [0, 90]^2: nine squares; and a zigzag's two sides, the
    // second with a pentagon hole that is the third zone.
    std::vector<Rings> squares;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double x = 30.0 * i, y = 30.0 * j;
            squares.push_back({{{x, y, 0}, {x + 30, y, 0}, {x + 30, y + 30, 0}, {x, y + 30, 0}}});
        }
    }
    Ring zigzag;
    // x alternates between 22 and 42 while y climbs from 0 to 90 in steps of 15, so the line
    // begins and ends on the site's border. West takes it upwards and east downwards, and both
    // sides share the same corner values.
    for (int k = 0; k <= 6; ++k) zigzag.push_back({30.0 + (k % 2 == 1 ? 12 : -8), 15.0 * k, 0});
    Ring west{{0, 0, 0}};
    west.insert(west.end(), zigzag.begin(), zigzag.end());
    west.push_back({0, 90, 0});
    Ring east{{90, 90, 0}};
    east.insert(east.end(), zigzag.rbegin(), zigzag.rend());
    east.push_back({90, 0, 0});
    // The pentagon has radius 12 about (65, 45), so it stays east of the zigzag, whose largest x
    // is 42.
    Ring pentagon;
    for (int k = 0; k < 5; ++k)
        pentagon.push_back({65 + 12 * std::cos(0.3 + 2 * Pi * k / 5), 45 + 12 * std::sin(0.3 + 2 * Pi * k / 5), 0});
    const struct {
        std::string name;
        std::vector<Rings> zones;
    } tilings[] = {
        {"nine squares", squares},
        {"a zigzag, a holed zone and its hole", {{west}, {east, pentagon}, {Reversed(pentagon)}}},
        {"the site itself", {{{{0, 0, 0}, {90, 0, 0}, {90, 90, 0}, {0, 90, 0}}}}},
    };
    for (const auto& o : Offsets) {
        const double x0 = o[0], y0 = o[1];
        // The ground has cells of 7.5 and the design cells of 10, so their triangles do not match.
        // Heights depend on the distance from (x0, y0), which keeps the surfaces alike at both
        // offsets.
        const std::vector<SurfaceTriangle> ground = TrianglesOf(GridMesh(
            x0, y0, 7.5, 12, 12,
            [&](double x, double y) { return 5 * std::sin((x - x0) / 7) + 3 * std::cos((y - y0) / 5); }, nullptr,
            0.2, 11));
        const std::vector<SurfaceTriangle> design = TrianglesOf(GridMesh(
            x0, y0, 10, 9, 9,
            [&](double x, double y) {
                return 0.5 + 0.05 * (x - x0) - 0.03 * (y - y0) + std::sin((x - x0 + y - y0) / 9);
            },
            nullptr, 0.2, 12));
        const ExactVolumes site = ExactVolume(ground, design);
        // Both must occur, or the sums below would compare zero with zero.
        ASSERT_GT(site.cut, 0);
        ASSERT_GT(site.fill, 0);
        for (const auto& tiling : tilings) {
            const std::string what = tiling.name + " at " + std::to_string(x0);
            ExactVolumes sum;
            for (const Rings& zone : tiling.zones) {
                const ExactVolumes v = ExactVolumeWithin(ground, design, Moved(zone, x0, y0));
                EXPECT_GT(v.overlapArea, 0) << what;
                AddVolumes(sum, v);
            }
            // Cut and fill together are the scale for every volume, as net may be far smaller than
            // the amounts it is the difference of.
            const double volume = site.cut + site.fill;
            ExpectClose(sum.cut, site.cut, volume, what + " cut");
            ExpectClose(sum.fill, site.fill, volume, what + " fill");
            ExpectClose(sum.net, site.net, volume, what + " net");
            ExpectClose(sum.cutArea, site.cutArea, site.overlapArea, what + " cut area");
            ExpectClose(sum.fillArea, site.fillArea, site.overlapArea, what + " fill area");
            ExpectClose(sum.overlapArea, site.overlapArea, site.overlapArea, what + " overlap");
            // The site is 90 by 90. Checking against 8100 itself catches an error that the site
            // and its zones have in common.
            ExpectClose(sum.overlapArea, 8100, 8100, what + " overlap");
        }
    }
}

}  // namespace
}  // namespace scarpix::host::survey
