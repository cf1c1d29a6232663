#include "host/drawing/thinning.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>

namespace scarpix::host::drawing {

namespace {

// The square of `side` drawing units that holds the page point; page
// coordinates are bounded by the page, so the indices fit.
std::pair<std::int64_t, std::int64_t> SquareOf(double px, double py, const MapFrame& map, double side) {
    return {std::int64_t(std::floor((px - map.left) / side)), std::int64_t(std::floor((py - map.top) / side))};
}

}  // namespace

bool TrianglesTooSmall(const std::vector<Triangle<double>>& triangles, const MapFrame& map) {
    if (triangles.size() <= ManyShapes) return false;
    double area = 0;
    for (const Triangle<double>& t : triangles) {
        area += std::fabs((t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y)) / 2;
    }
    const double mean = area / double(triangles.size()) * map.scale * map.scale;
    return mean < TintCellUnits * TintCellUnits;
}

std::vector<TintCell> TintCells(const std::vector<Triangle<double>>& triangles, const MapFrame& map) {
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<double, std::size_t>> sums;
    for (const Triangle<double>& t : triangles) {
        const double x = map.X((t.p1.x + t.p2.x + t.p3.x) / 3), y = map.Y((t.p1.y + t.p2.y + t.p3.y) / 3);
        auto& [sum, count] = sums[SquareOf(x, y, map, TintCellUnits)];
        sum += (t.p1.z + t.p2.z + t.p3.z) / 3;
        ++count;
    }
    std::vector<TintCell> cells;
    cells.reserve(sums.size());
    for (const auto& [at, sum] : sums) {
        cells.push_back({map.left + double(at.first) * TintCellUnits, map.top + double(at.second) * TintCellUnits,
                         sum.first / double(sum.second)});
    }
    return cells;
}

std::vector<Corner<double>> SimplifiedLine(const std::vector<Corner<double>>& line, const MapFrame& map) {
    if (line.size() <= 2) return line;
    std::vector<Corner<double>> kept{line.front()};
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const Corner<double>& last = kept.back();
        const double dx = (line[i].x - last.x) * map.scale, dy = (line[i].y - last.y) * map.scale;
        if (dx * dx + dy * dy >= VertexUnits * VertexUnits) kept.push_back(line[i]);
    }
    kept.push_back(line.back());
    return kept;
}

std::vector<Corner<double>> ThinnedPoints(const std::vector<Corner<double>>& points, const MapFrame& map) {
    struct Hash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
            return std::hash<std::int64_t>()(p.first * 1000003 + p.second);
        }
    };
    std::unordered_set<std::pair<std::int64_t, std::int64_t>, Hash> taken;
    std::vector<Corner<double>> kept;
    for (const Corner<double>& p : points) {
        if (taken.insert(SquareOf(map.X(p.x), map.Y(p.y), map, PointUnits)).second) kept.push_back(p);
    }
    return kept;
}

}  // namespace scarpix::host::drawing
