// Each hole is bridged from its rightmost corner to the nearest corner of
// the polygon so far that it sees (brute force over every edge: toe rings
// and zones have hundreds of corners, not millions); the merged ring is
// clipped ear by ear, an ear a convex corner whose triangle holds no other
// corner and whose diagonal crosses no edge.
#include "host/survey/polygon_triangles.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "host/survey/exact_orient.h"

namespace scarpix::host::survey {
namespace {

using Ring = std::vector<Corner<double>>;

int Orient(const Corner<double>& a, const Corner<double>& b, const Corner<double>& c) {
    return Orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
}

bool Same(const Corner<double>& a, const Corner<double>& b) { return a.x == b.x && a.y == b.y; }

// p on the segment a b, given the three on one line.
bool Within(const Corner<double>& a, const Corner<double>& b, const Corner<double>& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

Ring Cleaned(const Ring& ring) {
    Ring out;
    for (const Corner<double>& c : ring) {
        if (out.empty() || !Same(out.back(), c)) out.push_back(c);
    }
    while (out.size() > 1 && Same(out.front(), out.back())) out.pop_back();
    return out;
}

// Twice the signed area, relative to the first corner.
double TwiceArea(const Ring& r) {
    double sum = 0;
    for (std::size_t i = 1; i + 1 < r.size(); ++i) {
        sum += (r[i].x - r[0].x) * (r[i + 1].y - r[0].y) - (r[i + 1].x - r[0].x) * (r[i].y - r[0].y);
    }
    return sum;
}

// The segments a b and c d share a point.
bool Meet(const Corner<double>& a, const Corner<double>& b, const Corner<double>& c, const Corner<double>& d) {
    const int o1 = Orient(a, b, c);
    const int o2 = Orient(a, b, d);
    const int o3 = Orient(c, d, a);
    const int o4 = Orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) || (o3 == 0 && Within(c, d, a)) ||
           (o4 == 0 && Within(c, d, b));
}

// The bridge m v meets the edge c d elsewhere than at its own ends (an edge
// from one of them meets it only by running along it).
bool Blocks(const Corner<double>& m, const Corner<double>& v, const Corner<double>& c, const Corner<double>& d) {
    const bool cEnd = Same(c, m) || Same(c, v);
    const bool dEnd = Same(d, m) || Same(d, v);
    if (cEnd && dEnd) return false;
    if (cEnd || dEnd) {
        const Corner<double>& end = cEnd ? c : d;
        const Corner<double>& other = cEnd ? d : c;
        if (Orient(m, v, other) != 0) return false;
        const Corner<double>& far = Same(end, m) ? v : m;  // the bridge runs from `end` toward `far`
        const bool sameX = (other.x > end.x) == (far.x > end.x) && (other.x < end.x) == (far.x < end.x);
        const bool sameY = (other.y > end.y) == (far.y > end.y) && (other.y < end.y) == (far.y < end.y);
        return sameX && sameY;
    }
    return Meet(m, v, c, d);
}

// The direction to m lies inside the polygon's angle at v (prev p, next n, counter-clockwise).
bool InCone(const Corner<double>& p, const Corner<double>& v, const Corner<double>& n, const Corner<double>& m) {
    if (Orient(p, v, n) >= 0) return Orient(p, v, m) > 0 && Orient(v, n, m) > 0;
    return Orient(p, v, m) > 0 || Orient(v, n, m) > 0;
}

// Two edges of the rings meet other than where one ends at the next.
bool Cross(const std::vector<Ring>& rings) {
    struct Edge {
        Corner<double> a, b;
        std::size_t ring, index, size;
        double x0() const { return std::min(a.x, b.x); }
    };
    std::vector<Edge> edges;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (std::size_t i = 0; i < rings[r].size(); ++i)
            edges.push_back({rings[r][i], rings[r][(i + 1) % rings[r].size()], r, i, rings[r].size()});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.x0() < q.x0(); });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const double x1 = std::max(e.a.x, e.b.x);
        for (std::size_t j = i + 1; j < edges.size() && edges[j].x0() <= x1; ++j) {
            const Edge& f = edges[j];
            if (std::max(e.a.y, e.b.y) < std::min(f.a.y, f.b.y) || std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y))
                continue;
            const bool next =
                e.ring == f.ring && ((e.index + 1) % e.size == f.index || (f.index + 1) % f.size == e.index);
            if (!next) {
                if (Meet(e.a, e.b, f.a, f.b)) return true;
                continue;
            }
            // Edges in a row meet at their shared corner only, unless one folds back along the other.
            const Edge& first = (e.index + 1) % e.size == f.index ? e : f;
            const Edge& second = &first == &e ? f : e;
            if (Orient(first.a, first.b, second.b) == 0 &&
                (Within(first.a, first.b, second.b) || Within(second.a, second.b, first.a)))
                return true;
        }
    }
    return false;
}

bool Bridge(Ring& outer, const Ring& hole, const std::vector<Ring>& others) {
    std::size_t h = 0;
    for (std::size_t i = 1; i < hole.size(); ++i) {
        if (hole[i].x > hole[h].x || (hole[i].x == hole[h].x && hole[i].y < hole[h].y)) h = i;
    }
    const Corner<double> m = hole[h];
    std::vector<std::size_t> order(outer.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto distance = [&](std::size_t i) {
        return (outer[i].x - m.x) * (outer[i].x - m.x) + (outer[i].y - m.y) * (outer[i].y - m.y);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    const auto blockedBy = [&](const Ring& r, const Corner<double>& v) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (Blocks(m, v, r[i], r[(i + 1) % r.size()])) return true;
        }
        return false;
    };
    for (const std::size_t v : order) {
        const std::size_t n = outer.size();
        if (!InCone(outer[(v + n - 1) % n], outer[v], outer[(v + 1) % n], m)) continue;
        if (blockedBy(outer, outer[v]) || blockedBy(hole, outer[v])) continue;
        if (std::any_of(others.begin(), others.end(), [&](const Ring& r) { return blockedBy(r, outer[v]); }))
            continue;
        Ring merged(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(v) + 1);
        for (std::size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(h + k) % hole.size()]);
        merged.insert(merged.end(), outer.begin() + static_cast<std::ptrdiff_t>(v), outer.end());
        outer = std::move(merged);
        return true;
    }
    return false;
}

}  // namespace

std::vector<Triangle<double>> TriangulatePolygon(const std::vector<std::vector<Corner<double>>>& rings) {
    std::vector<Triangle<double>> triangles;
    if (rings.empty()) return triangles;
    Ring outer = Cleaned(rings.front());
    if (outer.size() < 3) return triangles;
    if (TwiceArea(outer) < 0) std::reverse(outer.begin(), outer.end());
    std::vector<Ring> holes;
    for (std::size_t i = 1; i < rings.size(); ++i) {
        Ring hole = Cleaned(rings[i]);
        if (hole.size() < 3) continue;
        if (TwiceArea(hole) > 0) std::reverse(hole.begin(), hole.end());
        holes.push_back(std::move(hole));
    }
    std::vector<Ring> all{outer};
    all.insert(all.end(), holes.begin(), holes.end());
    if (Cross(all)) return triangles;
    // The rightmost holes first: each bridge then runs right, past holes not yet joined.
    const auto right = [](const Ring& r) {
        return std::max_element(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.x < b.x; })->x;
    };
    std::sort(holes.begin(), holes.end(), [&](const Ring& a, const Ring& b) { return right(a) > right(b); });
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const std::vector<Ring> later(holes.begin() + static_cast<std::ptrdiff_t>(i) + 1, holes.end());
        if (!Bridge(outer, holes[i], later)) return {};
    }

    const Ring& p = outer;
    const std::size_t n = p.size();
    std::vector<std::size_t> next(n);
    std::vector<std::size_t> prev(n);
    for (std::size_t i = 0; i < n; ++i) {
        next[i] = (i + 1) % n;
        prev[i] = (i + n - 1) % n;
    }
    std::size_t left = n;
    const auto isEar = [&](std::size_t b) {
        const std::size_t a = prev[b];
        const std::size_t c = next[b];
        if (Orient(p[a], p[b], p[c]) <= 0) return false;
        for (std::size_t k = next[c]; k != a; k = next[k]) {
            const Corner<double>& q = p[k];
            if (Same(q, p[a]) || Same(q, p[b]) || Same(q, p[c])) continue;
            if (Orient(p[a], p[b], q) >= 0 && Orient(p[b], p[c], q) >= 0 && Orient(p[c], p[a], q) >= 0)
                return false;
        }
        for (std::size_t k = c; next[k] != a; k = next[k]) {
            const Corner<double>& e0 = p[k];
            const Corner<double>& e1 = p[next[k]];
            if (Orient(p[a], p[c], e0) * Orient(p[a], p[c], e1) < 0 &&
                Orient(e0, e1, p[a]) * Orient(e0, e1, p[c]) < 0)
                return false;
        }
        return true;
    };
    const auto remove = [&](std::size_t b) {
        next[prev[b]] = next[b];
        prev[next[b]] = prev[b];
        --left;
    };
    std::size_t at = 0;
    std::size_t tried = 0;
    while (left > 3) {
        if (isEar(at)) {
            triangles.push_back({p[prev[at]], p[at], p[next[at]]});
            remove(at);
            at = next[at];
            tried = 0;
            continue;
        }
        at = next[at];
        if (++tried < left) continue;
        // No ear: drop a corner on the line of its neighbours (a triangle of no area), else give up.
        std::size_t k = at;
        bool dropped = false;
        for (std::size_t count = 0; count < left && !dropped; ++count, k = next[k]) {
            if (Orient(p[prev[k]], p[k], p[next[k]]) == 0) {
                remove(k);
                at = next[k];
                dropped = true;
            }
        }
        if (!dropped) return {};
        tried = 0;
    }
    if (Orient(p[prev[at]], p[at], p[next[at]]) > 0) triangles.push_back({p[prev[at]], p[at], p[next[at]]});
    return triangles;
}

}  // namespace scarpix::host::survey
