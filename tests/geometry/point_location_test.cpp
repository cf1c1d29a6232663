#include "geometry/point_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scarpix {
namespace {

Triangle<float> Flat(float x1, float y1, float x2, float y2, float x3, float y3, float z = 0) {
    return {{x1, y1, z}, {x2, y2, z}, {x3, y3, z}};
}

TriangleList ListOf(std::vector<Triangle<float>> triangles) {
    TriangleList list;
    list.entries = std::move(triangles);
    return list;
}

// Triangle (0, 0), (10, 0), (10, 10): f = 1/200 in single precision lies
// about 1.1e-10 below 0.005, so u = v = 1000 f = 5 - 1.1e-7 (stored centre
// rounds to 5) and r2 = 2 u^2 = 50 - 2.2e-6, whose nearest single-precision
// value is 50 - 2^-18. The corner (0, 0) then lies just outside the circle.
TEST(BuildCircumcircleTable, CounterClockwiseTriangleGetsItsCircumscribedCircle) {
    const TriangleList list = ListOf({Flat(0, 0, 10, 0, 10, 10)});
    const CircumcircleTable table = BuildCircumcircleTable(list);
    ASSERT_EQ(table.circles.Count(), 1);
    EXPECT_EQ(table.circles[1].cx, 5.0f);
    EXPECT_EQ(table.circles[1].cy, 5.0f);
    EXPECT_EQ(table.circles[1].r2, 50.0f - 0x1p-18f);
    EXPECT_EQ(LocatePoint(list, table, 0.0, 0.0, 1), NoEntry);
}

// Clockwise, collinear and coinciding corners are all rejected alike, in
// either arithmetic: r2 = 0 and the centre at the first corner.
TEST(BuildCircumcircleTable, RejectsTrianglesNotCounterClockwise) {
    const TriangleList triangles = ListOf({
        Flat(0, 0, 10, 0, 0, 10),   // counter-clockwise
        Flat(1, 2, 1, 12, 11, 12),  // clockwise
        Flat(3, 4, 5, 4, 9, 4),     // collinear
        Flat(0, 0, 10, 0, 10, 0),   // two corners at one place
    });
    for (const CircleArithmetic arithmetic : {CircleArithmetic::Single, CircleArithmetic::Double}) {
        const CircumcircleTable table = BuildCircumcircleTable(triangles, arithmetic);
        EXPECT_GT(table.circles[1].r2, 0.0f);
        for (std::int32_t t = 1; t <= 4; ++t) {
            Circumcircle circle{};
            EXPECT_EQ(CircleOfTriangle(triangles[t], arithmetic, circle), t == 1) << t;
            EXPECT_EQ(circle.r2, table.circles[t].r2) << t;
            if (t == 1) continue;
            EXPECT_EQ(table.circles[t].r2, 0.0f) << t;
            EXPECT_EQ(table.circles[t].cx, triangles[t].p1.x) << t;
            EXPECT_EQ(table.circles[t].cy, triangles[t].p1.y) << t;
        }
    }
}

// Corners at 0.1f and 1000.1f: the exact difference 999.99997558... rounds
// to 1000 in single precision, so the single-precision centre lies at
// 0.1f + 500 = 500.1f, while the double-precision difference puts it at
// 500.09998779..., which rounds to the single-precision value just below.
TEST(BuildCircumcircleTable, DifferencesHeldInTheChosenPrecision) {
    const float a = 0.1f;
    const float b = 1000.1f;
    const TriangleList triangles = ListOf({Flat(a, a, b, a, a, b)});
    const Circumcircle single = BuildCircumcircleTable(triangles).circles[1];
    const Circumcircle twice = BuildCircumcircleTable(triangles, CircleArithmetic::Double).circles[1];
    EXPECT_EQ(single.cx, 500.1f);
    EXPECT_EQ(single.cy, 500.1f);
    EXPECT_EQ(single.r2, 500000.0f);
    EXPECT_EQ(twice.cx, 500.0999755859375f);
    EXPECT_EQ(twice.cy, 500.0999755859375f);
    EXPECT_LT(twice.r2, 500000.0f);
}

// Each triangle either contains the probe point (1, 1) or lies far away;
// which one is returned shows the order in which candidates are tried.
struct OrderCase {
    std::string contains;  // 'x' for a triangle that contains the point, one character per triangle
    std::int32_t start;
    std::int32_t expected;
};

class CandidateOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CandidateOrder, UpwardFromTheStartThenDownward) {
    const OrderCase& c = GetParam();
    std::vector<Triangle<float>> triangles;
    for (char mark : c.contains) {
        triangles.push_back(mark == 'x' ? Flat(0, 0, 10, 0, 0, 10) : Flat(20, 20, 30, 20, 20, 30));
    }
    const TriangleList list = ListOf(triangles);
    const CircumcircleTable table = BuildCircumcircleTable(list);
    EXPECT_EQ(LocatePoint(list, table, 1.0, 1.0, c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(PointLocation, CandidateOrder,
                         ::testing::Values(OrderCase{"", 1, NoEntry},       // no triangle at all
                                           OrderCase{".....", 1, NoEntry},  // none contains it
                                           OrderCase{"xxxxx", 3, 3},        // the start first
                                           OrderCase{".x...", 1, 2},        // upward from 1
                                           OrderCase{"xx..x", 3, 5},        // whole upward run first
                                           OrderCase{"xx...", 3, 2},        // then s - 1 first
                                           OrderCase{"x....", 5, 1}));      // down to 1

struct ProbeCase {
    double x;
    double y;
    bool inside;
};

class EdgeTests : public ::testing::TestWithParam<ProbeCase> {};

// Triangle (0, 0), (10, 0), (0, 10): every edge test is inclusive.
TEST_P(EdgeTests, BorderCountsAsInside) {
    const ProbeCase& c = GetParam();
    const TriangleList list = ListOf({Flat(0, 0, 10, 0, 0, 10)});
    const CircumcircleTable table = BuildCircumcircleTable(list);
    EXPECT_EQ(LocatePoint(list, table, c.x, c.y, 1), c.inside ? 1 : NoEntry);
}

INSTANTIATE_TEST_SUITE_P(PointLocation, EdgeTests,
                         ::testing::Values(ProbeCase{2, 3, true},          // interior
                                           ProbeCase{5, 0, true},          // on p1 -> p2
                                           ProbeCase{5, 5, true},          // on p2 -> p3
                                           ProbeCase{0, 5, true},          // on p3 -> p1
                                           ProbeCase{5, -1e-9, false},     // just below p1 -> p2
                                           ProbeCase{5, 5 + 1e-9, false},  // just beyond p2 -> p3
                                           ProbeCase{-1e-9, 5, false},     // just left of p3 -> p1
                                           ProbeCase{9, 9, false}));       // inside the circle only

// The triangle (0, 0), (1, 0), (0, 7) has its circle centre at (0.5, 3.5).
// f = 1/14 rounded to single precision is about 3.2e-9 above 1/14, so
// cy = 49 f rounds up to 3.5 + 2^-22, while r2 = 2500 f^2 keeps only about
// 1e-6 above 12.5: the corners (0, 0) and (1, 0) lie outside the stored
// circle and are not located; the corner (0, 7) lies inside it.
TEST(PointLocation, CornerCanFailTheCircleTestThroughRounding) {
    const TriangleList list = ListOf({Flat(0, 0, 1, 0, 0, 7)});
    const CircumcircleTable table = BuildCircumcircleTable(list);
    EXPECT_EQ(table.circles[1].cy, 3.5f + 0x1p-22f);
    EXPECT_EQ(LocatePoint(list, table, 0.0, 0.0, 1), NoEntry);
    EXPECT_EQ(LocatePoint(list, table, 1.0, 0.0, 1), NoEntry);
    EXPECT_EQ(LocatePoint(list, table, 0.0, 7.0, 1), 1);
}

// A collinear triangle passes the three edge tests everywhere on its line,
// and its first corner lies on its empty circle: only r2 > 0 keeps it out.
TEST(PointLocation, RejectedTriangleNeverContainsAPoint) {
    const TriangleList list = ListOf({Flat(0, 0, 5, 0, 10, 0)});
    const CircumcircleTable table = BuildCircumcircleTable(list);
    EXPECT_EQ(LocatePoint(list, table, 0.0, 0.0, 1), NoEntry);
}

TEST(PointLocation, SurfaceFilterSkipsTrianglesOfTheOtherSurface) {
    const TriangleList list = ListOf({Flat(0, 0, 10, 0, 0, 10), Flat(0, 0, 10, 0, 0, 10)});
    const CircumcircleTable table = BuildCircumcircleTable(list, CircleArithmetic::Double);
    NumberedArray<std::uint8_t> flags;
    flags.entries = {0, 1};
    EXPECT_EQ(LocatePoint(list, table, 1.0, 1.0, 1, {&flags, 1}), 2);
    EXPECT_EQ(LocatePoint(list, table, 1.0, 1.0, 2, {&flags, 0}), 1);
    EXPECT_EQ(LocatePoint(list, table, 1.0, 1.0, 2), 2);
}

// The plane z = 2x + 3y + 1 over an oblique triangle: each corner gives its
// own z exactly (two weights are zero there), interior points the plane.
TEST(InterpolateHeight, CornersGiveTheirHeightsAndInsideThePlane) {
    const Triangle<float> t{{1, 1, 6}, {9, 2, 25}, {3, 8, 31}};
    EXPECT_EQ(InterpolateHeight(t, 1, 1), 6.0);
    EXPECT_EQ(InterpolateHeight(t, 9, 2), 25.0);
    EXPECT_EQ(InterpolateHeight(t, 3, 8), 31.0);
    EXPECT_DOUBLE_EQ(InterpolateHeight(t, 4, 3), 18.0);
    EXPECT_DOUBLE_EQ(InterpolateHeight(t, 6, 1.5), 17.5);
}

TEST(SampleHeight, CarriesTheStartTriangleAndGivesNoDataOutside) {
    // z = x + y over the square (0, 0) .. (10, 10), split along its diagonal.
    const TriangleList list =
        ListOf({{{0, 0, 0}, {10, 0, 10}, {10, 10, 20}}, {{0, 0, 0}, {10, 10, 20}, {0, 10, 10}}});
    const CircumcircleTable table = BuildCircumcircleTable(list);
    std::int32_t start = 1;
    EXPECT_EQ(SampleHeight(list, table, 3, 7, start), 10.0f);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(SampleHeight(list, table, 11, 5, start), NoDataValue);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(SampleHeight(list, table, 7, 3, start), 10.0f);
    EXPECT_EQ(start, 1);

    const TriangleList none;
    start = 1;
    EXPECT_EQ(SampleHeight(none, BuildCircumcircleTable(none), 0, 0, start), NoDataValue);
    EXPECT_EQ(start, 1);
}

}  // namespace
}  // namespace scarpix
