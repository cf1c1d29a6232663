// Sampling by rasterizing each triangle's box of nodes: a band of rows to
// each thread, every thread going over the triangles in the order of their
// corners and filling only nodes no earlier triangle has filled, so the
// first triangle holding a node gives its height whatever the number of
// threads, and whatever order the mesh lists its triangles in: a surface
// triangulated in tiles samples as the whole one does.
#include "host/survey/sample_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>

#include "host/survey/exact_orient.h"
#include "host/survey/grid_choice.h"

namespace scarpix::host::survey {
namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// The first index whose coordinate is at least `low`, among the increasing
// coordinates `at`: from a guess by division, then moved on the coordinates
// themselves, so the rounding of the guess costs nothing.
std::size_t FirstAtLeast(const std::vector<double>& at, double origin, double step, double low) {
    const double guess = std::ceil((low - origin) / step);
    std::size_t i = 0;
    if (guess >= static_cast<double>(at.size())) {
        i = at.size();
    } else if (guess > 0) {
        i = static_cast<std::size_t>(guess);
    }
    while (i > 0 && at[i - 1] >= low) --i;
    while (i < at.size() && at[i] < low) ++i;
    return i;
}

// One past the last index whose coordinate is at most `high`.
std::size_t PastAtMost(const std::vector<double>& at, double origin, double step, double high) {
    const double guess = std::floor((high - origin) / step) + 1;
    std::size_t i = 0;
    if (guess >= static_cast<double>(at.size())) {
        i = at.size();
    } else if (guess > 0) {
        i = static_cast<std::size_t>(guess);
    }
    while (i > 0 && at[i - 1] > high) --i;
    while (i < at.size() && at[i] <= high) ++i;
    return i;
}

struct Band {
    std::size_t firstRow, endRow;
};

bool Before(const TinMesh& mesh, VertexIndex u, VertexIndex v) {
    if (mesh.x[u] != mesh.x[v]) return mesh.x[u] < mesh.x[v];
    if (mesh.y[u] != mesh.y[v]) return mesh.y[u] < mesh.y[v];
    return mesh.z[u] < mesh.z[v];
}

// The triangle from its least corner (by x, then y, then z), its turn kept.
std::array<VertexIndex, 3> FromLeast(const TinMesh& mesh, const std::array<VertexIndex, 3>& t) {
    std::size_t k = 0;
    if (Before(mesh, t[1], t[k])) k = 1;
    if (Before(mesh, t[2], t[k])) k = 2;
    return {t[k], t[(k + 1) % 3], t[(k + 2) % 3]};
}

// Whether the triangle's box holds a node of the window, as SampleBand
// finds it over all rows: a triangle that holds none fills none.
bool BoxHoldsNodes(const TinMesh& mesh, const std::array<VertexIndex, 3>& t, const std::vector<double>& xs,
                   const std::vector<double>& ys, const NodeGrid& grid) {
    const Corner<double> a = mesh.At(t[0]), b = mesh.At(t[1]), c = mesh.At(t[2]);
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    if (!(minY <= maxY) || !std::isfinite(minY) || !std::isfinite(maxY)) return false;
    if (FirstAtLeast(ys, grid.y0, grid.step, minY) >= PastAtMost(ys, grid.y0, grid.step, maxY)) return false;
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    if (!(minX <= maxX) || !std::isfinite(minX) || !std::isfinite(maxX)) return false;
    return FirstAtLeast(xs, grid.x0, grid.step, minX) < PastAtMost(xs, grid.x0, grid.step, maxX);
}

// The triangles that hold a node, each from its least corner, in the order
// of their corners' places. Those left out would fill nothing, so the
// order of the rest is all the sampling asks; triangles the order cannot
// tell apart have the same corners and give the same heights.
std::vector<std::array<VertexIndex, 3>> PlacedOrder(const TinMesh& mesh, const std::vector<double>& xs,
                                                    const std::vector<double>& ys, const NodeGrid& grid) {
    std::vector<std::array<VertexIndex, 3>> order;
    for (const std::array<VertexIndex, 3>& t : mesh.triangles) {
        if (BoxHoldsNodes(mesh, t, xs, ys, grid)) order.push_back(FromLeast(mesh, t));
    }
    std::sort(order.begin(), order.end(), [&mesh](const auto& p, const auto& q) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (Before(mesh, p[k], q[k])) return true;
            if (Before(mesh, q[k], p[k])) return false;
        }
        return false;
    });
    return order;
}

void SampleBand(const TinMesh& mesh, const std::vector<std::array<VertexIndex, 3>>& order,
                const std::vector<double>& xs, const std::vector<double>& ys, const NodeGrid& grid, Band band,
                std::vector<double>& heights) {
    const std::size_t columns = xs.size();
    for (const std::array<VertexIndex, 3>& t : order) {
        const Corner<double> a = mesh.At(t[0]), b = mesh.At(t[1]), c = mesh.At(t[2]);
        const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
        // Not finite: the comparison fails for no number, the range for infinities.
        if (!(minY <= maxY) || !std::isfinite(minY) || !std::isfinite(maxY)) continue;
        const std::size_t rowLow = std::max(band.firstRow, FirstAtLeast(ys, grid.y0, grid.step, minY));
        const std::size_t rowEnd = std::min(band.endRow, PastAtMost(ys, grid.y0, grid.step, maxY));
        if (rowLow >= rowEnd) continue;
        const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
        if (!(minX <= maxX) || !std::isfinite(minX) || !std::isfinite(maxX)) continue;
        if (!std::isfinite(a.z) || !std::isfinite(b.z) || !std::isfinite(c.z)) continue;
        const std::size_t columnLow = FirstAtLeast(xs, grid.x0, grid.step, minX);
        const std::size_t columnEnd = PastAtMost(xs, grid.x0, grid.step, maxX);
        if (columnLow >= columnEnd) continue;
        const int turn = Orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
        if (turn == 0) continue;
        // The plane relative to corner a: differences of nearby projected
        // coordinates are exact, so the height keeps every digit.
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double twiceArea = ux * vy - uy * vx;
        const double gx = (uz * vy - vz * uy) / twiceArea;
        const double gy = (ux * vz - vx * uz) / twiceArea;
        for (std::size_t j = rowLow; j < rowEnd; ++j) {
            const double y = ys[j];
            double* row = heights.data() + j * columns;
            for (std::size_t i = columnLow; i < columnEnd; ++i) {
                if (!std::isnan(row[i])) continue;
                const double x = xs[i];
                if (Orient2d(a.x, a.y, b.x, b.y, x, y) * turn < 0) continue;
                if (Orient2d(b.x, b.y, c.x, c.y, x, y) * turn < 0) continue;
                if (Orient2d(c.x, c.y, a.x, a.y, x, y) * turn < 0) continue;
                // A node on a corner takes the corner's height, whichever triangle holds it.
                if (x == b.x && y == b.y) {
                    row[i] = b.z;
                } else if (x == c.x && y == c.y) {
                    row[i] = c.z;
                } else {
                    row[i] = a.z + gx * (x - a.x) + gy * (y - a.y);
                }
            }
        }
    }
}

constexpr std::array<double, 10> PowerOfTen = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

double NodeAt(double origin, double step, int decimals, std::int64_t index) {
    if (decimals >= 0 && decimals <= 9) {
        const double scale = PowerOfTen[static_cast<std::size_t>(decimals)];
        const double first = std::round(origin * scale);
        const double units = std::round(step * scale);
        const double at = first + static_cast<double>(index) * units;
        // Whole numbers whose rounded values are below 2^52 were exact.
        if (std::fabs(first) < 0x1.0p52 && std::fabs(static_cast<double>(index) * units) < 0x1.0p52 &&
            std::fabs(at) < 0x1.0p52)
            return at / scale;
    }
    return std::fma(static_cast<double>(index), step, origin);
}

}  // namespace

double NodeX(const NodeGrid& grid, std::int64_t i) { return NodeAt(grid.x0, grid.step, grid.decimals, i); }

double NodeY(const NodeGrid& grid, std::int64_t j) { return NodeAt(grid.y0, grid.step, grid.decimals, j); }

std::vector<double> SampleHeights(const TinMesh& mesh, const NodeGrid& grid, unsigned threads) {
    const std::optional<std::int64_t> count = NodeCount(grid);
    if (!count || *count > MaxGridNodes || *count == 0) return {};
    return SampleWindow(mesh, grid, {0, grid.columns, 0, grid.rows}, threads);
}

std::vector<double> SampleWindow(const TinMesh& mesh, const NodeGrid& grid, const NodeWindow& window,
                                 unsigned threads) {
    const std::int64_t windowColumns = window.endColumn - window.firstColumn;
    const std::int64_t windowRows = window.endRow - window.firstRow;
    if (windowColumns <= 0 || windowRows <= 0 || windowColumns > MaxGridNodes / windowRows) return {};
    const std::size_t columns = static_cast<std::size_t>(windowColumns);
    const std::size_t rows = static_cast<std::size_t>(windowRows);
    const std::size_t count = columns * rows;
    if (!(grid.step > 0) || !std::isfinite(grid.step) || !std::isfinite(grid.x0) || !std::isfinite(grid.y0))
        return std::vector<double>(count, Nan);
    std::vector<double> xs(columns), ys(rows);
    for (std::size_t i = 0; i < columns; ++i)
        xs[i] = NodeX(grid, window.firstColumn + static_cast<std::int64_t>(i));
    for (std::size_t j = 0; j < rows; ++j) ys[j] = NodeY(grid, window.firstRow + static_cast<std::int64_t>(j));
    // The window's first node stands for the grid's origin where the search guesses an index.
    NodeGrid local = grid;
    local.x0 = xs[0];
    local.y0 = ys[0];
    std::vector<double> heights(count, Nan);
    const std::vector<std::array<VertexIndex, 3>> order = PlacedOrder(mesh, xs, ys, local);
    const std::size_t workers = std::clamp<std::size_t>(threads, 1, rows);
    if (workers == 1) {
        SampleBand(mesh, order, xs, ys, local, {0, rows}, heights);
        return heights;
    }
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        const Band band{rows * w / workers, rows * (w + 1) / workers};
        pool.emplace_back([&, band] { SampleBand(mesh, order, xs, ys, local, band, heights); });
    }
    for (std::thread& thread : pool) thread.join();
    return heights;
}

}  // namespace scarpix::host::survey
