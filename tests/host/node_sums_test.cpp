// The grid method's sums over sampled heights: a table of literal nodes,
// parallel planes a metre apart at projected coordinates (cells x step^2),
// a surface against itself (all unchanged), and compensated sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/survey/grid_choice.h"
#include "host/survey/node_sums.h"
#include "host/survey/sample_grid.h"

namespace scarpix::host::survey {
namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

TEST(SumNodeGrid, SumsTheNodesBothSurfacesHold) {
    const struct {
        std::string name;
        std::vector<double> first, second;
        double step;
        NodeSums expected;
    } cases[] = {
        {"cut, fill, unchanged and outside", {3, 1, 5, Nan, 2}, {2, 3, 5, 1, Nan}, 2, {4, 8, -4, 4, 4, 4, 3, 2}},
        {"a zero difference is not cut", {7, 7}, {7, 7}, 0.5, {0, 0, 0, 0, 0, 0.5, 2, 0}},
        {"the longer list's nodes past the shorter one are outside", {1, 1, 1}, {0}, 1, {1, 0, 1, 1, 0, 0, 1, 2}},
        {"no nodes", {}, {}, 1, {}},
    };
    for (const auto& c : cases) {
        const NodeSums s = SumNodeGrid(c.first, c.second, c.step);
        const NodeSums& e = c.expected;
        EXPECT_EQ(s.cut, e.cut) << c.name;
        EXPECT_EQ(s.fill, e.fill) << c.name;
        EXPECT_EQ(s.net, e.net) << c.name;
        EXPECT_EQ(s.cutArea, e.cutArea) << c.name;
        EXPECT_EQ(s.fillArea, e.fillArea) << c.name;
        EXPECT_EQ(s.unchangedArea, e.unchangedArea) << c.name;
        EXPECT_EQ(s.nodes, e.nodes) << c.name;
        EXPECT_EQ(s.outside, e.outside) << c.name;
    }
}

TEST(SumNodeGrid, SumsAreCompensated) {
    // Plainly summed the ones vanish in 1e16 (its spacing is 2).
    std::vector<double> first = {1e16};
    first.insert(first.end(), 1000, 1);
    const NodeSums s = SumNodeGrid(first, std::vector<double>(first.size(), 0), 1);
    EXPECT_EQ(s.cut, 1e16 + 1000);
}

// A square over [x0, x0 + side]^2 of n x n cells, two triangles each, at
// the heights of one tilted plane raised by `raise`; `flip` turns the diagonals.
TinMesh TiltedSquare(double x0, double y0, double side, int n, double raise, bool flip) {
    constexpr double Px = 512000, Py = 5712000;
    TinMesh mesh;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const double x = x0 + side * i / n, y = y0 + side * j / n;
            mesh.x.push_back(x);
            mesh.y.push_back(y);
            mesh.z.push_back(87.25 + 0.021 * (x - Px) - 0.013 * (y - Py) + raise);
        }
    }
    const auto at = [n](int i, int j) { return static_cast<VertexIndex>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (flip) {
                mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                mesh.triangles.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    }
    return mesh;
}

TEST(SumNodeGrid, ParallelPlanesAMetreApartAreCellsTimesStepSquared) {
    const double x0 = 512000, y0 = 5712000;
    const TinMesh upper = TiltedSquare(x0, y0, 200, 7, 1, false);
    const TinMesh lower = TiltedSquare(x0 + 50, y0 + 50, 100, 5, 0, true);  // within the upper one
    for (const double step : {2.5, 0.5, 1.0 / 3}) {
        const NodeGrid grid = NodeGridWithStep(upper, step);
        const std::vector<double> a = SampleHeights(upper, grid, 2);
        const std::vector<double> b = SampleHeights(lower, grid, 2);
        // The lower square's nodes counted independently: those within it, edges included.
        std::int64_t inside = 0;
        for (std::int64_t j = 0; j < grid.rows; ++j) {
            for (std::int64_t i = 0; i < grid.columns; ++i) {
                const double x = NodeX(grid, i), y = NodeY(grid, j);
                inside += x >= x0 + 50 && x <= x0 + 150 && y >= y0 + 50 && y <= y0 + 150;
            }
        }
        const double cells = static_cast<double>(inside) * step * step;
        const std::string what = "step " + std::to_string(step);
        const NodeSums s = SumNodeGrid(a, b, step);
        EXPECT_EQ(s.nodes, inside) << what;
        EXPECT_EQ(s.outside, grid.columns * grid.rows - inside) << what;
        EXPECT_NEAR(s.cut, cells, 1e-9 * cells) << what;
        EXPECT_EQ(s.fill, 0) << what;
        EXPECT_NEAR(s.net, cells, 1e-9 * cells) << what;
        EXPECT_DOUBLE_EQ(s.cutArea, cells) << what;
        EXPECT_EQ(s.fillArea + s.unchangedArea, 0) << what;
        const NodeSums back = SumNodeGrid(b, a, step);
        EXPECT_NEAR(back.fill, cells, 1e-9 * cells) << what;
        EXPECT_DOUBLE_EQ(back.fillArea, cells) << what;
        // Against itself every node is unchanged ground.
        const NodeSums same = SumNodeGrid(a, a, step);
        EXPECT_EQ(same.cut + same.fill + same.cutArea + same.fillArea, 0) << what;
        EXPECT_EQ(same.nodes + same.outside, grid.columns * grid.rows) << what;
        EXPECT_GT(same.nodes, inside) << what;
        EXPECT_DOUBLE_EQ(same.unchangedArea, static_cast<double>(same.nodes) * step * step) << what;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
