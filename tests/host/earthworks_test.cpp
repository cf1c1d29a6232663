// Sections along an alignment at projected coordinates through to the
// end-area table: two planes give the closed-form section areas at every
// station and end-area volumes equal to the exact volume inside the
// corridor wherever the areas vary linearly; a prismatic embankment on
// level ground gives its trapezoid at every station.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "earthworks_meshes.h"
#include "host/survey/alignment.h"
#include "host/survey/clipped_volume.h"
#include "host/survey/end_areas.h"

namespace scarpix::host::survey {
namespace {

using earthworks_test::GridMesh;

// A straight alignment of 100 m from (512010, 5712020) heading (0.6, 0.8);
// sections 15 m to the left and 25 m to the right.
constexpr double Sx = 512010, Sy = 5712020, Ux = 0.6, Uy = 0.8, Nx = 0.8, Ny = -0.6;  // N: to the right
constexpr double Left = 15, Right = 25;

double Offset(double x, double y) { return (x - Sx) * Nx + (y - Sy) * Ny; }

void ExpectClose(double actual, double expected, double scale, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max(std::fabs(expected), scale))
        << what << ": " << actual << " against " << expected;
}

// The rows of the end-area table and the stations' areas.
std::vector<EndAreaRow> Table(const TinMesh& ground, const TinMesh& design, const std::vector<Station>& stations,
                              double left, double right, std::vector<SectionAreas>& areas) {
    std::vector<StationAreas> at;
    for (const Station& s : stations) {
        const SectionAreas a =
            AreasBetween(CrossSection(ground, s, left, right), CrossSection(design, s, left, right));
        areas.push_back(a);
        at.push_back({s.chainage, a});
    }
    return EndAreaVolumes(at);
}

TEST(EndAreaAlongAlignment, TwoPlanesGiveExactSectionsAndTheCorridorsVolume) {
    using Plane = std::function<double(double, double)>;
    const Plane design = [](double x, double y) { return 95 - 0.01 * (x - Sx) + 0.005 * (y - Sy); };
    const struct {
        std::string name;
        Plane difference;  // ground less design
        bool linearAreas;  // cut and fill areas linear in chainage: end areas exact
        double cut, fill;  // the areas at each station where constant, else negative
    } cases[] = {
        {"ground above the design", [](double x, double y) { return 5 + 0.03 * (x - Sx) + 0.005 * (y - Sy); }, true,
         -1, -1},
        {"crossing along the alignment", [](double x, double y) { return 0.1 * (Offset(x, y) - 4); }, true,
         0.1 * 21 * 21 / 2, 0.1 * 19 * 19 / 2},
        {"crossing it obliquely", [](double x, double y) { return 0.2 + 0.05 * (x - Sx) - 0.03 * (y - Sy); }, false,
         -1, -1},
    };
    const std::vector<Station> stations = StationsEvery({{Sx, Sy, 0}, {Sx + 100 * Ux, Sy + 100 * Uy, 0}}, 10);
    ASSERT_EQ(stations.size(), 11u);
    const TinMesh designMesh = GridMesh(Sx - 60, Sy - 40, 12.5, 16, 16, design, nullptr, 0.2, 21);
    for (const auto& c : cases) {
        const TinMesh ground = GridMesh(
            Sx - 60, Sy - 40, 10, 20, 20, [&](double x, double y) { return design(x, y) + c.difference(x, y); },
            nullptr, 0.2, 22);
        std::vector<SectionAreas> areas;
        const std::vector<EndAreaRow> rows = Table(ground, designMesh, stations, Left, Right, areas);
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const std::string what = c.name + " at " + std::to_string(stations[k].chainage);
            // The difference is linear: its integral over the section is the width times its middle value.
            const double mx = stations[k].x + (Right - Left) / 2 * Nx, my = stations[k].y + (Right - Left) / 2 * Ny;
            const double net = (Left + Right) * c.difference(mx, my);
            ExpectClose(areas[k].cut - areas[k].fill, net, 1, what + " net area");
            ExpectClose(areas[k].width, Left + Right, 1, what + " width");
            if (c.cut >= 0) {
                ExpectClose(areas[k].cut, c.cut, 1, what + " cut area");
                ExpectClose(areas[k].fill, c.fill, 1, what + " fill area");
            }
        }
        const ExactVolumes exact =
            ExactVolumeWithin(TrianglesOf(ground), TrianglesOf(designMesh), {CorridorRing(stations, Left, Right)});
        const double scale = exact.cut + exact.fill;
        ExpectClose(exact.overlapArea, 100 * (Left + Right), 1, c.name + " corridor area");
        ExpectClose(rows.back().massHaul, exact.net, scale, c.name + " net volume");
        if (c.linearAreas) {
            ExpectClose(rows.back().totalCut, exact.cut, scale, c.name + " cut volume");
            ExpectClose(rows.back().totalFill, exact.fill, scale, c.name + " fill volume");
        }
    }
}

TEST(EndAreaAlongAlignment, APrismaticEmbankmentGivesItsTrapezoidAtEveryStation) {
    // Top 10 m wide 3 m above level ground, batters 2 : 1 to the toe 11 m out.
    const double offsets[] = {-30, -11, -5, 5, 11, 30};
    const double heights[] = {100, 100, 103, 103, 100, 100};
    TinMesh design;
    for (int row = 0; row <= 12; ++row) {
        const double chainage = -10.0 + 10 * row;
        for (std::size_t k = 0; k < 6; ++k) {
            design.x.push_back(Sx + chainage * Ux + offsets[k] * Nx);
            design.y.push_back(Sy + chainage * Uy + offsets[k] * Ny);
            design.z.push_back(heights[k]);
        }
    }
    for (VertexIndex row = 0; row < 12; ++row) {
        for (VertexIndex k = 0; k < 5; ++k) {
            const VertexIndex a = row * 6 + k;
            design.triangles.push_back({a, a + 1, a + 7});
            design.triangles.push_back({a, a + 7, a + 6});
        }
    }
    const TinMesh ground = GridMesh(
        Sx - 60, Sy - 40, 10, 20, 20, [](double, double) { return 100; }, nullptr, 0.2, 5);
    const std::vector<Station> stations = StationsEvery({{Sx, Sy, 0}, {Sx + 100 * Ux, Sy + 100 * Uy, 0}}, 10);
    std::vector<SectionAreas> areas;
    const std::vector<EndAreaRow> rows = Table(ground, design, stations, 20, 20, areas);
    const double trapezoid = (10.0 + 22.0) / 2 * 3;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const std::string what = "station " + std::to_string(stations[k].chainage);
        ExpectClose(areas[k].fill, trapezoid, 1, what + " fill area");
        EXPECT_LE(areas[k].cut, 1e-9) << what;
        if (k > 0) ExpectClose(rows[k].fill, trapezoid * 10, 1, what + " fill volume");
    }
    ExpectClose(rows.back().massHaul, -trapezoid * 100, 1, "mass haul");
    const ExactVolumes exact =
        ExactVolumeWithin(TrianglesOf(ground), TrianglesOf(design), {CorridorRing(stations, 20, 20)});
    ExpectClose(exact.fill, trapezoid * 100, 1, "exact fill");
    ExpectClose(rows.back().totalFill, exact.fill, 1, "end areas against the exact fill");
}

}  // namespace
}  // namespace scarpix::host::survey
