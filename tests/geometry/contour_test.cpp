#include "geometry/contour_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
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
// leave a level unchanged for ever. The run ends before anything is
// written, also when an earlier triangle had levels to give.
TEST(ContourTriangles, IntervalTooSmallForTheHeightsFailsBeforeWriting) {
    testing::ExchangeDir dir;
    const std::string old = "old contours\r\n";
    testing::WriteBytes(dir / "SCXCONT.3DF", old);
    for (const double top : {1e6, -1e6}) {
        NumberedArray<Triangle<double>> triangles(2);
        triangles[1] = {{0, 0, 0}, {10, 0, 0x1p-30}, {0, 10, 0x1p-33}};
        triangles[2] = {{0, 0, 0}, {10, 0, top}, {0, 10, top / 2}};
        SegmentBuffer buffer;
        {
            OutputFile contourFile((dir / "SCXCONT.3DF").string());
            try {
                ContourTriangles(0x1p-34, 2, triangles, buffer, contourFile);
                ADD_FAILURE() << top;
            } catch (const FailureReport& report) {
                EXPECT_EQ(report.kind, FailureKind::InvalidParameter);
                EXPECT_NE(report.detail.find("too small"), std::string::npos) << report.detail;
            }
        }
        EXPECT_EQ(buffer.count, 0);
        EXPECT_EQ(testing::ReadBytes(dir / "SCXCONT.3DF"), old);
    }
}

}  // namespace
}  // namespace scarpix
