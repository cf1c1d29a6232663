// Point location as the grid commands use it: every node of a grid, row by
// row, with the start triangle carried from node to node. The indexed
// search against the plain scan, which is measured only where it still
// finishes in reasonable time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/point_location.h"
#include "reference/literal_point_location.h"

namespace scarpix {
namespace {

// About `count` triangles over the square 0 .. 1000: a lattice whose nodes
// are moved at random by up to a fifth of the spacing, each square split
// along a random diagonal, listed in random order as a host may write them.
TriangleList Surface(std::int64_t count) {
    const int squares = std::max(1, int(std::sqrt(double(count) / 2)));
    const double spacing = 1000.0 / squares;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> move(-spacing / 5, spacing / 5);
    std::vector<Corner<float>> nodes;
    for (int j = 0; j <= squares; ++j) {
        for (int i = 0; i <= squares; ++i) {
            const bool border = i == 0 || j == 0 || i == squares || j == squares;
            const double x = i * spacing + (border ? 0 : move(random));
            const double y = j * spacing + (border ? 0 : move(random));
            nodes.push_back({float(x), float(y), float(0.01 * x + 0.02 * y)});
        }
    }
    const auto at = [&](int i, int j) { return nodes[std::size_t(j * (squares + 1) + i)]; };
    TriangleList triangles;
    for (int j = 0; j < squares; ++j) {
        for (int i = 0; i < squares; ++i) {
            const Corner<float> a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (random() % 2 == 0) {
                triangles.entries.push_back({a, b, c});
                triangles.entries.push_back({a, c, d});
            } else {
                triangles.entries.push_back({a, b, d});
                triangles.entries.push_back({b, c, d});
            }
        }
    }
    std::shuffle(triangles.entries.begin(), triangles.entries.end(), random);
    return triangles;
}

constexpr int GridNodes = 300;  // per side, over the whole surface

template <bool Indexed>
void LocateGrid(benchmark::State& state) {
    const TriangleList triangles = Surface(state.range(0));
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::DoubleSilent);
    const double step = 1000.0 / GridNodes;
    for (auto _ : state) {
        std::int32_t start = 1;
        std::int64_t found = 0;
        for (int j = 0; j < GridNodes; ++j) {
            for (int i = 0; i < GridNodes; ++i) {
                const double x = 0.5 + i * step, y = 0.5 + j * step;
                const std::int32_t t = Indexed ? LocatePoint(triangles, table, x, y, start)
                                               : LocatePointByScan(triangles, table, x, y, start);
                if (t != NoEntry) {
                    start = t;
                    ++found;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * GridNodes * GridNodes);
    state.counters["triangles"] = double(triangles.Count());
}

void BM_LocatePointIndexed(benchmark::State& state) { LocateGrid<true>(state); }
BENCHMARK(BM_LocatePointIndexed)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_LocatePointByScan(benchmark::State& state) { LocateGrid<false>(state); }
BENCHMARK(BM_LocatePointByScan)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);

// The circles and the index, built once per command.
void BM_BuildCircumcircleTable(benchmark::State& state) {
    const TriangleList triangles = Surface(state.range(0));
    for (auto _ : state) {
        const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::DoubleSilent);
        benchmark::DoNotOptimize(table.index.members.data());
    }
    state.SetItemsProcessed(state.iterations() * triangles.Count());
}
BENCHMARK(BM_BuildCircumcircleTable)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix
