// Sections by intersecting the segment with each triangle in turn: the part
// of the segment over a triangle is an interval of chainage, its heights
// linear along it; the union of the intervals, sorted, is the section.
#include "host/survey/section.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <tuple>

#include "host/survey/exact_orient.h"

namespace scarpix::host::survey {
namespace {

// The segment: its start, unit direction and length.
struct Frame {
    Corner<double> from;
    Corner<double> to;
    double ux, uy, length;
    double Along(const Corner<double>& p) const { return (p.x - from.x) * ux + (p.y - from.y) * uy; }
    double Across(const Corner<double>& p) const { return (p.y - from.y) * ux - (p.x - from.x) * uy; }
};

struct Interval {
    double s0, z0, s1, z1;
};

bool Before(const Corner<double>& a, const Corner<double>& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Where the line crosses the edge p q, its ends on opposite sides: taken from
// the lesser end so the triangles on both sides of the edge agree.
SectionPoint Crossing(Corner<double> p, Corner<double> q, const Frame& f) {
    if (Before(q, p)) std::swap(p, q);
    const double cp = f.Across(p);
    const double cq = f.Across(q);
    const double t = cp == cq ? 0.5 : std::clamp(cp / (cp - cq), 0.0, 1.0);
    const double sp = f.Along(p);
    return {sp + t * (f.Along(q) - sp), p.z + t * (q.z - p.z)};
}

// A corner on the line; at the segment's ends exactly 0 or the length.
SectionPoint OnLine(const Corner<double>& p, const Frame& f) {
    if (p.x == f.from.x && p.y == f.from.y) return {0, p.z};
    if (p.x == f.to.x && p.y == f.to.y) return {f.length, p.z};
    return {f.Along(p), p.z};
}

bool IsFinite(const Corner<double>& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }

// The part of the segment over the triangle, false where it has none of positive length.
bool Over(const std::array<Corner<double>, 3>& c, const Frame& f, Interval& out) {
    if (!IsFinite(c[0]) || !IsFinite(c[1]) || !IsFinite(c[2])) return false;
    if (Orient2d(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y) == 0) return false;
    std::array<int, 3> side{};
    for (std::size_t i = 0; i < 3; ++i) side[i] = Orient2d(f.from.x, f.from.y, f.to.x, f.to.y, c[i].x, c[i].y);
    std::array<SectionPoint, 3> hit{};
    std::size_t hits = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t j = (i + 1) % 3;
        if (side[i] == 0) hit[hits++] = OnLine(c[i], f);
        if (side[i] * side[j] < 0) hit[hits++] = Crossing(c[i], c[j], f);
    }
    if (hits != 2) return false;
    if (hit[1].chainage < hit[0].chainage) std::swap(hit[0], hit[1]);
    const SectionPoint a = hit[0];
    const SectionPoint b = hit[1];
    if (!(b.chainage > a.chainage) || b.chainage <= 0 || a.chainage >= f.length) return false;
    const auto height = [&](double s) { return a.z + (s - a.chainage) / (b.chainage - a.chainage) * (b.z - a.z); };
    out = {a.chainage, a.z, b.chainage, b.z};
    if (out.s0 < 0) out = {0, height(0), out.s1, out.z1};
    if (out.s1 > f.length) out = {out.s0, out.z0, f.length, height(f.length)};
    return out.s1 > out.s0;
}

}  // namespace

std::vector<SectionPiece> SectionAlong(const TinMesh& mesh, Corner<double> from, Corner<double> to) {
    std::vector<SectionPiece> pieces;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (!(length > 0) || !std::isfinite(length)) return pieces;
    const Frame f{from, to, (to.x - from.x) / length, (to.y - from.y) / length, length};
    const double x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
    const double y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
    std::vector<Interval> intervals;
    for (const std::array<VertexIndex, 3>& t : mesh.triangles) {
        const std::array<Corner<double>, 3> c{mesh.At(t[0]), mesh.At(t[1]), mesh.At(t[2])};
        if (std::max({c[0].x, c[1].x, c[2].x}) < x0 || std::min({c[0].x, c[1].x, c[2].x}) > x1 ||
            std::max({c[0].y, c[1].y, c[2].y}) < y0 || std::min({c[0].y, c[1].y, c[2].y}) > y1)
            continue;
        Interval interval{};
        if (Over(c, f, interval)) intervals.push_back(interval);
    }
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval& a, const Interval& b) { return std::tie(a.s0, a.s1) < std::tie(b.s0, b.s1); });
    double end = 0;
    for (const Interval& i : intervals) {
        if (pieces.empty() || i.s0 > end) {
            pieces.push_back({{{i.s0, i.z0}, {i.s1, i.z1}}});
            end = i.s1;
        } else if (i.s1 > end) {
            pieces.back().points.push_back({i.s1, i.z1});
            end = i.s1;
        }
    }
    return pieces;
}

std::vector<SectionPiece> ProfileAlong(const TinMesh& mesh, const std::vector<Corner<double>>& line) {
    std::vector<SectionPiece> pieces;
    double base = 0;
    bool open = false;  // the last piece reaches the end of the segment before
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const double length = std::hypot(line[k + 1].x - line[k].x, line[k + 1].y - line[k].y);
        if (!(length > 0)) continue;
        std::vector<SectionPiece> along = SectionAlong(mesh, line[k], line[k + 1]);
        const bool reaches = !along.empty() && along.back().points.back().chainage == length;
        for (std::size_t p = 0; p < along.size(); ++p) {
            std::vector<SectionPoint>& points = along[p].points;
            const bool join = p == 0 && open && points.front().chainage == 0;
            for (SectionPoint& point : points) point.chainage += base;
            if (join) {
                pieces.back().points.insert(pieces.back().points.end(), points.begin() + 1, points.end());
            } else {
                pieces.push_back(std::move(along[p]));
            }
        }
        open = reaches;
        base += length;
    }
    return pieces;
}

}  // namespace scarpix::host::survey
