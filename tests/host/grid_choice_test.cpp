// The default grid of a surface: a DEM's own lattice with its outer ring,
// holes allowed; otherwise a round step near the points' mean spacing on
// whole multiples over the extent; node counts that cannot overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/survey/grid_choice.h"
#include "host/survey/sample_grid.h"

namespace scarpix::host::survey {
namespace {

// Serves as an input only. A NaN equals nothing, itself included, so it could never stand as an
// expected value; the functions tested with it must answer 0.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// Nearest is by difference, not by ratio: 3.7 gives 2.5 because the midpoint of 2.5 and 5 is 3.75,
// while a ratio would change over near 3.54. The tie at 7.5 goes to the smaller step, 5. Zero,
// negative, NaN and infinite values have no round step and give 0.
TEST(NearestRoundStep, IsTheNearestOfOneTwoTwoAndAHalfAndFive) {
    const struct {
        double value, step;
    } cases[] = {{1, 1},          {1.4, 1},   {1.6, 2},         {2.2, 2},
                 {2.3, 2.5},      {3.7, 2.5}, {3.8, 5},         {7.4, 5},
                 {7.6, 10},       {7.5, 5},   {0.26, 0.25},     {0.03, 0.025},
                 {0.0012, 0.001}, {17.9, 20}, {143, 100},       {160, 200},
                 {80.3, 100},     {64.4, 50}, {512000, 500000}, {9.99e5, 1e6},
                 {0, 0},          {-3, 0},    {Nan, 0},         {std::numeric_limits<double>::infinity(), 0}};
    // The comparison is exact, so 0.26 must give the very double that the literal 0.25 stands for,
    // and 0.03 that of 0.025; a step built up by repeated multiplication could miss it in the last
    // bit.
    for (const auto& c : cases) EXPECT_EQ(NearestRoundStep(c.value), c.step) << c.value;
}

// The cases sit on both sides of the 64-bit limit. Most / 2 * 2 is 2^63 - 2 and still fits, while
// (Most / 2 + 1) * 2 is 2^63, one too many. 3,037,000,500 is the smallest whole number whose
// square passes the limit. A zero count on either side gives 0 nodes, even beside Most, and a
// negative count gives none.
TEST(NodeCount, IsTheProductOrNoneOnOverflow) {
    constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t columns, rows;
        std::optional<std::int64_t> count;
    } cases[] = {{87, 61, 87 * 61},
                 {0, 5, 0},
                 {Most, 0, 0},
                 {Most, 1, Most},
                 {Most / 2, 2, Most / 2 * 2},
                 {Most / 2 + 1, 2, std::nullopt},
                 {3'037'000'500, 3'037'000'500, std::nullopt},
                 {-1, 5, std::nullopt},
                 {5, -1, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(NodeCount(NodeGrid{0, 0, 1, c.columns, c.rows}), c.count) << c.columns << " x " << c.rows;
    }
}

// The points of a lattice as a TIN: two triangles a cell whose four corners
// all have points; `hole` says which places have none.
template <typename Hole>
TinMesh Lattice(const std::vector<double>& xs, const std::vector<double>& ys, Hole hole) {
    TinMesh mesh;
    // Maps place (i, j) to its vertex at i * ys.size() + j. A hole keeps NoVertex, which the
    // triangle loop below looks for.
    std::vector<VertexIndex> index(xs.size() * ys.size(), NoVertex);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        for (std::size_t j = 0; j < ys.size(); ++j) {
            if (hole(i, j)) continue;
            // Must be read before the push below, since the current size of mesh.x is the index
            // the new vertex will get. Vertices run up one column after another, so without holes
            // vertex 0 lies at (xs[0], ys[0]).
            index[i * ys.size() + j] = static_cast<VertexIndex>(mesh.x.size());
            mesh.x.push_back(xs[i]);
            mesh.y.push_back(ys[j]);
            // Heights run from 0 to 10, and neighbours along either axis or the diagonal a-c
            // differ by at least 1. A height sampled one node off therefore cannot pass the 1e-9
            // tolerance used below.
            mesh.z.push_back(static_cast<double>((i * 7 + j * 3) % 11));  // whole metres
        }
    }
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const VertexIndex a = index[i * ys.size() + j], b = index[(i + 1) * ys.size() + j];
            const VertexIndex c = index[(i + 1) * ys.size() + j + 1], d = index[i * ys.size() + j + 1];
            // One missing corner drops both triangles of the cell, so no triangle reaches into a
            // hole.
            if (a == NoVertex || b == NoVertex || c == NoVertex || d == NoVertex) continue;
            // The diagonal runs from a to c, and both triangles turn counter-clockwise as long as
            // xs and ys ascend.
            mesh.triangles.push_back({a, b, c});
            mesh.triangles.push_back({a, c, d});
        }
    }
    return mesh;
}

// Places as a DEM's text writes them: x0 + i step printed with `decimals` and read back.
std::vector<double> Places(double x0, double step, int count, int decimals) {
    std::vector<double> places;
    for (int i = 0; i < count; ++i) {
        char text[64];
        // Going through text gives the double nearest to the decimal, as a reader of the file
        // would get it. The sum x0 + i * step can differ from it in the last bit, because a step
        // such as 0.1 has no exact binary form.
        std::snprintf(text, sizeof text, "%.*f", decimals, x0 + i * step);
        places.push_back(std::stod(text));
    }
    return places;
}

// `decimals` has to be enough to write every x0 + i * step in full. Centres at 512000.005 need
// three; with two the printed places would be rounded off their lattice.
struct LatticeCase {
    std::string name;
    double x0, y0, step;
    int decimals;
};

// Several origins are no whole multiple of their step: 512000.25 at 0.5, 487012.5 at 25 and -43 at
// 2. A grid that started on multiples of the step would miss these points, so the origin has to
// come from the data.
const LatticeCase LatticeCases[] = {
    {"whole metres", 512000, 5712000, 1, 0},     {"half metres at cell centres", 512000.25, 5712000.25, 0.5, 2},
    {"decimetres", 512000.1, 5711999.7, 0.1, 1}, {"centimetre centres", 512000.005, 5712000.015, 0.01, 3},
    {"25 m", 487012.5, 5699987.5, 25, 1},        {"local metres below zero", -43, -12, 2, 0}};

// Every vertex a node of the grid, exactly; every node with a vertex sampled at its height.
void ExpectNodesAtTheVertices(const TinMesh& mesh, const NodeGrid& grid, const std::string& what) {
    const std::vector<double> heights = SampleHeights(mesh, grid, 2);
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::size_t v = 0; v < mesh.Vertices(); ++v) {
        // Rounds instead of truncating, because a quotient such as 2.9999999 belongs to node 3.
        const std::int64_t i = static_cast<std::int64_t>(std::llround((mesh.x[v] - grid.x0) / grid.step));
        const std::int64_t j = static_cast<std::int64_t>(std::llround((mesh.y[v] - grid.y0) / grid.step));
        // Guards the index into `heights` below. A failed ASSERT leaves only this helper, so the
        // caller goes on with its next case.
        ASSERT_TRUE(i >= 0 && i < grid.columns && j >= 0 && j < grid.rows) << what << " vertex " << v;
        EXPECT_EQ(NodeX(grid, i), mesh.x[v]) << what << " vertex " << v;
        EXPECT_EQ(NodeY(grid, j), mesh.y[v]) << what << " vertex " << v;
        // Heights lie row by row, j * columns + i, whereas Lattice numbers its vertices column by
        // column.
        EXPECT_NEAR(heights[static_cast<std::size_t>(j * grid.columns + i)], mesh.z[v], 1e-9) << what << " " << v;
        // Collects the distinct nodes. If two vertices fell on one node, as with too coarse a
        // step, the set would end up smaller than the vertex count.
        seen.insert({i, j});
    }
    EXPECT_EQ(seen.size(), mesh.Vertices()) << what;
}

TEST(DefaultNodeGrid, IsTheLatticeOfADemOuterRingIncluded) {
    for (const LatticeCase& c : LatticeCases) {
        const TinMesh mesh = Lattice(Places(c.x0, c.step, 87, c.decimals), Places(c.y0, c.step, 61, c.decimals),
                                     [](std::size_t, std::size_t) { return false; });
        const NodeGrid grid = DefaultNodeGrid(mesh);
        EXPECT_EQ(grid.columns, 87) << c.name;
        EXPECT_EQ(grid.rows, 61) << c.name;
        EXPECT_EQ(grid.x0, mesh.x.front()) << c.name;
        EXPECT_EQ(grid.y0, mesh.y.front()) << c.name;
        // The step may be off by a rounding error of 1e-12 of itself; the node places computed
        // from the grid may not, and are compared exactly in ExpectNodesAtTheVertices.
        EXPECT_NEAR(grid.step, c.step, 1e-12 * c.step) << c.name;
        ExpectNodesAtTheVertices(mesh, grid, c.name);
    }
}

TEST(DefaultNodeGrid, IsTheLatticeOfADemWithHoles) {
    // No data in a block inside, along part of the left edge and at three corners.
    const auto hole = [](std::size_t i, std::size_t j) {
        // Column 0 keeps rows 25 to 55 and row 0 keeps columns 1 to 80, so each edge of the
        // lattice still has points. Every remaining point also keeps at least one whole cell,
        // without which its node would have no height to compare.
        return (i >= 20 && i < 40 && j >= 10 && j < 30) || (i == 0 && j < 25) || (i < 5 && j > 55) ||
               (i > 80 && j < 3) || (i > 83 && j > 57);
    };
    for (const LatticeCase& c : LatticeCases) {
        const std::vector<double> xs = Places(c.x0, c.step, 87, c.decimals);
        const std::vector<double> ys = Places(c.y0, c.step, 61, c.decimals);
        const TinMesh mesh = Lattice(xs, ys, hole);
        const NodeGrid grid = DefaultNodeGrid(mesh);
        // The points around the holes still span every column and row.
        EXPECT_EQ(grid.columns, 87) << c.name;
        EXPECT_EQ(grid.rows, 61) << c.name;
        // Compared with xs and ys, not with the first vertex as in the test above: the corner is a
        // hole here, and the first vertex lies in row 25.
        EXPECT_EQ(grid.x0, xs.front()) << c.name;
        EXPECT_EQ(grid.y0, ys.front()) << c.name;
        ExpectNodesAtTheVertices(mesh, grid, c.name);
        // A hole's nodes away from any triangle have no height.
        const std::vector<double> heights = SampleHeights(mesh, grid, 3);
        // Row 20, column 30 lies well inside the block of columns 20 to 39 and rows 10 to 29. The
        // nearest triangles end at columns 19 and 40 and rows 9 and 30.
        EXPECT_TRUE(std::isnan(heights[static_cast<std::size_t>(20 * grid.columns + 30)])) << c.name;
    }
}

TEST(DefaultNodeGrid, IsNoLatticeForPointsOffOne) {
    const std::vector<double> xs = Places(512000, 1, 40, 0);
    const std::vector<double> ys = Places(5712000, 1, 30, 0);
    const auto none = [](std::size_t, std::size_t) { return false; };
    TinMesh moved = Lattice(xs, ys, none);
    // With 30 rows to a column, vertex 100 is column 3, row 10.
    moved.x[100] += 0.3;                                            // one point off its place
    // A NodeGrid has one step for both axes, so cells of 1 m by 2 m cannot be its lattice.
    TinMesh oblong = Lattice(xs, Places(5712000, 2, 30, 0), none);  // 1 m by 2 m cells
    // A millimetre survey lies on a lattice of 1 mm, almost all of it holes.
    TinMesh millimetres = Lattice(Places(512000.001, 7.919, 20, 3), Places(5712000.003, 5.313, 20, 3), none);
    for (const TinMesh* mesh : {&moved, &oblong, &millimetres}) {
        const NodeGrid grid = DefaultNodeGrid(*mesh);
        // Whole multiples of a round step instead.
        EXPECT_EQ(grid.step, NearestRoundStep(grid.step));
        // fmod is exact, so a zero remainder can be asked for only where the step is exact in
        // binary, such as 1, 5 or 0.25. With 0.1 even 512000 would leave a remainder.
        EXPECT_EQ(std::fmod(grid.x0, grid.step), 0);
    }
}

TEST(DefaultNodeGrid, IsNoLatticeForADenseMillimetreSurvey) {
    // 40,000 points over 50 x 50 m to the millimetre: a place in most of the
    // 50,000 columns and rows of 1 mm, but at one node in 60,000.
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> mm(0, 50000);
    // The set drops repeated draws, so the loop goes on until there are 40,000 different places.
    std::set<std::pair<int, int>> drawn;
    while (drawn.size() < 40000) drawn.insert({mm(random), mm(random)});
    GridPlaces places;
    for (const auto& [i, j] : drawn) {
        places.x.push_back(512000 + i / 1000.0);
        places.y.push_back(5712000 + j / 1000.0);
    }
    // Set by hand, since GridPlaces has no triangles to sum: 50 m x 50 m. The mean spacing is then
    // sqrt(2500 / 40000) = 0.25, already a round step.
    places.area = 2500;
    const NodeGrid grid = DefaultNodeGrid(places);
    // The round step nearest the mean spacing of 0.25 m.
    EXPECT_EQ(grid.step, NearestRoundStep(std::sqrt(places.area / 40000)));
    EXPECT_EQ(std::fmod(grid.x0, grid.step), 0);
}

// The area of the mesh's triangles, summed independently (shoelace about the origin of the strip).
double AreaOf(const TinMesh& mesh, double ox, double oy) {
    // Coordinates are taken relative to (ox, oy), because products of numbers near 512,000 and
    // 5,712,000 would lose the small differences that make up the area. The absolute value is
    // taken for each triangle, so its turning sense does not matter.
    double area = 0;
    for (const auto& t : mesh.triangles) {
        double twice = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const VertexIndex p = t[k], q = t[(k + 1) % 3];
            twice += (mesh.x[p] - ox) * (mesh.y[q] - oy) - (mesh.x[q] - ox) * (mesh.y[p] - oy);
        }
        area += std::fabs(twice) / 2;
    }
    return area;
}

TEST(DefaultNodeGrid, SurveyAlongAThinStripHasAStepNearTheMeanSpacing) {
    // 155 points scattered over a strip 10 km long and 120 m wide, running
    // at `angle` across a projected extent (a river's survey).
    std::uint64_t state = 5;
    // A linear congruential generator whose unsigned overflow wraps by definition. The top 53 bits
    // scaled by 2^-53 give a value from 0 up to but not including 1, the same on every platform.
    // The state runs on from one angle to the next, so each angle gets its own scatter.
    const auto unit = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (const double angle : {0.0, 0.5, 0.9, 1.5}) {
        TinMesh mesh;
        const int along = 31, across = 5;
        for (int i = 0; i < along; ++i) {
            for (int j = 0; j < across; ++j) {
                // Points on the rim stay unshifted, so the outline keeps its 10,000 m x 120 m.
                // Inner points move by at most 50 m along and 5 m across, little against the
                // spacings of 333 m and 30 m, so cells do not fold over.
                const bool inner = i > 0 && j > 0 && i + 1 < along && j + 1 < across;
                const double s = 10000.0 * i / (along - 1) + (inner ? 100 * (unit() - 0.5) : 0);
                const double t = 120.0 * j / (across - 1) + (inner ? 10 * (unit() - 0.5) : 0);
                mesh.x.push_back(std::round((512000 + s * std::cos(angle) - t * std::sin(angle)) * 1000) / 1000);
                mesh.y.push_back(std::round((5712000 + s * std::sin(angle) + t * std::cos(angle)) * 1000) / 1000);
                mesh.z.push_back(50 + 0.001 * s);
            }
        }
        for (int i = 0; i + 1 < along; ++i) {
            for (int j = 0; j + 1 < across; ++j) {
                const auto at = [&](int a, int b) { return static_cast<VertexIndex>(a * across + b); };
                mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
        // About sqrt(1,200,000 / 155) = 88 m, which rounds to 100. At angle 0.9 the bounding box
        // is some 6.3 km x 7.9 km, and its area would suggest about 567 m, so the area has to come
        // from the triangles.
        const double spacing = std::sqrt(AreaOf(mesh, 512000, 5712000) / static_cast<double>(along * across));
        const NodeGrid grid = DefaultNodeGrid(mesh);
        EXPECT_EQ(grid.step, NearestRoundStep(spacing)) << angle;
        // These bounds follow from the round steps. Rounding down loses most just below a
        // midpoint, 7.5 to 5, a factor of 1.5; rounding up gains most just above one, 7.6 to 10,
        // at most 4/3.
        EXPECT_GE(grid.step, spacing / 1.5) << angle;
        EXPECT_LE(grid.step, spacing * 4 / 3) << angle;
        // On whole multiples of the step, over every point.
        EXPECT_EQ(std::fmod(grid.x0, grid.step), 0) << angle;
        EXPECT_EQ(std::fmod(grid.y0, grid.step), 0) << angle;
        for (std::size_t v = 0; v < mesh.Vertices(); ++v) {
            EXPECT_LE(grid.x0, mesh.x[v]);
            EXPECT_LE(grid.y0, mesh.y[v]);
            EXPECT_GE(NodeX(grid, grid.columns - 1), mesh.x[v]);
            EXPECT_GE(NodeY(grid, grid.rows - 1), mesh.y[v]);
        }
    }
}

TEST(NodeGridWithStep, CoversTheExtentWithNoNodeToSpare) {
    const struct {
        double minX, minY, maxX, maxY, step;
    } cases[] = {{512000.3, 5712000.7, 512100.3, 5712050.1, 0.1},
                 {512000, 5712000, 512100, 5712050, 2.5},
                 {-17.25, -3.5, 12.75, 0, 0.25},
                 {512345.678, 5712345.678, 512346, 5712346, 5},
                 {1e-3, 2e-3, 3e-3, 4e-3, 1e-4},
                 {512000, 5712000, 512000.05, 5712000.05, 1000}};
    for (const auto& c : cases) {
        TinMesh mesh;
        mesh.x = {c.minX, c.maxX, c.maxX, c.minX};
        mesh.y = {c.minY, c.minY, c.maxY, c.maxY};
        mesh.z = {0, 0, 0, 0};
        mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
        const NodeGrid grid = NodeGridWithStep(mesh, c.step);
        const std::string what = std::to_string(c.minX) + " step " + std::to_string(c.step);
        EXPECT_EQ(grid.step, c.step) << what;
        EXPECT_LE(grid.x0, c.minX) << what;
        EXPECT_LE(grid.y0, c.minY) << what;
        // With the check on x0 above, this leaves one choice: the last multiple of the step not
        // beyond the minimum.
        EXPECT_GT(grid.x0 + c.step, c.minX) << what;
        EXPECT_GT(grid.y0 + c.step, c.minY) << what;
        EXPECT_GE(NodeX(grid, grid.columns - 1), c.maxX) << what;
        EXPECT_GE(NodeY(grid, grid.rows - 1), c.maxY) << what;
        // The last node but one must fall short of the maximum, or the last would be spare. Each
        // case has a maximum above its minimum, so there are at least two columns and rows: a 5 cm
        // extent at step 1000 has nodes at 512000 and 513000.
        EXPECT_LT(NodeX(grid, grid.columns - 2), c.maxX) << what;
        EXPECT_LT(NodeY(grid, grid.rows - 2), c.maxY) << what;
        // The first node a whole number of steps from zero.
        const double steps = grid.x0 / c.step;
        // The quotient is rounded, as 0.1 is not exact in binary, so it is held to a tolerance
        // instead of an fmod of 0.
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << what;
    }
}

TEST(NodeGridWithStep, NodesOfADecimalStepAreTheDecimalsAsRead) {
    TinMesh mesh;
    mesh.x = {512000.33, 512010.33, 512000.33};
    mesh.y = {5711999.77, 5711999.77, 5712009.77};
    mesh.z = {0, 0, 0};
    mesh.triangles = {{0, 1, 2}};
    const NodeGrid grid = NodeGridWithStep(mesh, 0.1);
    // 512000.33 goes down to 512000.3 and 512010.33 up to 512010.4, which is 101 steps and 102
    // nodes. The rows count the same from 5711999.7 to 5712009.8, so one loop serves both axes.
    ASSERT_EQ(grid.columns, 102);
    ASSERT_EQ(grid.rows, 102);
    for (std::int64_t k = 0; k < grid.columns; ++k) {
        // The expected place is read from text such as "5120003e-1", free of the error that adding
        // k * 0.1 to the origin could bring.
        EXPECT_EQ(NodeX(grid, k), std::stod(std::to_string(5120003 + k) + "e-1")) << k;
        EXPECT_EQ(NodeY(grid, k), std::stod(std::to_string(57119997 + k) + "e-1")) << k;
    }
}

TEST(NodeGridWithStep, AStepTooSmallForTheExtentGivesACountBeyondTheLimit) {
    TinMesh mesh;
    mesh.x = {512000, 612000, 512000};
    mesh.y = {5712000, 5712000, 5812000};
    mesh.z = {0, 0, 0};
    mesh.triangles = {{0, 1, 2}};
    for (const double step : {1e-3, 1e-9, 1e-300, 5e-324}) {
        const std::optional<std::int64_t> count = NodeCount(NodeGridWithStep(mesh, step));
        // Either answer will do. At 1e-3 the 100 km sides give about 1e16 nodes, which fits in 64
        // bits but is over the limit; at 1e-9 the product of about 1e28 overflows and there is no
        // count.
        EXPECT_TRUE(!count || *count > MaxGridNodes) << step;
    }
    for (const double step : {0.0, -1.0, Nan, std::numeric_limits<double>::infinity()}) {
        // A step that cannot make a grid gives 0 nodes, not a missing count: an empty optional
        // would fail this comparison.
        EXPECT_EQ(NodeCount(NodeGridWithStep(mesh, step)), 0) << step;
    }
    EXPECT_EQ(NodeCount(NodeGridWithStep(TinMesh{}, 1)), 0);
    EXPECT_EQ(NodeCount(DefaultNodeGrid(TinMesh{})), 0);
}

}  // namespace
}  // namespace scarpix::host::survey
