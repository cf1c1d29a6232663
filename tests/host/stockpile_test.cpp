// A stockpile's base and volume on a TIN of a cone: a polygonal pyramid,
// whose volume over its toe is a third of the toe polygon's area times its
// height exactly, checked also against the prisms of its triangles and near
// pi r^2 h / 3; on level and on tilted ground, for every kind of base.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/survey/clipped_volume.h"
#include "host/survey/stockpile_base.h"

namespace scarpix::host::survey {
namespace {

// The tests build a cone of known volume, hand its toe ring to StockpileBase for each kind of
// base, and measure the surface against that base with ExactVolumeWithin. The toe's area and the
// pyramid's volume have closed formulas, so the results are held to a relative 1e-9. On level
// ground every kind must give the same base; on tilted ground the kinds part, and each has its own
// expected net volume. Cone fills the mesh and the toe together, so the toe's corners coincide
// with mesh vertices.
constexpr double Pi = 3.14159265358979323846;
constexpr double Radius = 30, Height = 12;
constexpr int Sectors = 96, Rings = 10;

using Ground = std::function<double(double, double)>;

// The cone on the ground: rings of vertices at radius r k / Rings with the
// cone's height above the ground, one more of ground at 2 r; the toe ring's
// vertices (their z 0: the base takes the surface's heights).
TinMesh Cone(double cx, double cy, const Ground& ground, std::vector<Corner<double>>& toe) {
    // The mesh has the apex and 11 rings of 96, so 1057 vertices. The toe is appended to, not
    // cleared, so callers pass an empty vector.
    TinMesh mesh;
    const auto add = [&](double x, double y, double z) {
        mesh.x.push_back(x);
        mesh.y.push_back(y);
        mesh.z.push_back(z);
        return static_cast<VertexIndex>(mesh.x.size() - 1);
    };
    // The apex must be added first: the fan below uses index 0 for it, and the index formula
    // starts the rings at 1.
    add(cx, cy, ground(cx, cy) + Height);
    for (int k = 1; k <= Rings + 1; ++k) {
        const double rho = k <= Rings ? Radius * k / Rings : 2 * Radius;
        for (int j = 0; j < Sectors; ++j) {
            const double a = 2 * Pi * j / Sectors;
            const double x = cx + rho * std::cos(a), y = cy + rho * std::sin(a);
            // The height falls evenly with the radius: ring 5 is at radius 15 and 6 above the
            // ground, ring 10 is on it. The facets of a sector therefore lie in one plane, which
            // makes the body a true pyramid.
            add(x, y, ground(x, y) + (k <= Rings ? Height * (1 - static_cast<double>(k) / Rings) : 0));
            if (k == Rings) toe.push_back({x, y, 0});
        }
    }
    const auto at = [](int ring, int j) {
        // The remainder closes the ring: at(1, 96) is vertex 1 again, while at(2, 0) is 97.
        return static_cast<VertexIndex>(1 + (ring - 1) * Sectors + (j % Sectors));
    };
    for (int j = 0; j < Sectors; ++j) mesh.triangles.push_back({0, at(1, j), at(1, j + 1)});
    for (int k = 1; k <= Rings; ++k) {
        for (int j = 0; j < Sectors; ++j) {
            // Each quad between two rings is cut from its inner corner j to its outer corner j +
            // 1. Both halves run counterclockwise like the fan, so TwiceArea is positive for them.
            // The last pass joins the toe to the ground ring.
            mesh.triangles.push_back({at(k, j), at(k + 1, j), at(k + 1, j + 1)});
            mesh.triangles.push_back({at(k, j), at(k + 1, j + 1), at(k, j + 1)});
        }
    }
    return mesh;
}

double TwiceArea(const Triangle<double>& t) {
    // Measured in plan, ignoring z, and signed: (0, 0), (2, 0), (0, 2) gives 4, and the reverse
    // order gives -4.
    return (t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y);
}

void ExpectClose(double actual, double expected, double scale, const std::string& what) {
    // The tolerance is relative to the expected value, but never to less than scale. With scale 0
    // an expected value of 0 would demand exact equality.
    EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max(std::fabs(expected), scale))
        << what << ": " << actual << " against " << expected;
}

TEST(StockpileBase, AConeOnLevelGroundHasItsPyramidsVolumeOnEveryBase) {
    // The toe is 96 triangles from the centre, each r * r * sin(2 pi / 96) / 2, together about
    // 2825.4; times 12 / 3 the pyramid holds about 11301.7.
    const double toeArea = Sectors / 2.0 * Radius * Radius * std::sin(2 * Pi / Sectors);
    const double pyramid = toeArea * Height / 3;
    // The inscribed polygon loses about 0.07 percent against the circle, which fits within 1e-3.
    EXPECT_NEAR(pyramid / (Pi * Radius * Radius * Height / 3), 1, 1e-3);
    // With the ground at 100 the toe's lowest, mean, fitted and own heights coincide with the
    // given level, so one expected volume serves all five.
    const BaseChoice choices[] = {{BaseKind::lowest, 0},
                                  {BaseKind::mean, 0},
                                  {BaseKind::plane, 0},
                                  {BaseKind::toe, 0},
                                  {BaseKind::level, 100}};
    const double offsets[][2] = {{0, 0}, {512000, 5712000}};
    for (const auto& o : offsets) {
        std::vector<Corner<double>> toe;
        const TinMesh cone = Cone(
            o[0] + 40, o[1] + 40, [](double, double) { return 100; }, toe);
        const std::vector<Triangle<double>> surface = TrianglesOf(cone);
        // The prisms of the triangles inside the toe over the level 100.
        double prisms = 0;
        for (const auto& t : surface) {
            // A triangle inside the toe has at least one corner above 100. Those outside lie
            // wholly at 100 and would add nothing.
            if (t.p1.z > 100 || t.p2.z > 100 || t.p3.z > 100)
                prisms += TwiceArea(t) / 2 * ((t.p1.z + t.p2.z + t.p3.z) / 3 - 100);
        }
        ExpectClose(prisms, pyramid, 0, "prisms");
        for (const BaseChoice& choice : choices) {
            const std::string what =
                "base " + std::to_string(static_cast<int>(choice.kind)) + " at " + std::to_string(o[0]);
            const std::vector<Triangle<double>> base = StockpileBase(cone, toe, choice);
            // A simple polygon of n corners splits into n - 2 triangles, here 94 for 96.
            ASSERT_EQ(base.size(), toe.size() - 2) << what;
            double area = 0;
            for (const auto& t : base) {
                // The area is signed, so a base triangle turned clockwise would lower the sum and
                // show as a wrong area.
                area += TwiceArea(t) / 2;
                for (const Corner<double>& c : {t.p1, t.p2, t.p3}) EXPECT_NEAR(c.z, 100, 1e-9) << what;
            }
            ExpectClose(area, toeArea, 0, what + " base area");
            // The surface reaches out to twice the radius; the toe limits the measurement to the
            // pile.
            const ExactVolumes v = ExactVolumeWithin(surface, base, {toe});
            ExpectClose(v.cut, pyramid, 0, what + " volume");
            ExpectClose(v.cut, prisms, 0, what + " volume against the prisms");
            EXPECT_LE(v.fill, 1e-9 * pyramid) << what;
            ExpectClose(v.overlapArea, toeArea, 0, what + " area");
        }
    }
}

// The cone's height is added to the tilted ground, so its volume over that ground is still the
// pyramid's. Expected volumes for the other bases differ by the toe's area times the base's mean
// distance below the ground.
TEST(StockpileBase, OnTiltedGroundThePlaneAndTheToeFollowTheGround) {
    const double cx = 512040, cy = 5712040;
    const Ground ground = [&](double x, double y) { return 100 + 0.05 * (x - cx) - 0.03 * (y - cy); };
    std::vector<Corner<double>> toe;
    const TinMesh cone = Cone(cx, cy, ground, toe);
    const std::vector<Triangle<double>> surface = TrianglesOf(cone);
    const double toeArea = Sectors / 2.0 * Radius * Radius * std::sin(2 * Pi / Sectors);
    const double pyramid = toeArea * Height / 3;
    double lowest = HUGE_VAL;
    for (const Corner<double>& c : toe) lowest = std::min(lowest, ground(c.x, c.y));
    // The ground's mean over the toe polygon and over its vertices is its height at the centre.
    const struct {
        std::string name;
        BaseChoice choice;
        // The level 97 lies 3 below the ground's mean of 100 and so adds 3 times the toe's area. A
        // flat base at the mean cuts through the tilted ground, giving both cut and fill, but they
        // balance in the net volume.
        double net;
        bool onGround;  // the base's corners on the ground
    } cases[] = {
        {"plane", {BaseKind::plane, 0}, pyramid, true},
        {"toe", {BaseKind::toe, 0}, pyramid, true},
        {"mean", {BaseKind::mean, 0}, pyramid, false},
        {"lowest", {BaseKind::lowest, 0}, pyramid + toeArea * (100 - lowest), false},
        {"level 97", {BaseKind::level, 97}, pyramid + toeArea * 3, false},
    };
    const std::vector<double> heights = ToeHeights(cone, toe);
    ASSERT_EQ(heights.size(), toe.size());
    // The toe's own z is 0, so these heights can come only from the surface.
    for (std::size_t k = 0; k < toe.size(); ++k) EXPECT_NEAR(heights[k], ground(toe[k].x, toe[k].y), 1e-9) << k;
    for (const auto& c : cases) {
        const std::vector<Triangle<double>> base = StockpileBase(cone, toe, c.choice);
        ASSERT_EQ(base.size(), toe.size() - 2) << c.name;
        for (const auto& t : base) {
            for (const Corner<double>& p : {t.p1, t.p2, t.p3}) {
                if (c.onGround) {
                    EXPECT_NEAR(p.z, ground(p.x, p.y), 1e-9) << c.name;
                }
            }
        }
        const ExactVolumes v = ExactVolumeWithin(surface, base, {toe});
        ExpectClose(v.net, c.net, pyramid, c.name + " net volume");
        // Cut alone equals the pyramid when the base lies on the ground, since nothing of the pile
        // is then below it.
        if (c.onGround) ExpectClose(v.cut, pyramid, 0, c.name + " volume");
    }
}

// The surface ends at radius 60, so (100, 0) has no height to take. Two corners or three on one
// line enclose no area. The level kind is not tried here.
TEST(StockpileBase, IsEmptyWhereNoBaseCanBeMade) {
    std::vector<Corner<double>> toe;
    const TinMesh cone = Cone(
        0, 0, [](double, double) { return 100; }, toe);
    const struct {
        std::string name;
        std::vector<Corner<double>> toe;
    } cases[] = {
        {"two vertices", {{0, 0, 0}, {10, 0, 0}}},
        {"a vertex off the surface", {{0, 0, 0}, {100, 0, 0}, {0, 10, 0}}},
        {"on one line", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}},
    };
    for (const auto& c : cases) {
        for (const BaseKind kind : {BaseKind::lowest, BaseKind::mean, BaseKind::plane, BaseKind::toe})
            EXPECT_TRUE(StockpileBase(cone, c.toe, {kind, 0}).empty()) << c.name;
    }
    // A vertex off the surface yields NaN in its own place in the list, which a caller must test
    // for before using the heights.
    EXPECT_TRUE(std::isnan(ToeHeights(cone, {{100, 0, 0}}).front()));
}

}  // namespace
}  // namespace scarpix::host::survey
