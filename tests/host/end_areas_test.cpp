// Areas between two sections against hand-worked closed forms: level and
// sloping lines, crossings inside a span and at a vertex, vertices of one
// section between the other's, gaps; the end-area table worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/survey/end_areas.h"

namespace scarpix::host::survey {
namespace {

using Pieces = std::vector<SectionPiece>;

// Each case is run at two heights and both ways round. In the zigzag the ground falls from 2 to -2
// between offsets 1 and 2 and crosses the level design at 1.5, so cut and fill are both triangles
// of base 1.5 and height 2, area 1.5.
TEST(EndAreaSections, MatchTheAreasWorkedByHand) {
    const struct {
        std::string name;
        Pieces ground, design;
        // The width counts the offsets where both sections exist, whether or not they differ: the
        // coinciding sections give width 2 with no area, and the gapped ground meets the design on
        // -5 to -2 and 2 to 5, width 6.
        double cut, fill, width;
    } cases[] = {
        {"level over level", {{{{-10, 5}, {20, 5}}}}, {{{{-10, 3}, {20, 3}}}}, 60, 0, 30},
        {"a slope crossing inside a span", {{{{-10, -10}, {20, 20}}}}, {{{{-10, 0}, {20, 0}}}}, 200, 50, 30},
        {"a slope crossing at a vertex", {{{{-10, -10}, {0, 0}, {20, 20}}}}, {{{{-10, 0}, {20, 0}}}}, 200, 50, 30},
        {"a zigzag", {{{{0, 0}, {1, 2}, {2, -2}, {3, 0}}}}, {{{{0, 0}, {3, 0}}}}, 1.5, 1.5, 3},
        {"the design's vertices between the ground's",
         {{{{0, 0}, {4, 4}}}},
         {{{{0, 1}, {1, 1}, {3, 3}, {4, 2}}}},
         1,
         0.5,
         4},
        {"gaps in the ground", {{{{-10, 1}, {-2, 1}}}, {{{2, 1}, {10, 1}}}}, {{{{-5, 0}, {5, 0}}}}, 6, 0, 6},
        {"no overlap", {{{{0, 1}, {1, 1}}}}, {{{{2, 0}, {3, 0}}}}, 0, 0, 0},
        {"coinciding", {{{{0, 1}, {2, 3}}}}, {{{{0, 1}, {1, 2}, {2, 3}}}}, 0, 0, 2},
    };
    for (const auto& c : cases) {
        // Raising both sections by the same height leaves their differences, and so the expected
        // areas, as they were.
        for (const double lift : {0.0, 1234.5}) {
            // Takes the pieces by value, so the case's own sections stay unlifted for the next
            // call.
            const auto lifted = [lift](Pieces pieces) {
                for (SectionPiece& piece : pieces) {
                    for (SectionPoint& p : piece.points) p.z += lift;
                }
                return pieces;
            };
            const std::string what = c.name + " lifted " + std::to_string(lift);
            const SectionAreas a = AreasBetween(lifted(c.ground), lifted(c.design));
            EXPECT_NEAR(a.cut, c.cut, 1e-9) << what;
            EXPECT_NEAR(a.fill, c.fill, 1e-9) << what;
            EXPECT_NEAR(a.width, c.width, 1e-12) << what;
            // The other way round cut and fill change places.
            const SectionAreas b = AreasBetween(lifted(c.design), lifted(c.ground));
            EXPECT_NEAR(b.cut, c.fill, 1e-9) << what;
            EXPECT_NEAR(b.fill, c.cut, 1e-9) << what;
        }
    }
}

// From 0 to 10 the cut is (2 + 4) / 2 * 10 = 30 and the fill (0 + 1) / 2 * 10 = 5; from 10 to 25
// both are 30. The mass haul is the running cut less fill: 25, then still 25. The first row has no
// station before it, so its volumes are zero.
TEST(EndAreaVolumes, AverageTheEndAreasAndRunTheSums) {
    const std::vector<StationAreas> stations{{0, {2, 0, 0}}, {10, {4, 1, 0}}, {25, {0, 3, 0}}};
    const struct {
        double cut, fill, totalCut, totalFill, massHaul;
    } expected[] = {{0, 0, 0, 0, 0}, {30, 5, 30, 5, 25}, {30, 30, 60, 35, 25}};
    const std::vector<EndAreaRow> rows = EndAreaVolumes(stations);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Chainage and areas are compared exactly, as the table passes them on unchanged; the
        // computed volumes are allowed a few units in the last place.
        EXPECT_EQ(rows[k].chainage, stations[k].chainage) << k;
        EXPECT_EQ(rows[k].cutArea, stations[k].areas.cut) << k;
        EXPECT_EQ(rows[k].fillArea, stations[k].areas.fill) << k;
        EXPECT_DOUBLE_EQ(rows[k].cut, expected[k].cut) << k;
        EXPECT_DOUBLE_EQ(rows[k].fill, expected[k].fill) << k;
        EXPECT_DOUBLE_EQ(rows[k].totalCut, expected[k].totalCut) << k;
        EXPECT_DOUBLE_EQ(rows[k].totalFill, expected[k].totalFill) << k;
        EXPECT_DOUBLE_EQ(rows[k].massHaul, expected[k].massHaul) << k;
    }
    EXPECT_TRUE(EndAreaVolumes({}).empty());
}

}  // namespace
}  // namespace scarpix::host::survey
