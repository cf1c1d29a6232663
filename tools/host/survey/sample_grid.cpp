// Sampling by rasterizing each triangle's box of nodes: a band of rows to
// each thread, every thread going over the triangles in index order and
// filling only nodes no earlier triangle has filled, so the lowest-index
// triangle holding a node gives its height whatever the number of threads.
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

void SampleBand(const TinMesh& mesh, const std::vector<double>& xs, const std::vector<double>& ys,
                const NodeGrid& grid, Band band, std::vector<double>& heights) {
    const std::size_t columns = xs.size();
    for (const std::array<VertexIndex, 3>& t : mesh.triangles) {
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
                row[i] = a.z + gx * (x - a.x) + gy * (y - a.y);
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
    if (!(grid.step > 0) || !std::isfinite(grid.step) || !std::isfinite(grid.x0) || !std::isfinite(grid.y0))
        return std::vector<double>(static_cast<std::size_t>(*count), Nan);
    const std::size_t columns = static_cast<std::size_t>(grid.columns);
    const std::size_t rows = static_cast<std::size_t>(grid.rows);
    std::vector<double> xs(columns), ys(rows);
    for (std::size_t i = 0; i < columns; ++i) xs[i] = NodeX(grid, static_cast<std::int64_t>(i));
    for (std::size_t j = 0; j < rows; ++j) ys[j] = NodeY(grid, static_cast<std::int64_t>(j));
    std::vector<double> heights(static_cast<std::size_t>(*count), Nan);
    const std::size_t workers = std::clamp<std::size_t>(threads, 1, rows);
    if (workers == 1) {
        SampleBand(mesh, xs, ys, grid, {0, rows}, heights);
        return heights;
    }
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        const Band band{rows * w / workers, rows * (w + 1) / workers};
        pool.emplace_back([&, band] { SampleBand(mesh, xs, ys, grid, band, heights); });
    }
    for (std::thread& thread : pool) thread.join();
    return heights;
}

}  // namespace scarpix::host::survey
