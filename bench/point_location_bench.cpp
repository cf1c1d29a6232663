// Point location as the grid commands use it: every node of a 1000 x 1000
// grid, row by row, with the start triangle carried from node to node, on a
// uniform surface and on the awkward layouts that surfaces from the field
// take, each with the same grid over the same extent as its uniform twin.
// The plain scan is measured beside the index only on small surfaces, where
// it still finishes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "geometry/point_location.h"
#include "reference/literal_point_location.h"

namespace scarpix {
namespace {

using Random = std::mt19937;
using Height = std::function<double(double, double)>;

// The square of the surfaces and of the grid, at map coordinates.
constexpr double X0 = 20000;
constexpr double Y0 = 50000;
constexpr double Side = 1000;
constexpr int GridNodes = 1000;  // per side, one unit apart

// A lattice of columns x rows cells over the rectangle from (x, y), width by
// height; inner nodes moved at random by up to a fifth of the spacing, each
// cell split along a random diagonal into two counter-clockwise triangles.
void Lattice(std::vector<Triangle<float>>& out, Random& random, double x, double y, double width, double height,
             int columns, int rows, const Height& z) {
    const double dx = width / columns, dy = height / rows;
    std::uniform_real_distribution<double> move(-0.2, 0.2);
    std::vector<Corner<float>> nodes;
    nodes.reserve(std::size_t(columns + 1) * std::size_t(rows + 1));
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            const bool inner = i > 0 && j > 0 && i < columns && j < rows;
            const double u = i * dx + (inner ? move(random) * dx : 0.0);
            const double v = j * dy + (inner ? move(random) * dy : 0.0);
            nodes.push_back({float(x + u), float(y + v), float(z(x + u - X0, y + v - Y0))});
        }
    }
    const auto at = [&](int i, int j) { return nodes[std::size_t(j) * std::size_t(columns + 1) + std::size_t(i)]; };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const Corner<float> a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (random() % 2 == 0) {
                out.push_back({a, b, c});
                out.push_back({a, c, d});
            } else {
                out.push_back({a, b, d});
                out.push_back({b, c, d});
            }
        }
    }
}

int SquaresFor(std::int64_t triangles) { return std::max(1, int(std::ceil(std::sqrt(double(triangles) / 2)))); }

enum class Layout { Uniform, Stray, Strays, Cluster, Giant, Strips, Outside };

// About `count` triangles in the given layout, in random order.
std::vector<Triangle<float>> Surface(Layout layout, std::int64_t count, unsigned seed, const Height& z) {
    Random random(seed);
    std::vector<Triangle<float>> triangles;
    std::vector<Triangle<float>> first;
    const auto flat = [&](double x, double y, double size) {
        const float h = float(z(0, 0));
        return Triangle<float>{{float(x), float(y), h},
                               {float(x + size), float(y), h},
                               {float(x), float(y + size), h}};
    };
    switch (layout) {
        case Layout::Uniform:
            Lattice(triangles, random, X0, Y0, Side, Side, SquaresFor(count), SquaresFor(count), z);
            break;
        case Layout::Stray:  // a survey point near the origin, far from the terrain
            Lattice(triangles, random, X0, Y0, Side, Side, SquaresFor(count - 1), SquaresFor(count - 1), z);
            triangles.push_back(flat(0, 0, 1));
            break;
        case Layout::Strays:  // a few, far away in every direction
            Lattice(triangles, random, X0, Y0, Side, Side, SquaresFor(count - 8), SquaresFor(count - 8), z);
            for (const auto& [x, y] : {std::pair{0.0, 0.0},
                                       {-300000.0, 200000.0},
                                       {900000.0, -40000.0},
                                       {20500.0, 900000.0},
                                       {-5000.0, 49000.0},
                                       {400000.0, 400000.0},
                                       {21200.0, -700000.0},
                                       {60000.0, 50500.0}}) {
                triangles.push_back(flat(x, y, 2));
            }
            break;
        case Layout::Cluster:  // tiny triangles in a quarter, two huge ones in each other block
            Lattice(triangles, random, X0, Y0, Side / 2, Side / 2, SquaresFor(count - 24), SquaresFor(count - 24),
                    z);
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    if (i < 2 && j < 2) continue;
                    Lattice(triangles, random, X0 + i * Side / 4, Y0 + j * Side / 4, Side / 4, Side / 4, 1, 1, z);
                }
            }
            break;
        case Layout::Giant:
            // One triangle over everything but the first node, first in the
            // file: every search meets it, and it is never the one found, as
            // the terrain's triangles come after it in the candidate order.
            // The terrain reaches a unit beyond the grid, so that no node
            // lies on its border, where rounding could leave it to the giant.
            first.push_back({{float(X0 + 1e5 + 0.5), float(Y0 - 1e5), 0},
                             {float(X0 + 1e5), float(Y0 + 1e5), 0},
                             {float(X0 - 1e5), float(Y0 + 1e5 + 0.5), 0}});
            Lattice(triangles, random, X0 - 1, Y0 - 1, Side + 2, Side + 2, SquaresFor(count - 1),
                    SquaresFor(count - 1), z);
            break;
        case Layout::Strips: {  // cells 100 times as tall as wide: every node of a row in another strip
            const int rows = std::max(1, int(std::round(std::sqrt(double(count) / 200))));
            Lattice(triangles, random, X0, Y0, Side, Side, 100 * rows, rows, z);
            break;
        }
        case Layout::Outside:  // the surface covers a tenth of the grid
            Lattice(triangles, random, X0, Y0, Side / std::sqrt(10.0), Side / std::sqrt(10.0), SquaresFor(count),
                    SquaresFor(count), z);
            break;
    }
    std::shuffle(triangles.begin(), triangles.end(), random);
    first.insert(first.end(), triangles.begin(), triangles.end());
    return first;
}

double TopHeight(double x, double y) { return 100 + 0.01 * x + 3 * std::sin(x / 70) * std::cos(y / 90); }
double BaseHeight(double x, double y) { return 99 + 0.012 * y + 2 * std::sin((x + y) / 50); }

// Every node of the grid, row by row, the start triangle carried on; the
// running x restarts at every row, as in the commands.
std::int64_t LocateGrid(const TriangleList& triangles, const CircumcircleTable& table,
                        const SurfaceFilter& filter) {
    std::int32_t start = 1;
    std::int64_t found = 0;
    double y = Y0;
    for (int j = 0; j < GridNodes; ++j, y += 1) {
        double x = X0;
        for (int i = 0; i < GridNodes; ++i, x += 1) {
            const std::int32_t t = LocatePoint(triangles, table, x, y, start, filter);
            if (t != NoEntry) {
                start = t;
                ++found;
            }
        }
    }
    return found;
}

// TRN: one surface, circles in single precision, one pass.
void BM_LocateTrn(benchmark::State& state, Layout layout) {
    TriangleList triangles;
    triangles.entries = Surface(layout, state.range(0), 4, TopHeight);
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Single);
    std::int64_t found = 0;
    for (auto _ : state) {
        found = LocateGrid(triangles, table, {});
        benchmark::DoNotOptimize(found);
    }
    state.counters["triangles"] = double(triangles.Count());
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * GridNodes * GridNodes);
}

// VOL: two surfaces of half the triangles each, told apart by their flags;
// circles in double precision; one pass per surface.
void BM_LocateVol(benchmark::State& state, Layout layout) {
    TriangleList triangles;
    NumberedArray<std::uint8_t> flags;
    const std::int64_t half = state.range(0) / 2;
    std::vector<Triangle<float>> top = Surface(layout, half, 1, TopHeight);
    std::vector<Triangle<float>> base = Surface(layout, state.range(0) - half, 2, BaseHeight);
    // The giants stay in front; the rest of both surfaces is mixed.
    const std::size_t leading = layout == Layout::Giant ? 1 : 0;
    for (std::size_t k = 0; k < leading; ++k) {
        triangles.entries.insert(triangles.entries.end(), {top[k], base[k]});
        flags.entries.insert(flags.entries.end(), {1, 0});
    }
    std::vector<std::pair<Triangle<float>, std::uint8_t>> rest;
    for (std::size_t k = leading; k < top.size(); ++k) rest.push_back({top[k], 1});
    for (std::size_t k = leading; k < base.size(); ++k) rest.push_back({base[k], 0});
    std::shuffle(rest.begin(), rest.end(), Random(3));
    for (const auto& [t, f] : rest) {
        triangles.entries.push_back(t);
        flags.entries.push_back(f);
    }
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Double, &flags);
    std::int64_t found = 0;
    for (auto _ : state) {
        found = LocateGrid(triangles, table, {&flags, 1}) + LocateGrid(triangles, table, {&flags, 0});
        benchmark::DoNotOptimize(found);
    }
    state.counters["triangles"] = double(triangles.Count());
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * 2 * GridNodes * GridNodes);
}

// Every layout at the same two sizes, so that the layouts compare.
void LayoutSizes(benchmark::internal::Benchmark* run) {
    run->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

#define SCARPIX_LAYOUT_BENCHMARKS(command)                                    \
    BENCHMARK_CAPTURE(command, uniform, Layout::Uniform)->Apply(LayoutSizes); \
    BENCHMARK_CAPTURE(command, stray, Layout::Stray)->Apply(LayoutSizes);     \
    BENCHMARK_CAPTURE(command, strays, Layout::Strays)->Apply(LayoutSizes);   \
    BENCHMARK_CAPTURE(command, cluster, Layout::Cluster)->Apply(LayoutSizes); \
    BENCHMARK_CAPTURE(command, giant, Layout::Giant)->Apply(LayoutSizes);     \
    BENCHMARK_CAPTURE(command, strips, Layout::Strips)->Apply(LayoutSizes);   \
    BENCHMARK_CAPTURE(command, outside, Layout::Outside)->Apply(LayoutSizes)

SCARPIX_LAYOUT_BENCHMARKS(BM_LocateTrn);
SCARPIX_LAYOUT_BENCHMARKS(BM_LocateVol);

// The circles and the index, built once per command.
void BM_BuildCircumcircleTable(benchmark::State& state, Layout layout) {
    TriangleList triangles;
    triangles.entries = Surface(layout, state.range(0), 4, TopHeight);
    for (auto _ : state) {
        const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Double);
        benchmark::DoNotOptimize(&table);
    }
    state.SetItemsProcessed(state.iterations() * triangles.Count());
}
BENCHMARK_CAPTURE(BM_BuildCircumcircleTable, uniform, Layout::Uniform)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildCircumcircleTable, strips, Layout::Strips)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The index against the plain scan that defines it, on small uniform
// surfaces and a coarser grid of 100 x 100 nodes.
template <bool Indexed>
void LocateSmall(benchmark::State& state) {
    TriangleList triangles;
    triangles.entries = Surface(Layout::Uniform, state.range(0), 4, TopHeight);
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Double);
    for (auto _ : state) {
        std::int32_t start = 1;
        std::int64_t found = 0;
        for (int j = 0; j < 100; ++j) {
            for (int i = 0; i < 100; ++i) {
                const double x = X0 + 0.5 + i * 10.0, y = Y0 + 0.5 + j * 10.0;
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
    state.SetItemsProcessed(state.iterations() * 100 * 100);
}
void BM_LocateSmallIndexed(benchmark::State& state) { LocateSmall<true>(state); }
void BM_LocateSmallByScan(benchmark::State& state) { LocateSmall<false>(state); }
BENCHMARK(BM_LocateSmallIndexed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateSmallByScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix
