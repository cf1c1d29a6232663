/*
 * Sorts out a list of triangles for use as a surface and looks for two that overlap in plan.
 * Triangles that are flat or not finite go first, then later copies of the same corners; the rest
 * are known by their input positions, each with a flag for being clockwise. Their boxes are put
 * into a grid of cells, so that only triangles sharing a cell are compared, by exact orientation
 * tests. Of the overlapping pairs the least by input position is reported, with a point in their
 * overlap. The overlap test and the clipping both need counter-clockwise triangles, so they are
 * given turned copies.
 */
#include "host/survey/surface_triangles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "host/survey/exact_orient.h"

namespace scarpix::host::survey {
namespace {

using Tri = Triangle<double>;
using Xy = std::array<double, 2>;

bool IsFinite(const Corner<double>& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

int Turn(const Corner<double>& a, const Corner<double>& b, const Corner<double>& c) {
    return Orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
}

std::array<Corner<double>, 3> CornersOf(const Tri& t) { return {t.p1, t.p2, t.p3}; }

// Swapping the last two corners reverses the turn and leaves p1 in place.
Tri Oriented(const Tri& t, bool flip) { return flip ? Tri{t.p1, t.p3, t.p2} : t; }

bool Less(const Corner<double>& a, const Corner<double>& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

bool Same(const Corner<double>& a, const Corner<double>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::array<Corner<double>, 3> SortedCorners(const Tri& t) {
    std::array<Corner<double>, 3> c = CornersOf(t);
    std::sort(c.begin(), c.end(), Less);
    return c;
}

// Heights count as well: two triangles alike in plan but at different z are not duplicates, and go
// on to the overlap test.
bool SameCorners(const Tri& a, const Tri& b) {
    const std::array<Corner<double>, 3> x = SortedCorners(a), y = SortedCorners(b);
    return Same(x[0], y[0]) && Same(x[1], y[1]) && Same(x[2], y[2]);
}

// A hash of the corners in any order; -0 and 0 alike, as they compare equal.
std::uint64_t CornersHash(const Tri& t) {
    std::uint64_t hash = 0x9e3779b97f4a7c15u;
    for (const Corner<double>& c : SortedCorners(t)) {
        for (const double v : {c.x, c.y, c.z}) {
            // Adding 0.0 turns -0 into +0, whose bits would otherwise differ.
            hash ^= std::bit_cast<std::uint64_t>(v + 0.0);
            hash *= 0xff51afd7ed558ccdu;
            hash ^= hash >> 33;
        }
    }
    return hash;
}

// Marks the later of triangles with the same corners; `live` in input order.
std::vector<bool> LaterDuplicates(const std::vector<Tri>& triangles, const std::vector<std::size_t>& live) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    keys.reserve(live.size());
    for (const std::size_t i : live) keys.emplace_back(CornersHash(triangles[i]), i);
    // Equal hashes come together, and within them the input positions ascend, so the earliest copy
    // is met first and stays unmarked.
    std::sort(keys.begin(), keys.end());
    std::vector<bool> later(triangles.size(), false);
    for (std::size_t run = 0; run < keys.size();) {
        std::size_t end = run + 1;
        while (end < keys.size() && keys[end].first == keys[run].first) ++end;
        for (std::size_t k = run + 1; k < end; ++k) {
            for (std::size_t e = run; e < k; ++e) {
                // Equal hashes do not prove equal corners, so these are compared. Marked entries
                // can be skipped, as their unmarked original is earlier in the run: of copies at
                // 2, 5 and 9, both 5 and 9 are matched against 2.
                if (!later[keys[e].second] && SameCorners(triangles[keys[e].second], triangles[keys[k].second])) {
                    later[keys[k].second] = true;
                    break;
                }
            }
        }
        run = end;
    }
    return later;
}

// No corner of `other` strictly left of the line from a to b.
bool Separates(const Corner<double>& a, const Corner<double>& b, const Tri& other) {
    return Turn(a, b, other.p1) <= 0 && Turn(a, b, other.p2) <= 0 && Turn(a, b, other.p3) <= 0;
}

// The interior of a counter-clockwise triangle is left of each of its edges, so an edge with
// nothing of the other on its left keeps the two interiors apart. Corners on the line count as
// apart.
bool AnEdgeSeparates(const Tri& t, const Tri& other) {
    return Separates(t.p1, t.p2, other) || Separates(t.p2, t.p3, other) || Separates(t.p3, t.p1, other);
}

struct Box {
    double x0, y0, x1, y1;
};

Box BoxOf(const Tri& t) {
    return {std::min({t.p1.x, t.p2.x, t.p3.x}), std::min({t.p1.y, t.p2.y, t.p3.y}),
            std::max({t.p1.x, t.p2.x, t.p3.x}), std::max({t.p1.y, t.p2.y, t.p3.y})};
}

// Buckets of about one triangle's size over the triangles' extent.
struct Grid {
    Box extent{};
    double width = 1, height = 1;  // of a cell
    std::size_t columns = 1, rows = 1;

    // Clamped to 0 .. count - 1 before the cast, so a value on the upper border falls in the last
    // cell. The result never decreases as v grows, which lets a box be covered by the cells from
    // its low end to its high end.
    std::size_t Cell(double v, double from, double size, std::size_t count) const {
        const double at = (v - from) / size;
        if (!(at > 0)) return 0;  // also where the extent is no number
        if (at >= static_cast<double>(count - 1)) return count - 1;
        return static_cast<std::size_t>(at);
    }
    std::size_t Column(double x) const { return Cell(x, extent.x0, width, columns); }
    std::size_t Row(double y) const { return Cell(y, extent.y0, height, rows); }
};

// Needs at least one box. The cell's side is the root of the extent's area per triangle: 100
// triangles over 100 by 25 give side 5, so 20 columns and 5 rows. The cap at n keeps a long thin
// extent from asking for far more cells than triangles.
Grid GridOver(const std::vector<Box>& boxes) {
    Grid grid;
    grid.extent = boxes.front();
    for (const Box& b : boxes) {
        grid.extent = {std::min(grid.extent.x0, b.x0), std::min(grid.extent.y0, b.y0),
                       std::max(grid.extent.x1, b.x1), std::max(grid.extent.y1, b.y1)};
    }
    const double w = grid.extent.x1 - grid.extent.x0;
    const double h = grid.extent.y1 - grid.extent.y0;
    const auto n = static_cast<double>(boxes.size());
    const double side = std::sqrt(w * h / n);
    // An area that underflows to 0 or overflows leaves the single default cell, where all pairs
    // are still compared, only more slowly.
    if (!(side > 0 && std::isfinite(side) && std::isfinite(w) && std::isfinite(h))) return grid;
    const auto count = [n](double length, double cell) {
        return static_cast<std::size_t>(std::clamp(std::ceil(length / cell), 1.0, n));
    };
    grid.columns = count(w, side);
    grid.rows = count(h, side);
    grid.width = w / static_cast<double>(grid.columns);
    grid.height = h / static_cast<double>(grid.rows);
    return grid;
}

// A point inside both, near the middle of their overlap: the second clipped
// by the first's edges (at the first's first corner, for precision), its
// corners' mean.
Corner<double> InsideBoth(const Tri& t, const Tri& u) {
    const Corner<double> o = t.p1;
    const auto local = [&o](const Corner<double>& c) { return Xy{c.x - o.x, c.y - o.y}; };
    const std::array<Xy, 3> clip{local(t.p1), local(t.p2), local(t.p3)};
    std::vector<Xy> polygon{local(u.p1), local(u.p2), local(u.p3)};
    for (std::size_t e = 0; e < 3 && !polygon.empty(); ++e) {
        const Xy p = clip[e], q = clip[(e + 1) % 3];
        const auto side = [&](const Xy& c) {
            return (q[0] - p[0]) * (c[1] - p[1]) - (q[1] - p[1]) * (c[0] - p[0]);
        };
        std::vector<Xy> next;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Xy a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            const double sa = side(a), sb = side(b);
            if (sa >= 0) next.push_back(a);
            // Only a strict change of sign adds a crossing, so a corner on the edge's line,
            // already kept above, is not added twice. With sa = 3 and sb = -1 the crossing is 3/4
            // of the way from a to b.
            if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
                const double f = sa / (sa - sb);
                next.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
            }
        }
        polygon = std::move(next);
    }
    // The clipping is rounded, unlike the overlap test, so a sliver of overlap may vanish; the
    // middle of the first triangle is then given instead.
    if (polygon.empty()) polygon.assign(clip.begin(), clip.end());
    Xy sum{0, 0};
    for (const Xy& c : polygon) sum = {sum[0] + c[0], sum[1] + c[1]};
    const auto count = static_cast<double>(polygon.size());
    return {o.x + sum[0] / count, o.y + sum[1] / count, 0};
}

}  // namespace

// Two triangles have disjoint interiors exactly when the line of an edge of one of them separates
// them, so the edges of both must be tried. Both must be counter-clockwise; sharing only an edge
// or a corner is no overlap.
bool InteriorsOverlap(const Tri& a, const Tri& b) { return !AnEdgeSeparates(a, b) && !AnEdgeSeparates(b, a); }

CheckedTriangles CheckTriangles(const std::vector<Tri>& triangles) {
    CheckedTriangles checked;
    std::vector<std::size_t> live;
    std::vector<bool> flip(triangles.size(), false);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Tri& t = triangles[i];
        // A corner that is not finite is counted as flat and never reaches the orientation test,
        // the sorting or the grid.
        const int turn = IsFinite(t.p1) && IsFinite(t.p2) && IsFinite(t.p3) ? Turn(t.p1, t.p2, t.p3) : 0;
        if (turn == 0) {
            ++checked.flat;
            continue;
        }
        flip[i] = turn < 0;
        live.push_back(i);
    }
    const std::vector<bool> later = LaterDuplicates(triangles, live);
    std::erase_if(live, [&later](std::size_t i) { return later[i]; });
    checked.duplicates = triangles.size() - checked.flat - live.size();
    checked.kept = live;
    // Runs parallel to `kept`, whereas `flip` is indexed by input position.
    for (const std::size_t i : live) checked.flipped.push_back(flip[i]);
    // Also keeps an empty list from GridOver, which reads the first box.
    if (live.size() < 2) return checked;

    std::vector<Box> boxes;
    boxes.reserve(live.size());
    for (const std::size_t i : live) boxes.push_back(BoxOf(triangles[i]));
    const Grid grid = GridOver(boxes);
    // The triangles of each cell, in input order: where each cell's begin.
    std::vector<std::size_t> begin(grid.columns * grid.rows + 1, 0);
    const auto eachCell = [&grid](const Box& b, auto visit) {
        for (std::size_t r = grid.Row(b.y0); r <= grid.Row(b.y1); ++r) {
            for (std::size_t c = grid.Column(b.x0); c <= grid.Column(b.x1); ++c) visit(r * grid.columns + c);
        }
    };
    // Each count goes one place further on, so the running sum below turns it into the cell's
    // start: counts 2, 0, 3 become 0, 2, 2, 5.
    for (const Box& b : boxes) eachCell(b, [&begin](std::size_t cell) { ++begin[cell + 1]; });
    for (std::size_t cell = 1; cell < begin.size(); ++cell) begin[cell] += begin[cell - 1];
    std::vector<std::size_t> members(begin.back());
    {
        // A copy moves on as the cells fill, because `begin` is still needed to walk them.
        std::vector<std::size_t> fill(begin.begin(), begin.end() - 1);
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            // These are positions in `boxes` and `live`, not input positions. They ascend within a
            // cell, so the first of a pair below is always the earlier triangle.
            eachCell(boxes[k], [&](std::size_t cell) { members[fill[cell]++] = k; });
        }
    }
    // Each pair once: in the cell of the lower left corner of the boxes' overlap.
    std::pair<std::size_t, std::size_t> least{triangles.size(), triangles.size()};
    for (std::size_t cell = 0; cell + 1 < begin.size(); ++cell) {
        for (std::size_t m = begin[cell]; m < begin[cell + 1]; ++m) {
            for (std::size_t n = m + 1; n < begin[cell + 1]; ++n) {
                const Box& a = boxes[members[m]];
                const Box& b = boxes[members[n]];
                const double x0 = std::max(a.x0, b.x0), y0 = std::max(a.y0, b.y0);
                // Boxes that only touch cannot hold overlapping interiors.
                if (!(x0 < std::min(a.x1, b.x1) && y0 < std::min(a.y1, b.y1))) continue;
                // That corner lies in both boxes, so its cell lists both triangles and the pair is
                // not lost by skipping it elsewhere.
                if (grid.Row(y0) * grid.columns + grid.Column(x0) != cell) continue;
                const std::pair<std::size_t, std::size_t> pair{live[members[m]], live[members[n]]};
                // Spares the exact test for pairs that could not win, and makes the result the
                // least pair whatever order the cells are visited in.
                if (pair >= least) continue;
                if (InteriorsOverlap(Oriented(triangles[pair.first], flip[pair.first]),
                                     Oriented(triangles[pair.second], flip[pair.second]))) {
                    least = pair;
                }
            }
        }
    }
    if (least.first == triangles.size()) return checked;
    checked.overlap = true;
    checked.first = least.first;
    checked.second = least.second;
    checked.at = InsideBoth(Oriented(triangles[least.first], flip[least.first]),
                            Oriented(triangles[least.second], flip[least.second]));
    return checked;
}

}  // namespace scarpix::host::survey
