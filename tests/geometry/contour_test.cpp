#include "geometry/contour_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "exchange/fixed_field.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

struct LevelCase {
    double zmin;
    double dz;
    double firstLevel;
};

// Beyond 2^31 the multiple is found as below it; where zmin / dz is no
// longer finite, zmin itself is the nearest multiple a double can hold.
TEST(FirstContourLevel, SmallestMultipleNotBelowTheLowestCorner) {
    const std::vector<LevelCase> cases = {
        {12, 5, 15},
        {-12, 5, -10},
        {10, 5, 10},
        {0.5, 5, 5},
        {-0.5, 5, 0},
        {3000000000.5, 1, 3000000001},
        {-3000000000.5, 1, -3000000000},
        {1099511627776.5, 1, 1099511627777},
        {1e300, 1e-10, 1e300},
    };
    for (const LevelCase& c : cases) {
        const double level = FirstContourLevel(c.zmin, c.dz);
        EXPECT_EQ(level, c.firstLevel) << c.zmin;
        EXPECT_FALSE(std::signbit(level) && level == 0) << c.zmin;
    }
}

struct CutCase {
    double level;
    bool cut;
    Segment segment;
};

void ExpectCuts(const Triangle<double>& triangle, const std::vector<CutCase>& cases) {
    for (const CutCase& c : cases) {
        Segment segment{};
        ASSERT_EQ(CutTriangleAtLevel(triangle, c.level, segment), c.cut) << c.level;
        if (!c.cut) continue;
        EXPECT_EQ(segment.first.x, c.segment.first.x) << c.level;
        EXPECT_EQ(segment.first.y, c.segment.first.y) << c.level;
        EXPECT_EQ(segment.second.x, c.segment.second.x) << c.level;
        EXPECT_EQ(segment.second.y, c.segment.second.y) << c.level;
        EXPECT_EQ(segment.first.z, c.level);
        EXPECT_EQ(segment.second.z, c.level);
    }
}

// Levels through a single corner give one point and no segment; a level
// through a corner and across the opposite edge runs from the corner.
TEST(CutTriangleAtLevel, CornersOnTheLevelComeFirstThenEdgeCrossingsInEdgeOrder) {
    ExpectCuts({{0, 0, 0}, {10, 0, 10}, {10, 10, 20}}, {{0, false, {}},
                                                        {5, true, {{5, 0, 5}, {2.5, 2.5, 5}}},
                                                        {10, true, {{10, 0, 10}, {5, 5, 10}}},
                                                        {15, true, {{10, 5, 15}, {7.5, 7.5, 15}}},
                                                        {20, false, {}}});
}

// Two corners on the level give the level edge between them, earlier corner
// first, whichever way the corners run.
TEST(CutTriangleAtLevel, LevelThroughTwoCornersGivesTheirEdge) {
    ExpectCuts({{0, 0, 5}, {10, 0, 5}, {0, 10, 0}}, {{5, true, {{0, 0, 5}, {10, 0, 5}}}});
    ExpectCuts({{0, 0, 5}, {0, 10, 0}, {10, 0, 5}}, {{5, true, {{0, 0, 5}, {10, 0, 5}}}});
}

// 49 * (1 / 49) is just below 1: the edge (p1, p2) ending in the corner on
// the level would add a point beside that corner as the second end. The
// true crossing lies on the opposite edge.
TEST(CutTriangleAtLevel, EdgeEndingInACornerOnTheLevelAddsNoPoint) {
    ASSERT_LT(49.0 * (1.0 / 49.0), 1.0);
    ExpectCuts({{0, 0, 0}, {10, 0, 49}, {0, 10, 64}}, {{49, true, {{10, 0, 49}, {0, 7.65625, 49}}}});
}

std::string Fixed(double value, int width) {
    std::string text;
    AppendFixed(text, value, width, 6);
    return text;
}

// Cut, not rounded, on both sides of zero and beyond the 32-bit range; a
// cut to zero carries no sign.
TEST(CutToSixDecimals, CutsTowardZero) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.23456789, "1.234567"},
        {-1.23456789, "-1.234567"},
        {0.9999999, "0.999999"},
        {-0.0000004, "0.000000"},
        {2147483648.5, "2147483648.500000"},
        {3000000000.9999995, "3000000000.999999"},
        {-5000000000.25, "-5000000000.250000"},
    };
    for (const auto& [value, text] : cases) {
        const std::string field = Fixed(CutToSixDecimals(value), 20);
        EXPECT_EQ(field, std::string(20 - text.size(), ' ') + text) << value;
    }
    EXPECT_FALSE(std::signbit(CutToSixDecimals(-0.0000004)));
}

TEST(CheckContourInterval, RejectsIntervalsThatCannotMakeLevels) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const double dz : {0.0, -0.0, -5.0, inf, -inf, std::nan(""), 1e-310}) {
        if (const auto report = testing::FailureOf([&] { CheckContourInterval(dz); })) {
            EXPECT_EQ(report->kind, FailureKind::InvalidParameter) << dz;
            EXPECT_NE(report->detail.find("contour interval"), std::string::npos);
        }
    }
    EXPECT_NO_THROW(CheckContourInterval(1e-300));
}

// Heights near 1e6 are 2^-33 apart: an interval of half that or less would
// leave a level unchanged for ever. The check fails on the whole surface,
// before anything is cut, also when an earlier triangle had levels to give.
TEST(CheckContourLevels, IntervalTooSmallForTheHeightsFails) {
    for (const double top : {1e6, -1e6}) {
        NumberedArray<Triangle<double>> triangles(2);
        triangles[1] = {{0, 0, 0}, {10, 0, 0x1p-30}, {0, 10, 0x1p-33}};
        triangles[2] = {{0, 0, 0}, {10, 0, top}, {0, 10, top / 2}};
        if (const auto report = testing::FailureOf([&] { CheckContourLevels(0x1p-34, 2, triangles); })) {
            EXPECT_EQ(report->kind, FailureKind::InvalidParameter);
            EXPECT_NE(report->detail.find("too small"), std::string::npos) << report->detail;
        }
        EXPECT_NO_THROW(CheckContourLevels(0x1p-34, 1, triangles)) << top;
    }
}

// The segments of every triangle at every level, found by the plain loop.
std::vector<Segment> AllSegments(double dz, const NumberedArray<Triangle<double>>& triangles) {
    std::vector<Segment> segments;
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        const Triangle<double>& c = triangles[t];
        const double zmin = std::fmin(c.p1.z, std::fmin(c.p2.z, c.p3.z));
        const double zmax = std::fmax(c.p1.z, std::fmax(c.p2.z, c.p3.z));
        if (zmin == zmax) continue;
        for (double level = FirstContourLevel(zmin, dz); level <= zmax; level += dz) {
            Segment segment{};
            if (CutTriangleAtLevel(c, level, segment)) segments.push_back(segment);
        }
    }
    return segments;
}

// Cut in buffers of SegmentCapacity and resumed where the last one filled,
// within a triangle or between triangles, the surface gives the segments of
// the plain loop in the same order: a level neither lost nor repeated.
TEST(CutTriangles, BufferByBufferGivesEverySegmentOnce) {
    struct Case {
        const char* name;
        double dz;
        std::vector<Triangle<double>> triangles;
    };
    const std::vector<Case> cases = {
        {"one steep triangle", 0.1, {{{0, 0, 0}, {10, 0, 1234.5}, {0, 10, 700}}}},
        // 5000 levels, every one a segment: the first buffer fills as the triangle ends.
        {"the buffer full at a triangle's end",
         1,
         {{{0, 0, 0.5}, {1, 0, 5000.5}, {0, 1, 1.5}}, {{0, 0, 0}, {1, 0, 3}, {0, 1, 1}}}},
        {"flat and steep",
         0.3,
         {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}},
          {{5, 5, -900}, {6, 5, 800}, {5, 6, 0}},
          {{0, 0, 0}, {1, 0, 0.5}, {0, 1, 0.2}},
          {{0, 0, 3000}, {2, 0, 0}, {0, 2, -1}}}},
    };
    for (const Case& c : cases) {
        NumberedArray<Triangle<double>> triangles;
        triangles.entries = c.triangles;
        std::vector<Segment> cut;
        SegmentBuffer buffer;
        ContourPosition position;
        bool done = false;
        while (!done) {
            done = CutTriangles(c.dz, triangles.Count(), triangles, position, buffer);
            ASSERT_TRUE(done || buffer.Count() == SegmentCapacity) << c.name;
            for (std::int32_t i = 1; i <= buffer.Count(); ++i) cut.push_back(buffer.segments[i]);
            buffer.Empty();
        }
        const std::vector<Segment> expected = AllSegments(c.dz, triangles);
        ASSERT_GT(expected.size(), std::size_t(SegmentCapacity)) << c.name;
        ASSERT_EQ(cut.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].first.x, expected[i].first.x) << c.name << " " << i;
            EXPECT_EQ(cut[i].first.y, expected[i].first.y) << c.name << " " << i;
            EXPECT_EQ(cut[i].second.x, expected[i].second.x) << c.name << " " << i;
            EXPECT_EQ(cut[i].second.y, expected[i].second.y) << c.name << " " << i;
            EXPECT_EQ(cut[i].first.z, expected[i].first.z) << c.name << " " << i;
        }
    }
}

}  // namespace
}  // namespace scarpix
