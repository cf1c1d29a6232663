// Heights of a TIN at grid nodes: the exact side-of-line test against an
// integer determinant; planes returned exactly at projected coordinates;
// nodes on edges, vertices and the outline against nodes just outside; the
// rasterized sampler against every triangle tested at every node; the same
// bytes for any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/survey/exact_orient.h"
#include "host/survey/grid_choice.h"
#include "host/survey/sample_grid.h"

namespace scarpix::host::survey {
namespace {

// Checks Orient2d against integer arithmetic and SampleHeights against meshes whose heights are
// known: a plane, hand-placed edge cases, overlapping triangles and random TINs. Random and Square
// make repeatable meshes, MeshOfCorners and SampleOne the small hand-made ones. EveryTriangle is a
// slow reference that itself relies on Orient2d, so when both kinds of test fail, look at Orient2d
// first. A node that no triangle holds is NaN throughout, and since NaN equals nothing, it is
// tested with std::isnan before heights are compared.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// A linear congruential generator that relies on unsigned wrap-around. The same seed gives the
// same numbers with any standard library, so a failing seed can be run again. The low bits of such
// a generator are its weakest, so the top 53 are handed out.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 11;
    }
    // 53 random bits scaled by 2^-53 are exact in a double and lie in [0, 1), so 1 itself does not
    // occur.
    double Unit() { return static_cast<double>(Next()) * 0x1.0p-53; }
    // n must be positive, because it is the divisor; the result runs from 0 to n - 1.
    std::int64_t Below(std::int64_t n) { return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n)); }
};

// Points at 512000 + n 2^-30 (exact in double for |n| < 2^30): the
// determinant of the n's is exact in 64-bit integers.
TEST(Orient2d, IsTheSignOfTheExactDeterminant) {
    constexpr double Unit = 0x1.0p-30;
    Random random{7};
    int naiveWrong = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::int64_t n[6];
        // Values within about 2^28 of zero keep the differences near 2^29 and their products near
        // 2^58, so the determinant below cannot overflow.
        for (std::int64_t& v : n) v = random.Below(1 << 29) - (1 << 28);
        // c on or next to the line through a and b: a + k (b - a) / 2^s, nudged.
        const int shift = static_cast<int>(random.Below(8));
        const std::int64_t k = random.Below(1 << shift);
        // A third of the trials put c exactly on the line; the others move it by -2 to 2 units in
        // x, where 0 can come up as well.
        const std::int64_t nudge = trial % 3 == 0 ? 0 : random.Below(5) - 2;
        // The differences are rounded down to multiples of 2^shift so that the division for c has
        // no remainder. With shift 3, dx 21 becomes 16 and a step is 2, so k = 5 puts c at 10 from
        // a.
        const std::int64_t dx = (n[2] - n[0]) >> shift << shift, dy = (n[3] - n[1]) >> shift << shift;
        n[2] = n[0] + dx;
        n[3] = n[1] + dy;
        n[4] = n[0] + (dx >> shift) * k + nudge;
        n[5] = n[1] + (dy >> shift) * k;
        // Without a nudge the two products cancel to exactly 0. With dx = 16, dy = 8, shift 3, k =
        // 5 and a nudge of 1 it is 16 * 5 - 8 * 11 = -8.
        const std::int64_t det = (n[2] - n[0]) * (n[5] - n[1]) - (n[3] - n[1]) * (n[4] - n[0]);
        const int sign = det > 0 ? 1 : (det < 0 ? -1 : 0);
        double p[6];
        for (int i = 0; i < 6; ++i) p[i] = 512000 + static_cast<double>(n[i]) * Unit;
        ASSERT_EQ(Orient2d(p[0], p[1], p[2], p[3], p[4], p[5]), sign) << trial;
        // The same points in the other order turn the other way.
        ASSERT_EQ(Orient2d(p[2], p[3], p[0], p[1], p[4], p[5]), -sign) << trial;
        // This form multiplies whole coordinates near 512000 instead of differences, and its
        // rounding can outweigh a determinant so close to zero.
        const double naive = p[0] * (p[3] - p[5]) + p[2] * (p[5] - p[1]) + p[4] * (p[1] - p[3]);
        if ((naive > 0 ? 1 : (naive < 0 ? -1 : 0)) != sign) ++naiveWrong;
    }
    // The cases are hard ones: plain double arithmetic gets many wrong.
    EXPECT_GT(naiveWrong, 1000);
}

// Linear in x and y, so interpolating in any triangle with corners on it gives it back: the
// expected height does not depend on which triangle holds a node.
double Plane(double x, double y) { return 123.456 + 0.0123 * (x - 512000) - 0.0371 * (y - 5712000); }

// A square of n x n cells at (x0, y0) of side `side`, two triangles a cell,
// inner vertices moved by up to `jitter` of a cell, heights of `Plane`;
// `clockwise` gives every other triangle the other orientation.
TinMesh Square(double x0, double y0, double side, int n, double jitter, bool clockwise, std::uint64_t seed) {
    Random random{seed};
    TinMesh mesh;
    const double h = side / n;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            // The outline's vertices stay put, so the mesh covers the whole square and nodes on
            // its border still belong to it.
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            const double x = x0 + h * i + (inner ? jitter * h * (2 * random.Unit() - 1) : 0);
            const double y = y0 + h * j + (inner ? jitter * h * (2 * random.Unit() - 1) : 0);
            mesh.x.push_back(x);
            mesh.y.push_back(y);
            mesh.z.push_back(Plane(x, y));
        }
    }
    // Vertices were added with j running fastest, so with n = 9 the vertex (1, 2) has index 12.
    // This must match the loops above.
    const auto at = [n](int i, int j) { return static_cast<VertexIndex>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            // Swapping two corners reverses the turn. It is done to the second triangle of cells
            // where i + j is even, so both orientations meet along shared edges.
            if (clockwise && (i + j) % 2 == 0) std::swap(mesh.triangles.back()[1], mesh.triangles.back()[2]);
        }
    }
    return mesh;
}

TEST(SampleHeights, ReturnsAPlaneAtProjectedCoordinatesOverTheWholeSquare) {
    for (const bool clockwise : {false, true}) {
        const TinMesh mesh = Square(512000, 5712000, 100, 9, 0.4, clockwise, 3);
        // 40 steps of 2.5 span the side of 100 exactly, putting the first and last rows and
        // columns on the outline.
        const NodeGrid grid{512000, 5712000, 2.5, 41, 41};  // nodes on the outline too
        const std::vector<double> heights = SampleHeights(mesh, grid, 2);
        ASSERT_EQ(heights.size(), 41u * 41u);
        for (std::int64_t j = 0; j < grid.rows; ++j) {
            for (std::int64_t i = 0; i < grid.columns; ++i) {
                // Heights come row by row from y0, with i running fastest: node (2, 1) is at 1 *
                // 41 + 2 = 43.
                const double z = heights[static_cast<std::size_t>(j * grid.columns + i)];
                EXPECT_NEAR(z, Plane(NodeX(grid, i), NodeY(grid, j)), 1e-9) << i << " " << j << " " << clockwise;
            }
        }
    }
}

// Each triangle gets three vertices of its own. Corners that touch are therefore equal in place
// but not in index, and the sampler cannot rely on shared indices to join them.
TinMesh MeshOfCorners(const std::vector<std::array<Corner<double>, 3>>& triangles) {
    TinMesh mesh;
    for (const auto& t : triangles) {
        std::array<VertexIndex, 3> index{};
        for (std::size_t k = 0; k < 3; ++k) {
            index[k] = static_cast<VertexIndex>(mesh.x.size());
            mesh.x.push_back(t[k].x);
            mesh.y.push_back(t[k].y);
            mesh.z.push_back(t[k].z);
        }
        mesh.triangles.push_back(index);
    }
    return mesh;
}

Corner<double> On(double x, double y) { return {x, y, Plane(x, y)}; }

double SampleOne(const TinMesh& mesh, double x, double y) {
    const std::vector<double> z = SampleHeights(mesh, NodeGrid{x, y, 1, 1, 1}, 1);
    // A refused grid gives -1, which is neither NaN nor near any height expected here, so it fails
    // cases of both kinds.
    return z.empty() ? -1 : z[0];
}

TEST(SampleHeights, NodesOnTheTinHaveHeightsAndNodesOffItNone) {
    // These are binary fractions, and so are the thirds, halves and quarters of d used below. The
    // sums are exact, and a node meant to be on an edge or corner really is.
    const double x = 512000.5, y = 5712000.25, d = 7.5;
    // One double below y is a step of 2^-30, less than 1e-9. A sampler that allowed even such a
    // tolerance at the outline would take these nodes as inside.
    const double below = std::nextafter(y, 0.0);
    const double left = std::nextafter(x, 0.0);
    // A square cut along its diagonal (corner indices, counter-clockwise).
    const std::vector<std::array<Corner<double>, 3>> square = {{On(x, y), On(x + d, y), On(x + d, y + d)},
                                                               {On(x, y), On(x + d, y + d), On(x, y + d)}};
    // A fan of six triangles around (x, y), and a triangle with a long slanted outline.
    std::vector<std::array<Corner<double>, 3>> fan;
    // The ring runs counter-clockwise, and the modulo below joins the sixth point to the first, so
    // the centre is a corner of all six triangles.
    const double ring[6][2] = {{d, 0}, {d, d}, {0, d}, {-d, 0}, {-d, -d}, {0, -d}};
    for (int k = 0; k < 6; ++k)
        fan.push_back(
            {On(x, y), On(x + ring[k][0], y + ring[k][1]), On(x + ring[(k + 1) % 6][0], y + ring[(k + 1) % 6][1])});
    const std::vector<std::array<Corner<double>, 3>> slanted = {{On(x, y), On(x + 3 * d, y), On(x, y + 3 * d)}};
    const std::vector<std::array<Corner<double>, 3>> clockwise = {{On(x, y), On(x, y + 3 * d), On(x + 3 * d, y)}};
    // Three corners on one line enclose nothing, so even a node right on the middle corner gets no
    // height.
    const std::vector<std::array<Corner<double>, 3>> flat = {
        {On(x, y), On(x + d, y + d), On(x + 2 * d, y + 2 * d)}};
    // The slanted outline is where the offsets from (x, y) add up to 3d: d + 2d lies on it, while
    // 2d + 2d is beyond it though still within the triangle's bounding box.
    const struct {
        std::string name;
        std::vector<std::array<Corner<double>, 3>> triangles;
        double x, y;
        bool inside;
    } cases[] = {
        {"on the shared diagonal", square, x + d / 3, y + d / 3, true},
        {"on a shared corner", square, x + d, y + d, true},
        {"on the outline's corner", square, x, y, true},
        {"on the outline's edge", square, x + d / 4, y, true},
        {"just below the outline", square, x + d / 4, below, false},
        {"just left of the outline's corner", square, left, y, false},
        {"inside", square, x + 0.6 * d, y + 0.2 * d, true},
        {"on the fan's centre", fan, x, y, true},
        {"on a spoke of the fan", fan, x - d / 2, y, true},
        {"on a slanted spoke of the fan", fan, x - d / 4, y - d / 4, true},
        {"on a slanted outline", slanted, x + d, y + 2 * d, true},
        {"just beyond a slanted outline", slanted, x + d, std::nextafter(y + 2 * d, HUGE_VAL), false},
        {"in the box beyond a slanted outline", slanted, x + 2 * d, y + 2 * d, false},
        {"on a clockwise triangle's outline", clockwise, x + d, y + 2 * d, true},
        {"on a clockwise triangle's corner", clockwise, x + 3 * d, y, true},
        {"outside a clockwise triangle", clockwise, x + 3 * d, below, false},
        {"on a triangle of no area", flat, x + d, y + d, false},
    };
    for (const auto& c : cases) {
        const double z = SampleOne(MeshOfCorners(c.triangles), c.x, c.y);
        if (c.inside) {
            EXPECT_NEAR(z, Plane(c.x, c.y), 1e-9) << c.name;
        } else {
            EXPECT_TRUE(std::isnan(z)) << c.name << ": " << z;
        }
    }
}

// Triangles rank by their least corner, compared by x, then y, then z. Both low and high start at
// (x, y), so the height 1 beats 2 there; (x + 9, y + 5) is outside low, since 9 + 5 exceeds 10,
// and only high answers. The triangle left starts at x - 1 and so comes before low in spite of its
// greater height.
TEST(SampleHeights, TheFirstTriangleByItsCornersGivesItsHeightInAnyListing) {
    const double x = 512000, y = 5712000;
    const std::array<Corner<double>, 3> low = {{{x, y, 1}, {x + 10, y, 1}, {x, y + 10, 1}}};
    const std::array<Corner<double>, 3> high = {{{x + 10, y, 2}, {x + 10, y + 10, 2}, {x, y, 2}}};
    // Both from the corner (x, y), the lower one first: the mesh's order counts for nothing.
    EXPECT_EQ(SampleOne(MeshOfCorners({low, high}), x + 5, y + 1), 1);
    EXPECT_EQ(SampleOne(MeshOfCorners({high, low}), x + 5, y + 1), 1);
    EXPECT_EQ(SampleOne(MeshOfCorners({high, low}), x + 9, y + 5), 2);
    const std::array<Corner<double>, 3> left = {{{x - 1, y, 3}, {x + 10, y, 3}, {x + 10, y + 10, 3}}};
    EXPECT_EQ(SampleOne(MeshOfCorners({low, left}), x + 5, y + 1), 3);
    EXPECT_EQ(SampleOne(MeshOfCorners({left, low}), x + 5, y + 1), 3);
}

// Every triangle tested at every node, the first holding it (in the order
// of their corners' places, each from its least) giving the height by its
// barycentric weights.
std::vector<double> EveryTriangle(TinMesh mesh, const NodeGrid& grid) {
    // Arrays compare element by element, which gives the order by x, then y, then z. The mesh is
    // taken by value, so reordering its triangles leaves the caller's alone.
    const auto place = [&mesh](VertexIndex v) { return std::array<double, 3>{mesh.x[v], mesh.y[v], mesh.z[v]}; };
    for (auto& t : mesh.triangles) {
        const auto least =
            std::min_element(t.begin(), t.end(), [&](VertexIndex u, VertexIndex v) { return place(u) < place(v); });
        // Rotating, unlike sorting the three corners, keeps the direction of the turn: (5, 2, 7)
        // with 2 the least becomes (2, 7, 5).
        std::rotate(t.begin(), least, t.end());
    }
    std::sort(mesh.triangles.begin(), mesh.triangles.end(), [&](const auto& p, const auto& q) {
        return std::array{place(p[0]), place(p[1]), place(p[2])} <
               std::array{place(q[0]), place(q[1]), place(q[2])};
    });
    std::vector<double> heights;
    for (std::int64_t j = 0; j < grid.rows; ++j) {
        for (std::int64_t i = 0; i < grid.columns; ++i) {
            const double px = NodeX(grid, i), py = NodeY(grid, j);
            double z = Nan;
            for (const auto& t : mesh.triangles) {
                const Corner<double> a = mesh.At(t[0]), b = mesh.At(t[1]), c = mesh.At(t[2]);
                // Multiplying by the triangle's own turn lets one test serve both orientations:
                // inside a clockwise triangle each side gives -1 * -1 = 1. A side of 0 is an edge
                // and counts as inside; a turn of 0 means no area, and the triangle is passed
                // over.
                const int turn = Orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
                const int wa = Orient2d(b.x, b.y, c.x, c.y, px, py) * turn;
                const int wb = Orient2d(c.x, c.y, a.x, a.y, px, py) * turn;
                const int wc = Orient2d(a.x, a.y, b.x, b.y, px, py) * turn;
                if (turn == 0 || wa < 0 || wb < 0 || wc < 0) continue;
                // Twice the signed area; its sign cancels in the weights of a clockwise triangle.
                // For a (0, 0), b (10, 0), c (0, 10) and the node (2, 3), area is 100, u is 0.2
                // and v is 0.3.
                const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                const double u = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;  // of b
                const double v = ((a.x - px) * (b.y - py) - (a.y - py) * (b.x - px)) / area;  // of c
                z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
                // The triangles are sorted, so the first one holding the node decides and later
                // ones must not overwrite it.
                break;
            }
            heights.push_back(z);
        }
    }
    return heights;
}

// A jittered square whose vertices are half of them snapped to nodes of a
// grid, its heights random: nodes on vertices and edges everywhere.
TinMesh RandomTin(const NodeGrid& grid, std::uint64_t seed) {
    Random random{seed};
    // The square starts off the nodes and spans columns - 2 steps, so some nodes of the grid fall
    // outside it and must come out as NaN. Odd seeds mix in clockwise triangles.
    TinMesh mesh = Square(grid.x0 + 0.3 * grid.step, grid.y0 + 0.7 * grid.step,
                          grid.step * static_cast<double>(grid.columns - 2), 7, 0.45, seed % 2 == 1, seed);
    for (std::size_t v = 0; v < mesh.Vertices(); ++v) {
        if (random.Below(2) == 0) {
            // The vertex is placed through NodeX itself, so it equals the node's coordinate to the
            // last bit; with a step of 0.1, another way of computing it could round differently
            // and miss the node.
            mesh.x[v] = NodeX(grid, static_cast<std::int64_t>(std::round((mesh.x[v] - grid.x0) / grid.step)));
            mesh.y[v] = NodeY(grid, static_cast<std::int64_t>(std::round((mesh.y[v] - grid.y0) / grid.step)));
        }
        mesh.z[v] = std::round(100 * random.Unit());  // whole metres: many ties
    }
    return mesh;
}

TEST(SampleHeights, IsEveryTriangleTestedAtEveryNode) {
    // Steps of 2.5 and 1.25 are exact in binary while 0.1 is not, and the last grid has small
    // coordinates, with x on both sides of zero.
    const NodeGrid grids[] = {{512000, 5712000, 2.5, 23, 23},
                              {512000.1, 5711999.7, 0.1, 30, 31},
                              {512000.1, 5711999.7, 0.1, 30, 31, 1},
                              {-250.25, 17.5, 1.25, 21, 19}};
    // The seed runs on across the grids, so the 24 meshes all differ and odd and even seeds
    // alternate.
    std::uint64_t seed = 11;
    for (const NodeGrid& grid : grids) {
        for (int round = 0; round < 6; ++round, ++seed) {
            const TinMesh mesh = RandomTin(grid, seed);
            const std::vector<double> fast = SampleHeights(mesh, grid, 3);
            const std::vector<double> literal = EveryTriangle(mesh, grid);
            ASSERT_EQ(fast.size(), literal.size());
            std::size_t held = 0;
            for (std::size_t k = 0; k < fast.size(); ++k) {
                ASSERT_EQ(std::isnan(fast[k]), std::isnan(literal[k])) << "seed " << seed << " node " << k;
                if (std::isnan(fast[k])) continue;
                EXPECT_NEAR(fast[k], literal[k], 1e-9) << "seed " << seed << " node " << k;
                ++held;
            }
            // Two samplers that found no triangle anywhere would agree as well; more than half of
            // the nodes must really have a height.
            EXPECT_GT(held, fast.size() / 2) << seed;
        }
    }
}

TEST(SampleHeights, TheSameBytesForEveryThreadCount) {
    const NodeGrid grid{512000.1, 5711999.7, 0.1, 57, 43};
    const TinMesh mesh = RandomTin(grid, 5);
    const std::vector<double> one = SampleHeights(mesh, grid, 1);
    // The counts include 0 and one above the number of rows, 43.
    for (const unsigned threads : {2u, 7u, 0u, 100u}) {
        const std::vector<double> many = SampleHeights(mesh, grid, threads);
        ASSERT_EQ(many.size(), one.size());
        // Comparing bytes lets NaN nodes match, which == would not, and allows no difference in
        // the last bit of a height.
        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(double)), 0) << threads;
    }
}

// An empty result means that the grid was refused, here for 10^16 nodes and for a negative column
// count. An empty mesh is no such case: it gives all 4 * 3 nodes, each NaN.
TEST(SampleHeights, NothingForAGridBeyondTheLimitAndNoHeightsOnAnEmptyMesh) {
    const TinMesh mesh = Square(512000, 5712000, 100, 3, 0, false, 1);
    EXPECT_TRUE(SampleHeights(mesh, NodeGrid{512000, 5712000, 1e-6, 100'000'000, 100'000'000}, 2).empty());
    EXPECT_TRUE(SampleHeights(mesh, NodeGrid{512000, 5712000, 1, -1, 5}, 2).empty());
    const std::vector<double> none = SampleHeights(TinMesh{}, NodeGrid{512000, 5712000, 1, 4, 3}, 2);
    ASSERT_EQ(none.size(), 12u);
    for (const double z : none) EXPECT_TRUE(std::isnan(z));
}

}  // namespace
}  // namespace scarpix::host::survey
