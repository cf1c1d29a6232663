/*
 * Cuts grid cells to a triangulated surface, finds that surface's boundary and traces where a grid
 * of differences changes sign. The functions keep no state between calls. Winding ties the
 * clipping together: ClipCell uses the sign of Area to turn a triangle counter-clockwise, because
 * ClipLeftOf keeps what lies left of an edge, and then uses Area again to drop slivers. Outline
 * and ZeroLine collect their input in ordered maps, so their edges come out in key order, not
 * input order.
 */
#include "host/drawing/shapes.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "host/base/grid_plan.h"
#include "host/base/limit_report.h"

namespace scarpix::host::drawing {

namespace {

// A polygon clipped to the half-plane left of a -> b (Sutherland-Hodgman).
Ring ClipLeftOf(const Ring& ring, std::pair<double, double> a, std::pair<double, double> b) {
    Ring out;
    // The cross product is positive left of a -> b and zero on the line itself, so points on the
    // line are kept.
    const auto side = [&](const std::pair<double, double>& p) {
        return (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
    };
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            // The signs differ here, so sp - sq cannot be zero. With sp = 3 and sq = -1, f is
            // 0.75: the cut lies three quarters of the way from p to q.
            const double f = sp / (sp - sq);
            out.push_back({p.first + f * (q.first - p.first), p.second + f * (q.second - p.second)});
        }
    }
    return out;
}

}  // namespace

double Area(const Ring& ring) {
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        twice += p.first * q.second - q.first * p.second;
    }
    return twice / 2;
}

std::vector<Ring> ClipCell(double x, double y, double half, const std::vector<Triangle<double>>& triangles) {
    std::vector<Ring> pieces;
    for (const Triangle<double>& t : triangles) {
        const double minX = std::min({t.p1.x, t.p2.x, t.p3.x}), maxX = std::max({t.p1.x, t.p2.x, t.p3.x});
        const double minY = std::min({t.p1.y, t.p2.y, t.p3.y}), maxY = std::max({t.p1.y, t.p2.y, t.p3.y});
        // A triangle whose bounding box only touches the cell shares no area with it.
        if (maxX <= x - half || minX >= x + half || maxY <= y - half || minY >= y + half) continue;
        Ring corners = {{t.p1.x, t.p1.y}, {t.p2.x, t.p2.y}, {t.p3.x, t.p3.y}};
        if (Area(corners) < 0) std::swap(corners[1], corners[2]);
        if (Area(corners) == 0) continue;
        Ring piece = {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}};
        for (std::size_t e = 0; e < 3 && !piece.empty(); ++e)
            piece = ClipLeftOf(piece, corners[e], corners[(e + 1) % 3]);
        // Clipping can leave a point, an edge or a rounding sliver; the limit scales with the
        // cell's own area.
        if (piece.size() >= 3 && Area(piece) > 1e-12 * half * half) pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<Edge> Outline(const std::vector<Triangle<double>>& triangles) {
    std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> count;
    // The smaller end comes first, so two triangles sharing an edge give one key whichever way
    // each runs along it. Heights are ignored, and x and y must match exactly.
    const auto key = [](const Corner<double>& a, const Corner<double>& b) {
        std::pair<double, double> p{a.x, a.y}, q{b.x, b.y};
        return p < q ? std::pair{p, q} : std::pair{q, p};
    };
    for (const Triangle<double>& t : triangles) {
        ++count[key(t.p1, t.p2)];
        ++count[key(t.p2, t.p3)];
        ++count[key(t.p3, t.p1)];
    }
    std::vector<Edge> edges;
    for (const auto& [edge, n] : count) {
        if (n == 1)
            edges.push_back({{edge.first.first, edge.first.second, 0}, {edge.second.first, edge.second.second, 0}});
    }
    return edges;
}

std::vector<Edge> ZeroLine(const std::vector<Corner<double>>& grid, double step) {
    std::vector<Edge> segments;
    if (grid.empty() || !(step > 0)) return segments;
    const double x0 = std::min_element(grid.begin(), grid.end(), [](auto& a, auto& b) { return a.x < b.x; })->x;
    const double y0 = std::min_element(grid.begin(), grid.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
    std::map<std::pair<std::int64_t, std::int64_t>, double> value;
    for (const Corner<double>& n : grid) {
        // Nodes are keyed by whole column and row, so neighbours are found without comparing
        // coordinates. A later node at the same place replaces the earlier one.
        if (const std::optional<NodeIndex> at = NodeOf(x0, y0, step, n.x, n.y)) value[{at->column, at->row}] = n.z;
    }
    for (const auto& [at, v00] : value) {
        const std::int64_t i = at.first;
        const std::int64_t j = at.second;
        const auto find = [&](std::int64_t di, std::int64_t dj) { return value.find({i + di, j + dj}); };
        const auto a10 = find(1, 0), a11 = find(1, 1), a01 = find(0, 1);
        // Each cell is visited once, from its node of lowest column and row.
        if (a10 == value.end() || a11 == value.end() || a01 == value.end()) continue;
        const double corners[4] = {v00, a10->second, a11->second, a01->second};
        const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
        std::vector<Corner<double>> crossings;
        for (int e = 0; e < 4; ++e) {
            const double a = corners[e], b = corners[(e + 1) % 4];
            // A difference of zero counts as cut, as VOL counts it.
            if ((a >= 0) == (b >= 0)) continue;
            const double f = a / (a - b);
            // With x0 = 100, step = 10, i = 2 and f = 0.75 on the bottom side, x is 100 + 2.75 *
            // 10 = 127.5.
            crossings.push_back({x0 + (double(i) + cx[e] + f * (cx[(e + 1) % 4] - cx[e])) * step,
                                 y0 + (double(j) + cy[e] + f * (cy[(e + 1) % 4] - cy[e])) * step, 0});
        }
        // Signs change an even number of times around a cell, so crossings pair up. Four of them
        // join bottom to right and top to left.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            segments.push_back({crossings[k], crossings[k + 1]});
    }
    return segments;
}

}  // namespace scarpix::host::drawing
