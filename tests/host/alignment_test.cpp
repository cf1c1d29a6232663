// Stations along an alignment against their closed forms: every interval
// and the end, a list, bisectors at vertices; offsets negative to the left;
// section lines square to a circular curve and radial at its vertices; a
// curve too tight for the corridor reports its crossing sections.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "earthworks_meshes.h"
#include "host/survey/alignment.h"

namespace scarpix::host::survey {
namespace {

using earthworks_test::GridMesh;

constexpr double Pi = 3.14159265358979323846;

// x and y are relative to the origin o of the run, and (dx, dy) is the unit direction of travel.
// This way one table serves both origins.
struct Expected {
    double chainage, x, y, dx, dy;
};

TEST(AlignmentStations, FallEveryIntervalAndAtTheEndWithTheBisectorAtVertices) {
    const double r = 1 / std::sqrt(2.0);
    // The second origin repeats each case at map-sized coordinates under the same tolerances. The
    // bend's corner is listed twice, so a segment of length zero sits there: it must add no
    // chainage, and the direction has to come from the real segments on either side.
    for (const double o : {0.0, 512000.0}) {
        // East 50 m, then north 45 m.
        const std::vector<Corner<double>> bend{{o, o, 0}, {o + 50, o, 0}, {o + 50, o, 0}, {o + 50, o + 45, 0}};
        // The alignment is 95 m long. Every 20 m, station 60 lies 10 m past the bend, and 95 is
        // added as the end. Every 19 m, 5 * 19 already reaches the end, which must appear once
        // only. At chainage 50 the direction is halfway between east and north, (r, r). A list is
        // clamped to the ends but not thinned out: 95 and 120 both give a station at 95.
        const struct {
            std::string name;
            std::vector<Station> stations;
            std::vector<Expected> expected;
        } cases[] = {
            {"every 20 m",
             StationsEvery(bend, 20),
             {{0, 0, 0, 1, 0},
              {20, 20, 0, 1, 0},
              {40, 40, 0, 1, 0},
              {60, 50, 10, 0, 1},
              {80, 50, 30, 0, 1},
              {95, 50, 45, 0, 1}}},
            {"every 25 m, one at the bend",
             StationsEvery(bend, 25),
             {{0, 0, 0, 1, 0}, {25, 25, 0, 1, 0}, {50, 50, 0, r, r}, {75, 50, 25, 0, 1}, {95, 50, 45, 0, 1}}},
            {"every 19 m, the end a hair past the last",
             StationsEvery(bend, 19),
             {{0, 0, 0, 1, 0},
              {19, 19, 0, 1, 0},
              {38, 38, 0, 1, 0},
              {57, 50, 7, 0, 1},
              {76, 50, 26, 0, 1},
              {95, 50, 45, 0, 1}}},
            {"a list, clamped",
             StationsAt(bend, {-5, 12.5, 50, 72.5, 95, 120}),
             {{0, 0, 0, 1, 0},
              {12.5, 12.5, 0, 1, 0},
              {50, 50, 0, r, r},
              {72.5, 50, 22.5, 0, 1},
              {95, 50, 45, 0, 1},
              {95, 50, 45, 0, 1}}},
        };
        for (const auto& c : cases) {
            const std::string what = c.name + " at " + std::to_string(o);
            // A wrong number of stations ends the test here, before the loop indexes both lists.
            ASSERT_EQ(c.stations.size(), c.expected.size()) << what;
            for (std::size_t k = 0; k < c.expected.size(); ++k) {
                const Station& s = c.stations[k];
                const Expected& e = c.expected[k];
                EXPECT_NEAR(s.chainage, e.chainage, 1e-9) << what << " station " << k;
                EXPECT_NEAR(s.x, o + e.x, 1e-9) << what << " station " << k;
                EXPECT_NEAR(s.y, o + e.y, 1e-9) << what << " station " << k;
                EXPECT_NEAR(s.dx, e.dx, 1e-12) << what << " station " << k;
                EXPECT_NEAR(s.dy, e.dy, 1e-12) << what << " station " << k;
            }
        }
    }
    // Nothing to walk along gives no stations rather than an error: an alignment of length zero,
    // an interval of zero, a single vertex.
    EXPECT_TRUE(StationsEvery({{1, 1, 0}, {1, 1, 0}}, 10).empty());
    EXPECT_TRUE(StationsEvery({{0, 0, 0}, {10, 0, 0}}, 0).empty());
    EXPECT_TRUE(StationsAt({{0, 0, 0}}, {0}).empty());
}

TEST(AlignmentSections, OffsetsAreNegativeLeftAndPositiveRight) {
    // On the plane z = x - x0 + 2 (y - y0) the section's height at offset o
    // is the height of the station's point moved o to the right.
    const double x0 = 512000, y0 = 5712000;
    const TinMesh mesh = GridMesh(
        x0, y0, 10, 10, 10, [&](double x, double y) { return (x - x0) + 2 * (y - y0); }, nullptr, 0.2, 2);
    // For a direction (dx, dy) the right-hand side is (dy, -dx): north (0, 1) gives (1, 0), east
    // (1, 0) gives (0, -1).
    const struct {
        std::string name;
        Corner<double> from, to;
        double rightX, rightY;  // the unit vector to the right
    } cases[] = {
        {"north", {50, 10, 0}, {50, 90, 0}, 1, 0},
        {"east", {10, 50, 0}, {90, 50, 0}, 0, -1},
        {"south-west", {80, 80, 0}, {20, 20, 0}, -1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
    };
    for (const auto& c : cases) {
        const std::vector<Station> stations =
            StationsEvery({{x0 + c.from.x, y0 + c.from.y, 0}, {x0 + c.to.x, y0 + c.to.y, 0}}, 15);
        for (const Station& s : stations) {
            // The line runs from the left end, 8 m out, to the right end, 12 m out, so start and
            // end are not interchangeable.
            const SectionLine line = SectionLineAt(s, 8, 12);
            EXPECT_NEAR(line.start.x, s.x - 8 * c.rightX, 1e-9) << c.name;
            EXPECT_NEAR(line.start.y, s.y - 8 * c.rightY, 1e-9) << c.name;
            EXPECT_NEAR(line.end.x, s.x + 12 * c.rightX, 1e-9) << c.name;
            EXPECT_NEAR(line.end.y, s.y + 12 * c.rightY, 1e-9) << c.name;
            const std::vector<SectionPiece> pieces = CrossSection(mesh, s, 8, 12);
            ASSERT_EQ(pieces.size(), 1u) << c.name;
            const std::vector<SectionPoint>& p = pieces[0].points;
            // In a section, chainage is the offset from the alignment, not the distance along it,
            // so it begins at minus the left width.
            EXPECT_NEAR(p.front().chainage, -8, 1e-9) << c.name;
            EXPECT_NEAR(p.back().chainage, 12, 1e-9) << c.name;
            // The plane's height at the station itself, where the offset is 0. One metre to the
            // right changes it by rightX + 2 * rightY: by 1 when heading north and by -2 when
            // heading east, where offset 12 lies 24 below the centre.
            const double centre = (s.x - x0) + 2 * (s.y - y0);
            for (const SectionPoint& q : p)
                EXPECT_NEAR(q.z, centre + q.chainage * (c.rightX + 2 * c.rightY), 1e-9)
                    << c.name << " " << q.chainage;
        }
    }
}

// A circular arc turning left (centre on the left) as a polyline of `segments` chords.
std::vector<Corner<double>> Arc(double cx, double cy, double radius, double sweep, int segments) {
    std::vector<Corner<double>> arc;
    for (int k = 0; k <= segments; ++k) {
        // Starts at the lowest point of the circle, heading east, and turns counter-clockwise; a
        // sweep of Pi / 2 ends at the rightmost point, heading north. Both ends are included, so
        // there is one vertex more than there are segments.
        const double a = -Pi / 2 + sweep * k / segments;
        arc.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
    }
    return arc;
}

TEST(AlignmentSections, AreSquareToACurveAndRadialAtItsVertices) {
    const double cx = 512000, cy = 5712000, radius = 100;
    const int segments = 60;
    const std::vector<Corner<double>> arc = Arc(cx, cy, radius, Pi / 2, segments);
    // Chainage follows the chords, not the true arc. Each chord spans Pi / 2 / 60, so half its
    // angle is Pi / 4 / 60, and vertex k lies at k * chord.
    const double chord = 2 * radius * std::sin(Pi / 4 / segments);
    std::vector<double> atVertices;
    // The two end vertices are left out: with one chord each they have no bisector, and their
    // lines would miss the centre.
    for (int k = 1; k < segments; ++k) atVertices.push_back(k * chord);
    for (const Station& s : StationsEvery(arc, 5)) {
        const SectionLine line = SectionLineAt(s, 10, 10);
        const double ex = line.end.x - line.start.x, ey = line.end.y - line.start.y;
        EXPECT_NEAR(std::hypot(ex, ey), 20, 1e-9);
        EXPECT_NEAR((ex * s.dx + ey * s.dy) / 20, 0, 1e-10) << s.chainage;
    }
    // Rounding can put k * chord slightly off the vertex, and the station must still take the
    // bisector. The direction of either chord would be off by half the 1.5 degree turn, about
    // 0.013, far beyond the tolerance.
    for (const Station& s : StationsAt(arc, atVertices)) {
        // At a vertex the line points to the centre: the true tangent is square to it.
        const double rx = s.x - cx, ry = s.y - cy;
        EXPECT_NEAR(std::hypot(rx, ry), radius, 1e-9);
        EXPECT_NEAR((rx * s.dx + ry * s.dy) / radius, 0, 1e-9) << s.chainage;
        const SectionLine line = SectionLineAt(s, 10, 10);
        // The arc turns left, so the left end lies on the inside, 90 m from the centre, and the
        // right end 110 m from it.
        EXPECT_NEAR(std::hypot(line.start.x - cx, line.start.y - cy), radius - 10, 1e-9) << s.chainage;
        EXPECT_NEAR(std::hypot(line.end.x - cx, line.end.y - cy), radius + 10, 1e-9) << s.chainage;
    }
}

TEST(AlignmentSections, ATightCurveReportsItsCrossingSections) {
    const double cx = 512000, cy = 5712000;
    const std::vector<Corner<double>> arc = Arc(cx, cy, 20, Pi / 2, 30);
    const std::vector<Corner<double>> straight{{cx, cy, 0}, {cx + 30, cy + 10, 0}};
    // Only the width on the inside of the curve matters: 40 m on the outside does no harm because
    // the lines spread apart there. Lines on a straight are parallel and never meet, however wide.
    const struct {
        std::string name;
        const std::vector<Corner<double>>* alignment;
        double left, right;
        bool crossing;
    } cases[] = {
        {"half the radius on the inside", &arc, 10, 40, false},
        {"three radii on the inside", &arc, 60, 5, true},
        {"a straight", &straight, 100, 100, false},
    };
    for (const auto& c : cases) {
        const std::vector<Station> stations = StationsEvery(*c.alignment, 2);
        const auto pairs = CrossingSections(stations, c.left, c.right);
        if (!c.crossing) {
            EXPECT_TRUE(pairs.empty()) << c.name;
            continue;
        }
        // Consecutive lines meet near the centre, some 20 m to the left: every pair crosses.
        ASSERT_EQ(pairs.size(), stations.size() - 1) << c.name;
        // With 60 m on the inside, lines further apart cross as well, but the result holds
        // neighbours only, in order along the alignment.
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_EQ(pairs[k].first, k) << c.name;
            EXPECT_EQ(pairs[k].second, k + 1) << c.name;
        }
    }
    // Against plain arithmetic (no pair near touching) at a width between.
    const std::vector<Station> stations = StationsEvery(arc, 2);
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
        const SectionLine a = SectionLineAt(stations[k], 21, 5);
        const SectionLine b = SectionLineAt(stations[k + 1], 21, 5);
        const double ax = a.end.x - a.start.x, ay = a.end.y - a.start.y;
        const double bx = b.end.x - b.start.x, by = b.end.y - b.start.y;
        // Solves a.start + t * a = b.start + u * b with cross products. The divisor is zero only
        // for parallel lines, which the turn between neighbours rules out here. Both t and u must
        // lie from 0 to 1 for the point to be on both lines.
        const double d = ax * by - ay * bx;
        const double wx = b.start.x - a.start.x, wy = b.start.y - a.start.y;
        const double t = (wx * by - wy * bx) / d, u = (wx * ay - wy * ax) / d;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) expected.emplace_back(k, k + 1);
    }
    // Some but not all pairs must cross, or the comparison could not tell a correct result from
    // one that reports everything or nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_LT(expected.size(), stations.size() - 1);
    EXPECT_EQ(CrossingSections(stations, 21, 5), expected);
    // Touching lines count: two stations whose lines share their left end.
    const std::vector<Station> fan{{0, 10, 0, 0, 1}, {1, 0, 10, -1, 0}};
    EXPECT_EQ(CrossingSections(fan, 10, 5).size(), 1u);
    EXPECT_TRUE(CrossingSections(fan, 9.5, 5).empty());
}

TEST(AlignmentSections, TheCorridorRunsDownTheRightAndBackUpTheLeft) {
    const std::vector<Station> stations = StationsEvery({{0, 0, 0}, {0, 20, 0}}, 10);
    const std::vector<Corner<double>> ring = CorridorRing(stations, 3, 5);
    // Heading north, right is +x and left is -x. Three stations give six corners, and the first is
    // not repeated to close the ring.
    const double expected[][2] = {{5, 0}, {5, 10}, {5, 20}, {-3, 20}, {-3, 10}, {-3, 0}};
    ASSERT_EQ(ring.size(), 6u);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        EXPECT_DOUBLE_EQ(ring[k].x, expected[k][0]) << k;
        EXPECT_DOUBLE_EQ(ring[k].y, expected[k][1]) << k;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
