/*
 * Builds fixed and random point sets, orders and triangulates them, and checks the resulting
 * triangle table down to slot numbers and vertex order. Every test goes through Triangulate, which
 * sizes the 1-based arrays, then calls OrderPointsByX before TriangulatePoints, because the second
 * needs the sort index. Input copy, work tables and count stay together in the result, so a test
 * can follow finished triangles as well as the list of open ones. Most expected counts rest on one
 * rule: the run starts with one super-triangle, and an inserted point replaces k triangles by k +
 * 2, which gives 2n + 1 slots for n distinct points.
 */
#include "geometry/triangulate_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "core/run_end.h"
#include "geometry/order_points.h"

namespace scarpix {
namespace {

struct Point {
    double x;
    double y;
};

using Vertices = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// Rounded to single precision before it is widened, so it is not the same number as the double
// literal 1.0e-30.
constexpr double Tolerance = static_cast<double>(1.0e-30f);

/// Points ordered and triangulated as the TIN command does it.
struct Triangulation {
    std::int32_t n = 0;
    NumberedArray<double> x;
    NumberedArray<double> y;
    NumberedArray<std::int32_t> sortIndex;
    TriangleTable table;
    std::int32_t count = -1;

    // Tuples compare in order: {2, 3, 1} and {3, 1, 2} are the same triangle but not equal here,
    // so the tests also fix which vertex comes first.
    Vertices Slot(std::int32_t t) const { return {table.V1[t], table.V2[t], table.V3[t]}; }
    /// The slot after `t` in the list of triangles open to change; 0 heads it.
    std::int32_t Next(std::int32_t t) const { return table.NextTriangle[static_cast<std::size_t>(t)]; }
    // The super-triangle's corners are numbered n + 1 to n + 3, right after the points, so one
    // comparison per vertex tells them apart.
    bool TouchesSuperTriangle(std::int32_t t) const {
        return table.V1[t] > n || table.V2[t] > n || table.V3[t] > n;
    }
    /// Slots without a super-triangle corner: what the TIN command writes.
    std::map<std::int32_t, Vertices> Written() const {
        // Keyed by slot number, so comparing two maps checks where a triangle is stored as well as
        // its vertices. A count still at -1 gives an empty map.
        std::map<std::int32_t, Vertices> written;
        for (std::int32_t t = 1; t <= count; ++t) {
            if (!TouchesSuperTriangle(t)) written[t] = Slot(t);
        }
        return written;
    }
    // Twice the signed area, positive when the vertices run counter-clockwise. For (10, 0), (0,
    // 5), (0, 0) it is -10 * 0 - (-10) * 5 = 50, for an area of 25.
    double Det(std::int32_t t) const {
        const std::int32_t a = table.V1[t], b = table.V2[t], c = table.V3[t];
        return (x[b] - x[a]) * (y[c] - y[a]) - (x[c] - x[a]) * (y[b] - y[a]);
    }
};

Triangulation Triangulate(const std::vector<Point>& points, std::int32_t capacity = -1) {
    Triangulation result;
    result.n = static_cast<std::int32_t>(points.size());
    // Only a negative capacity selects the default of 2n + 1; 0 must pass through unchanged
    // because a test asks for a table without slots.
    if (capacity < 0) capacity = 2 * result.n + 1;
    // Three entries beyond the points hold the super-triangle's corners, which the tests read back
    // at n + 1 to n + 3.
    result.x = NumberedArray<double>(points.size() + 3);
    result.y = NumberedArray<double>(points.size() + 3);
    for (std::int32_t i = 1; i <= result.n; ++i) {
        result.x[i] = points[static_cast<std::size_t>(i - 1)].x;
        result.y[i] = points[static_cast<std::size_t>(i - 1)].y;
    }
    result.sortIndex = NumberedArray<std::int32_t>(points.size());
    result.table.V1 = NumberedArray<std::int32_t>(static_cast<std::size_t>(capacity), -1);
    result.table.V2 = NumberedArray<std::int32_t>(static_cast<std::size_t>(capacity), -1);
    result.table.V3 = NumberedArray<std::int32_t>(static_cast<std::size_t>(capacity), -1);
    // One entry more than there are slots: index 0 is the head of the open list, and slots count
    // from 1.
    result.table.NextTriangle.assign(static_cast<std::size_t>(capacity) + 1, -1);
    OrderPointsByX(result.n, result.x, result.sortIndex);
    TriangulatePoints(result.n, capacity, Tolerance, result.x, result.y, result.sortIndex, result.table,
                      result.count);
    return result;
}

std::vector<Point> Grid(int side) {
    std::vector<Point> points;
    for (int i = 0; i < side; ++i) {
        // Point (i, j) gets number i * side + j + 1. Each column shares one x, and the four
        // corners of each cell lie on one circle, so the grid exercises ties in both the ordering
        // and the circle test.
        for (int j = 0; j < side; ++j) points.push_back({double(i), double(j)});
    }
    return points;
}

TEST(TriangulatePoints, ThreePointsGiveOneTriangleStartingWithTheLastInXOrder) {
    const Triangulation t = Triangulate({{0, 0}, {10, 0}, {0, 5}});
    EXPECT_EQ(t.sortIndex.entries, (std::vector<std::int32_t>{1, 3, 2}));
    // D = 3 * 10 around the middle (5, 2.5).
    EXPECT_DOUBLE_EQ(t.x[4], 5.0 - 0.86603 * 30.0);
    EXPECT_DOUBLE_EQ(t.x[5], 5.0 + 0.86603 * 30.0);
    EXPECT_DOUBLE_EQ(t.x[6], 5.0);
    EXPECT_DOUBLE_EQ(t.y[4], -12.5);
    EXPECT_DOUBLE_EQ(t.y[5], -12.5);
    EXPECT_DOUBLE_EQ(t.y[6], 32.5);
    // 2 * 3 + 1 slots, six of which touch a corner of the super-triangle. The remaining one starts
    // with point 2, the last in x order.
    EXPECT_EQ(t.count, 7);
    EXPECT_EQ(t.Written(), (std::map<std::int32_t, Vertices>{{2, {2, 3, 1}}}));
}

TEST(TriangulatePoints, UnitSquareKeepsTheTriangleWhoseCircleOnlyTouchesTheLastPoint) {
    const Triangulation t = Triangulate({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    EXPECT_EQ(t.count, 9);
    // The circle through points 1, 2 and 3 has its centre at (0.5, 0.5) and passes through point
    // 4. If touching counted as inside, slot 2 would be deleted and the diagonal would run from 1
    // to 4 instead of from 2 to 3.
    EXPECT_EQ(t.Written(), (std::map<std::int32_t, Vertices>{{2, {3, 2, 1}}, {9, {4, 2, 3}}}));
}

TEST(TriangulatePoints, SlotsAreReusedLastFreedFirstAndFilledInEdgeOrder) {
    // Inserted in the order 4, 3, 2, 1; corners 5, 6, 7. Point 2 retires slot 5;
    // point 1 deletes slots 3, 6, 7 and refills them as 7, 6, 3, then 8, 9.
    const Triangulation t = Triangulate({{6, 9}, {5, 8}, {4, 8}, {3, 0}});
    EXPECT_EQ(t.sortIndex.entries, (std::vector<std::int32_t>{4, 3, 2, 1}));
    // Stops here on a wrong count, since the loop below indexes a list of nine entries by slot
    // number.
    ASSERT_EQ(t.count, 9);
    const std::vector<Vertices> expected = {{4, 5, 6}, {2, 3, 4}, {1, 6, 7}, {3, 7, 5}, {3, 5, 4},
                                            {1, 4, 6}, {1, 2, 4}, {1, 7, 3}, {1, 3, 2}};
    for (std::int32_t s = 1; s <= t.count; ++s) {
        EXPECT_EQ(t.Slot(s), expected[static_cast<std::size_t>(s - 1)]) << "slot " << s;
    }
    std::vector<std::int32_t> live;
    for (std::int32_t s = t.table.NextTriangle[OpenListHead]; s != NoEntry; s = t.Next(s)) {
        live.push_back(s);
    }
    // The survivors 1, 4 and 2 come first, followed by the five new slots in the order they were
    // filled. Slot 5 is absent: retired slots keep their vertices and still count, but are
    // unlinked.
    EXPECT_EQ(live, (std::vector<std::int32_t>{1, 4, 2, 7, 6, 3, 8, 9}));
    EXPECT_EQ(t.table.NextTriangle[5], NoEntry);
}

TEST(TriangulatePoints, GridWithoutDuplicatesUsesTwoSlotsPerPoint) {
    const Triangulation t = Triangulate(Grid(10));
    EXPECT_EQ(t.count, 201);
    // 9 x 9 cells with two triangles each. The other 39 slots touch the super-triangle.
    EXPECT_EQ(t.Written().size(), 162u);
}

TEST(TriangulatePoints, OfCoincidentPointsOnlyTheLastInSortOrderIsInserted) {
    // Points 2 and 4 coincide; 4 comes later among the equal x values.
    const Triangulation t = Triangulate({{0, 0}, {10, 0}, {0, 5}, {10, 0}});
    EXPECT_EQ(t.sortIndex.entries, (std::vector<std::int32_t>{1, 3, 2, 4}));
    // Four points but three positions, hence 2 * 3 + 1. The surviving triangle names point 4, not
    // its twin 2.
    EXPECT_EQ(t.count, 7);
    EXPECT_EQ(t.Written(), (std::map<std::int32_t, Vertices>{{2, {4, 3, 1}}}));

    // Three copies among other points: 2 x 2 slots fewer, the rest as without them.
    std::vector<Point> withCopies = Grid(4);
    withCopies.push_back({1, 2});
    withCopies.push_back({1, 2});
    EXPECT_EQ(Triangulate(withCopies).count, 2 * 16 + 1);
}

TEST(TriangulatePoints, PointsOnOneVerticalLineAreAllInserted) {
    // Equal x alone must not be taken for a duplicate: all three points count, though they span no
    // triangle of their own.
    EXPECT_EQ(Triangulate({{0, 0}, {0, 1}, {0, 2}}).count, 7);
    EXPECT_TRUE(Triangulate({{0, 0}, {0, 1}, {0, 2}}).Written().empty());

    const Triangulation t = Triangulate({{0, 0}, {0, 1}, {0, 2}, {3, 1}});
    EXPECT_EQ(t.count, 9);
    std::set<Vertices> written;
    // Slot numbers are dropped here; only the two triangles that the fourth point forms with the
    // line matter.
    for (const auto& [slot, vertices] : t.Written()) written.insert(vertices);
    EXPECT_EQ(written, (std::set<Vertices>{{4, 2, 1}, {4, 3, 2}}));
}

TEST(TriangulatePoints, CollinearOrTwoPointsLeaveOnlySuperTriangleCorners) {
    for (const std::vector<Point>& points :
         {std::vector<Point>{{0, 0}, {5, 1}}, std::vector<Point>{{0, 0}, {1, 0}, {2, 0}}}) {
        const Triangulation t = Triangulate(points);
        EXPECT_EQ(t.count, 2 * t.n + 1);
        EXPECT_TRUE(t.Written().empty());
    }
}

TEST(TriangulatePoints, NoPointsLeaveTheBareSuperTriangle) {
    const Triangulation t = Triangulate({});
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.Slot(1), (Vertices{1, 2, 3}));
    EXPECT_EQ(t.table.NextTriangle[OpenListHead], 1);
    EXPECT_EQ(t.table.NextTriangle[1], NoEntry);
}

TEST(TriangulatePoints, ACircleThatOnlyTouchesTheSweepLineIsRetired) {
    // Triangle (2,0), (1,1), (0,0) has its circle around (1, 0) with radius 1,
    // exactly: the next point at x = 2 lies on the circle's right edge.
    const Triangulation t = Triangulate({{0, 0}, {1, 1}, {2, 0}, {2, 5}});
    std::int32_t slot = NoEntry;
    for (std::int32_t s = 1; s <= t.count; ++s) {
        // Found by its vertices, as the slot number is not part of what is tested.
        if (t.Slot(s) == Vertices{3, 2, 1}) slot = s;
    }
    // Without this check a missing triangle would let the loop below pass without testing
    // anything. Point 4 at (2, 5) is outside the circle, so the triangle survives either way and
    // only its absence from the open list shows that it was retired.
    ASSERT_NE(slot, NoEntry);
    for (std::int32_t s = t.table.NextTriangle[OpenListHead]; s != NoEntry; s = t.Next(s)) {
        EXPECT_NE(s, slot) << "still open to change";
    }
}

TEST(TriangulatePoints, FatalChecksEndTheRunSilently) {
    // One position only: the super-triangle collapses to a point.
    EXPECT_THROW(Triangulate({{3, 4}}), SilentStop);
    EXPECT_THROW(Triangulate({{3, 4}, {3, 4}, {3, 4}}), SilentStop);
    // Fewer slots than 2n + 1.
    EXPECT_THROW(Triangulate({{0, 0}, {10, 0}, {0, 5}}, 6), SilentStop);
    EXPECT_THROW(Triangulate({}, 0), SilentStop);
    // Exactly 2n + 1 slots are enough, so the limit tested above is not one too strict.
    EXPECT_EQ(Triangulate({{0, 0}, {10, 0}, {0, 5}}, 7).count, 7);
}

/// k points on the left half of an ellipse (no four on one circle), then one
/// point right of them inside every circle through three of them: it deletes
/// the k - 2 triangles among the k points and at least one more.
std::vector<Point> FanAroundLastPoint(int k) {
    std::vector<Point> points;
    for (int i = 0; i < k; ++i) {
        // Angles stay strictly between 90 and 270 degrees, so x is negative and the point at 0.3
        // sorts last. The shift of 0.3 keeps points from mirroring each other across the x axis,
        // which would give equal x values and four points on one circle.
        const double angle = std::numbers::pi * (0.5 + (i + 0.3) / k);
        points.push_back({std::cos(angle), 1.1 * std::sin(angle)});
    }
    points.push_back({0.3, 0.0});
    return points;
}

TEST(TriangulatePoints, APointMayDeleteAtMostTwoHundredTriangles) {
    // 201 points give 199 triangles among themselves, and one more makes 200. With 202 points at
    // least 201 would go, one over the limit.
    const Triangulation largest = Triangulate(FanAroundLastPoint(201));  // deletes 200
    EXPECT_EQ(largest.count, 2 * largest.n + 1);
    EXPECT_THROW(Triangulate(FanAroundLastPoint(202)), SilentStop);
}

TEST(TriangulatePoints, AnInconsistentCavityNeverWritesPastTheCapacity) {
    // Six points on one circle: rounding in the in-circle tests makes one
    // point's cavity leave more boundary edges than deleted triangles + 2.
    const std::vector<Point> points = {
        {9.3358042649720172, 3.5836794954530027},   {1.5643446504023093, 9.8768834059513786},
        {-7.771459614569709, 6.2932039104983737},   {-9.3358042649720172, -3.5836794954530045},
        {-1.5643446504023104, -9.8768834059513768}, {7.7714596145697055, -6.2932039104983781}};
    // The default capacity is 13 slots, but the extra edges call for 15. The coordinates keep all
    // their digits because the case depends on rounding.
    EXPECT_THROW(Triangulate(points), SilentStop);
    // With room for them, the run completes and the count shows the two surplus slots.
    EXPECT_EQ(Triangulate(points, 2 * 6 + 3).count, 2 * 6 + 3);
}

TEST(TriangulatePoints, RandomPointSetsGiveAProperDelaunayTriangulation) {
    // A fixed seed repeats the same sets from run to run with one standard library; the
    // distributions may give other values with another, so only general properties are checked.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    std::uniform_int_distribution<int> smallInteger(0, 6);
    for (int round = 0; round < 12; ++round) {
        std::vector<Point> points;
        const int n = 5 + 8 * round;
        for (int i = 0; i < n; ++i) {
            // Every other set on a small integer lattice: equal x, equal points.
            if (round % 2 == 0) {
                points.push_back({coordinate(random), coordinate(random)});
            } else {
                points.push_back({double(smallInteger(random)), double(smallInteger(random))});
            }
        }
        const Triangulation t = Triangulate(points);
        std::set<std::pair<double, double>> distinct;
        for (const Point& p : points) distinct.insert({p.x, p.y});
        // Counts positions, not points: the lattice has 7 x 7 = 49 of them, so from 61 points on
        // duplicates are certain.
        EXPECT_EQ(t.count, 2 * static_cast<std::int32_t>(distinct.size()) + 1);

        // The inverse of the sort index: rank[p] is the place of point p in insertion order. It
        // shows below that each triangle starts with its latest inserted point.
        std::vector<std::int32_t> rank(static_cast<std::size_t>(t.n) + 4, 0);
        for (std::int32_t i = 1; i <= t.n; ++i) rank[static_cast<std::size_t>(t.sortIndex[i])] = i;
        double area = 0.0;
        for (std::int32_t s = 1; s <= t.count; ++s) {
            const auto [a, b, c] = t.Slot(s);
            // Must hold before the circle is computed, which divides by this value.
            ASSERT_GT(t.Det(s), 0.0) << "slot " << s << " is not counter-clockwise";
            ASSERT_LE(a, t.n) << "slot " << s << " starts with a super-triangle corner";
            for (std::int32_t other : {b, c}) {
                if (other <= t.n) {
                    EXPECT_GT(rank[static_cast<std::size_t>(a)], rank[static_cast<std::size_t>(other)])
                        << "slot " << s;
                }
            }
            area += 0.5 * t.Det(s);
            // No vertex strictly inside the circle, beyond rounding.
            const double dxb = t.x[b] - t.x[a], dyb = t.y[b] - t.y[a];
            const double dxc = t.x[c] - t.x[a], dyc = t.y[c] - t.y[a];
            // The circle's centre as an offset (u, v) from vertex a. For a = (0, 0), b = (2, 0), c
            // = (0, 2) the determinant is 4, h is 0.125, and u = v = 8 * 0.125 = 1, so r2 is 2.
            const double h = 0.5 / t.Det(s);
            const double u = (dyc * (dxb * dxb + dyb * dyb) - dyb * (dxc * dxc + dyc * dyc)) * h;
            const double v = (dxb * (dxc * dxc + dyc * dyc) - dxc * (dxb * dxb + dyb * dyb)) * h;
            const double r2 = u * u + v * v;
            // The triangle's own points and others on the same circle are at distance r up to
            // rounding, hence the relative slack. The super-triangle's corners are not tested.
            for (std::int32_t q = 1; q <= t.n; ++q) {
                const double ex = t.x[q] - (t.x[a] + u), ey = t.y[q] - (t.y[a] + v);
                EXPECT_GE(ex * ex + ey * ey, r2 * (1.0 - 1.0e-9)) << "slot " << s << ", point " << q;
            }
        }
        // The slots tile the super-triangle without gaps or overlaps.
        const std::int32_t m = t.n;
        // The corners run lower left, lower right, top, so this area is positive and can also
        // scale the tolerance.
        const double super = 0.5 * ((t.x[m + 2] - t.x[m + 1]) * (t.y[m + 3] - t.y[m + 1]) -
                                    (t.x[m + 3] - t.x[m + 1]) * (t.y[m + 2] - t.y[m + 1]));
        EXPECT_NEAR(area, super, super * 1.0e-9);
    }
}

}  // namespace
}  // namespace scarpix
