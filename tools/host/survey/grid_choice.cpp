#include "host/survey/grid_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace scarpix::host::survey {
namespace {

constexpr std::int64_t Most = std::numeric_limits<std::int64_t>::max();
// Steps beyond this many across an extent saturate: the sums below stay in range.
constexpr double MostSteps = 0x1.0p61;
// A lattice's place is a whole number of steps from its first within this
// part of the step (and a few units in the last place of the coordinate).
constexpr double LatticeTolerance = 1e-6;
constexpr double LatticeMostSteps = 0x1.0p40;

constexpr std::array<double, 10> PowerOfTen = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

bool IsFinite(const Corner<double>& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

bool IsFinite(const TinMesh& mesh, const std::array<VertexIndex, 3>& t) {
    return IsFinite(mesh.At(t[0])) && IsFinite(mesh.At(t[1])) && IsFinite(mesh.At(t[2]));
}

std::vector<double> Distinct(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The spacing of sorted distinct values taken as places on a lattice: the
// span over the whole number of least gaps it holds; 0 when there is none.
double SpacingOf(const std::vector<double>& places) {
    if (places.size() < 2) return 0;
    double least = HUGE_VAL;
    for (std::size_t i = 1; i < places.size(); ++i) least = std::min(least, places[i] - places[i - 1]);
    const double span = places.back() - places.front();
    const double steps = std::round(span / least);
    if (!(least > 0) || !(steps >= 1) || steps > LatticeMostSteps) return 0;
    return span / steps;
}

// The lattice index of each place at the step from the first, none when
// one is off the lattice (beyond the tolerance, or on an index taken).
std::optional<std::vector<std::int64_t>> Indices(const std::vector<double>& places, double step) {
    std::vector<std::int64_t> index;
    index.reserve(places.size());
    for (const double u : places) {
        const double steps = std::round((u - places.front()) / step);
        if (!(steps >= 0) || steps > LatticeMostSteps) return std::nullopt;
        const double node = std::fma(steps, step, places.front());
        const double tolerance =
            LatticeTolerance * step + 4 * std::numeric_limits<double>::epsilon() * std::fabs(u);
        const std::int64_t k = static_cast<std::int64_t>(steps);
        if ((!index.empty() && k <= index.back()) || std::fabs(node - u) > tolerance) return std::nullopt;
        index.push_back(k);
    }
    return index;
}

bool NodesAtPlaces(const NodeGrid& grid, const std::vector<double>& xs, const std::vector<std::int64_t>& columns,
                   const std::vector<double>& ys, const std::vector<std::int64_t>& rows) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (NodeX(grid, columns[i]) != xs[i]) return false;
    }
    for (std::size_t j = 0; j < ys.size(); ++j) {
        if (NodeY(grid, rows[j]) != ys[j]) return false;
    }
    return true;
}

std::optional<NodeGrid> LatticeOf(const GridPlaces& used) {
    const std::vector<double> xs = Distinct(used.x);
    const std::vector<double> ys = Distinct(used.y);
    const double sx = SpacingOf(xs);
    const double sy = SpacingOf(ys);
    if (!(sx > 0) || !(sy > 0) || std::fabs(sx - sy) > LatticeTolerance * std::max(sx, sy)) return std::nullopt;
    const double step = xs.back() - xs.front() >= ys.back() - ys.front() ? sx : sy;
    const std::optional<std::vector<std::int64_t>> columns = Indices(xs, step);
    const std::optional<std::vector<std::int64_t>> rows = Indices(ys, step);
    if (!columns || !rows) return std::nullopt;
    // Most columns and rows hold a point: a survey measured to the millimetre
    // lies on a lattice too, one almost all holes.
    if (2 * static_cast<std::int64_t>(xs.size()) < columns->back() + 1 ||
        2 * static_cast<std::int64_t>(ys.size()) < rows->back() + 1)
        return std::nullopt;
    std::vector<std::pair<double, double>> places;
    places.reserve(used.x.size());
    for (std::size_t i = 0; i < used.x.size(); ++i) places.emplace_back(used.x[i], used.y[i]);
    std::sort(places.begin(), places.end());
    if (std::adjacent_find(places.begin(), places.end()) != places.end()) return std::nullopt;
    // And most of the nodes its area covers: a dense survey to the millimetre
    // puts a place in most columns and rows of its 1 mm lattice, but a point
    // at few of the nodes.
    if (4 * static_cast<double>(places.size()) < used.area / (step * step)) return std::nullopt;
    NodeGrid grid{xs.front(), ys.front(), step, columns->back() + 1, rows->back() + 1};
    // Nodes exactly at the points where some reading of the step gives them:
    // steps near the one found in binary, then decimal steps, which is how a
    // DEM's text gives its coordinates (nearest doubles of decimals).
    std::vector<NodeGrid> readings;
    double down = step;
    double up = step;
    readings.push_back(grid);
    for (int i = 0; i < 4; ++i) {
        down = std::nextafter(down, 0.0);
        up = std::nextafter(up, HUGE_VAL);
        for (const double s : {down, up}) readings.push_back({grid.x0, grid.y0, s, grid.columns, grid.rows});
    }
    for (int decimals = 0; decimals <= 9; ++decimals) {
        NodeGrid decimal = grid;
        decimal.decimals = decimals;
        const double scale = PowerOfTen[static_cast<std::size_t>(decimals)];
        decimal.step = std::round(step * scale) / scale;
        if (decimal.step > 0) readings.push_back(decimal);
    }
    for (const NodeGrid& reading : readings) {
        if (NodesAtPlaces(reading, xs, *columns, ys, *rows)) return reading;
    }
    return grid;
}

// The decimal places of the step as a person writes it: the fewest (up to
// nine) whose decimal the step is the double nearest; -1 for none.
int DecimalsOf(double step) {
    for (int decimals = 0; decimals <= 9; ++decimals) {
        const double scale = PowerOfTen[static_cast<std::size_t>(decimals)];
        const double units = std::round(step * scale);
        if (units >= 1 && units < 0x1.0p52 && units / scale == step) return decimals;
    }
    return -1;
}

// The first node (on a whole multiple of the step) and the count of nodes
// over [low, high], the nodes as NodeX places them.
void Cover(double low, double high, NodeGrid& grid, bool alongX) {
    double& first = alongX ? grid.x0 : grid.y0;
    std::int64_t& count = alongX ? grid.columns : grid.rows;
    const double lowSteps = std::floor(low / grid.step);
    const double highSteps = std::ceil(high / grid.step);
    if (!(std::fabs(lowSteps) <= MostSteps) || !(std::fabs(highSteps) <= MostSteps)) {
        first = low;
        count = Most;
        return;
    }
    // Multiple m of the step as the grid places nodes, and the grid's node i.
    NodeGrid fromZero = grid;
    fromZero.x0 = 0;
    const auto node = [&grid, alongX](std::int64_t i) { return alongX ? NodeX(grid, i) : NodeY(grid, i); };
    std::int64_t m0 = static_cast<std::int64_t>(lowSteps);
    while (NodeX(fromZero, m0) > low) --m0;
    first = NodeX(fromZero, m0);
    count = static_cast<std::int64_t>(highSteps) - m0 + 1;
    while (count > 1 && node(count - 2) >= high) --count;
    while (node(count - 1) < high) ++count;
}

}  // namespace

std::optional<std::int64_t> NodeCount(const NodeGrid& grid) {
    if (grid.columns < 0 || grid.rows < 0) return std::nullopt;
    if (grid.columns == 0 || grid.rows == 0) return 0;
    if (grid.columns > Most / grid.rows) return std::nullopt;
    return grid.columns * grid.rows;
}

double NearestRoundStep(double value) {
    if (!(value >= 1e-300 && value <= 1e300)) return 0;
    const int decade = static_cast<int>(std::floor(std::log10(value)));
    double best = 0;
    for (int e = decade - 1; e <= decade + 1; ++e) {
        // 10^|e| by whole multiplications: exact up to 10^22, so 2.5 × 10^-1 is 0.25.
        double power = 1;
        for (int i = 0; i < std::abs(e); ++i) power *= 10;
        for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
            const double candidate = e >= 0 ? mantissa * power : mantissa / power;
            if (best == 0 || std::fabs(candidate - value) < std::fabs(best - value)) best = candidate;
        }
    }
    return best;
}

GridPlaces PlacesOf(const TinMesh& mesh) {
    std::vector<bool> used(mesh.Vertices(), false);
    GridPlaces places;
    for (const std::array<VertexIndex, 3>& t : mesh.triangles) {
        if (!IsFinite(mesh, t)) continue;
        for (const VertexIndex v : t) used[v] = true;
        const Corner<double> a = mesh.At(t[0]), b = mesh.At(t[1]), c = mesh.At(t[2]);
        places.area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    for (std::size_t v = 0; v < used.size(); ++v) {
        if (!used[v]) continue;
        places.x.push_back(mesh.x[v]);
        places.y.push_back(mesh.y[v]);
    }
    return places;
}

NodeGrid NodeGridWithStep(const TinMesh& mesh, double step) { return NodeGridWithStep(PlacesOf(mesh), step); }

NodeGrid NodeGridWithStep(const GridPlaces& places, double step) {
    NodeGrid grid;
    grid.step = step;
    if (!(step > 0) || !std::isfinite(step) || places.x.empty()) return grid;
    const auto [minX, maxX] = std::minmax_element(places.x.begin(), places.x.end());
    const auto [minY, maxY] = std::minmax_element(places.y.begin(), places.y.end());
    grid.decimals = DecimalsOf(step);
    Cover(*minX, *maxX, grid, true);
    Cover(*minY, *maxY, grid, false);
    return grid;
}

NodeGrid DefaultNodeGrid(const TinMesh& mesh) { return DefaultNodeGrid(PlacesOf(mesh)); }

NodeGrid DefaultNodeGrid(const GridPlaces& used) {
    if (used.x.empty()) return NodeGrid{};
    if (const std::optional<NodeGrid> lattice = LatticeOf(used)) return *lattice;
    double spacing = std::sqrt(used.area / static_cast<double>(used.x.size()));
    if (!(spacing > 0)) {
        // Triangles of no area: about 50 nodes along the longer side.
        const auto [minX, maxX] = std::minmax_element(used.x.begin(), used.x.end());
        const auto [minY, maxY] = std::minmax_element(used.y.begin(), used.y.end());
        spacing = std::max(*maxX - *minX, *maxY - *minY) / 50;
    }
    const double step = NearestRoundStep(spacing);
    return NodeGridWithStep(used, step > 0 ? step : 1);
}

}  // namespace scarpix::host::survey
