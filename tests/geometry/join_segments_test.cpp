#include "geometry/join_segments.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/triangle.h"
#include "reference/literal_join_segments.h"

namespace scarpix {
namespace {

using VertexLists = std::vector<std::vector<std::int32_t>>;

struct JoinCase {
    const char* name;
    std::vector<Corner<double>> points;  // two per segment, in file order
    VertexLists polylines;               // point numbers of each polyline, in writing order
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

SegmentEnds EndsOf(const std::vector<Corner<double>>& points) {
    SegmentEnds ends;
    for (const Corner<double>& p : points) {
        ends.x.entries.push_back(p.x);
        ends.y.entries.push_back(p.y);
        ends.z.entries.push_back(p.z);
    }
    ends.n = std::int32_t(points.size());
    return ends;
}

class JoinSegmentsCase : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinSegmentsCase, GivesThePolylinesInWritingOrder) {
    SegmentEnds ends = EndsOf(GetParam().points);
    EXPECT_EQ(testing::Nested(JoinSegments(ends)), GetParam().polylines);
    for (std::int32_t k = 1; k <= ends.n; ++k) EXPECT_EQ(ends.marks[k], 0) << "marks of " << k;
}

constexpr Corner<double> C{0, 0, 0};

// Up to nine points only the insertion pass orders them, so coincident ends
// are paired in file order.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinSegmentsCase,
    ::testing::Values(
        JoinCase{"NoSegments", {}, {}}, JoinCase{"OneSegment", {{1, 2, 3}, {4, 5, 6}}, {{1, 2}}},
        JoinCase{"CommonEndWalkedAcross", {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{1, 3, 4}}},
        JoinCase{"SecondSegmentWalkedBackwards", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {5, 0, 0}}, {{1, 4, 3}}},
        JoinCase{"EqualXAndYButNotZ", {{0, 0, 0}, {5, 0, 0}, {5, 0, 1}, {10, 0, 0}}, {{1, 2}, {3, 4}}},
        // A loop comes after every open polyline, though it starts earlier.
        JoinCase{"LoopAfterOpenPolyline",
                 {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 10, 0}, {0, 0, 0}, {20, 0, 0}, {30, 0, 0}},
                 {{7, 8}, {1, 3, 5, 6}}},
        // X: ends 2-4 and 6-8 are paired; each walk continues with the next
        // matched end above the one it arrives at.
        JoinCase{"FourEndsAtOnePoint",
                 {{-5, 0, 0}, C, {0, 5, 0}, C, {5, 0, 0}, C, {0, -5, 0}, C},
                 {{1, 4, 3}, {5, 8, 7}}},
        // T reached through Q = (-5, 5, 0): ends 3 and 6 at C are paired, 7
        // stays open. Arriving at 6, the upward search passes the open end 7
        // and the downward one finds 3.
        JoinCase{"ThreeEndsAtOnePointReachedFromAbove",
                 {{-10, 0, 0}, {-5, 5, 0}, C, {0, -5, 0}, {-5, 5, 0}, C, C, {5, 0, 0}},
                 {{1, 5, 3, 4}, {7, 8}}}),
    [](const ::testing::TestParamInfo<JoinCase>& row) { return row.param.name; });

// Five segments from C, every point with x = 0: the ordering by x puts ten
// equal keys as 1, 9, 8, 7, 6, 5, 4, 3, 2, 10, so the ends at C are paired
// 1-9 and 7-5 and end 3 stays open. File order would pair 1-3 and 5-7.
TEST(JoinSegments, PairsCoincidentEndsInTheOrderByX) {
    SegmentEnds ends = EndsOf({C, {0, 1, 0}, C, {0, 2, 0}, C, {0, 3, 0}, C, {0, 4, 0}, C, {0, 5, 0}});
    EXPECT_EQ(testing::Nested(JoinSegments(ends)), (VertexLists{{2, 5, 6}, {3, 4}, {8, 9, 10}}));
}

}  // namespace
}  // namespace scarpix
