// Stations by walking the alignment's cumulative chainage; each station's
// point taken from the start of its segment, so long alignments keep their
// digits.
#include "host/survey/alignment.h"

#include <algorithm>
#include <cmath>

#include "host/survey/exact_orient.h"

namespace scarpix::host::survey {
namespace {

// Also keeps the counter in StationsEvery, a double, far inside the range where whole numbers are
// exact.
constexpr double MaxStations = 1e7;

// The alignment in plan, vertices repeated dropped, with each vertex's chainage.
struct Walk {
    std::vector<Corner<double>> at;
    std::vector<double> chainage;
    double Length() const { return chainage.empty() ? 0 : chainage.back(); }
};

// Both lists have the same length and the first chainage is 0. The points (0,0), (3,4), (3,4),
// (3,10) give three vertices at 0, 5 and 11; points that differ only in z count as repeated.
Walk WalkOf(const std::vector<Corner<double>>& alignment) {
    Walk w;
    for (const Corner<double>& c : alignment) {
        if (!w.at.empty() && c.x == w.at.back().x && c.y == w.at.back().y) continue;
        const double before =
            w.at.empty() ? 0 : w.chainage.back() + std::hypot(c.x - w.at.back().x, c.y - w.at.back().y);
        w.at.push_back(c);
        w.chainage.push_back(before);
    }
    return w;
}

// Needs a vertex after `segment`. From (0,0) to (3,4) the length is 5 and the direction (0.6,
// 0.8).
void Direction(const Walk& w, std::size_t segment, double& dx, double& dy) {
    const double length = w.chainage[segment + 1] - w.chainage[segment];
    dx = (w.at[segment + 1].x - w.at[segment].x) / length;
    dy = (w.at[segment + 1].y - w.at[segment].y) / length;
}

// Needs at least two vertices, or size() - 2 below would wrap around; both callers make sure of it
// by requiring a length above 0.
Station StationOf(const Walk& w, double chainage) {
    Station s;
    s.chainage = std::clamp(chainage, 0.0, w.Length());
    // The segment holding the chainage: the last whose start is at or before it.
    const auto after = std::upper_bound(w.chainage.begin(), w.chainage.end(), s.chainage);
    std::size_t k = static_cast<std::size_t>(after - w.chainage.begin());
    // With vertices at 0, 5 and 11, chainage 7 finds index 2 and so segment 1. Chainage 11 finds
    // index 3, which is capped to 1, the last segment.
    k = std::min(k == 0 ? 0 : k - 1, w.at.size() - 2);
    // A chainage a rounding away from a vertex's is the vertex's.
    const double near = 1e-9 * std::max(1.0, w.Length());
    if (w.chainage[k + 1] - s.chainage <= near) {
        s.chainage = w.chainage[k + 1];
        // Moving on to the next segment puts an inner vertex at distance 0 from its start, the
        // case the bisector below looks for. The last vertex has no next segment and stays at the
        // end of its own.
        if (k + 2 < w.at.size()) ++k;
    } else if (s.chainage - w.chainage[k] <= near) {
        s.chainage = w.chainage[k];
    }
    Direction(w, k, s.dx, s.dy);
    const double along = s.chainage - w.chainage[k];
    s.x = w.at[k].x + along * s.dx;
    s.y = w.at[k].y + along * s.dy;
    // The first vertex is left out, having no segment before it. Travel along (1, 0) and then (0,
    // 1) sums to (1, 1), normalized to about (0.707, 0.707).
    if (along == 0 && k > 0) {
        double px = 0;
        double py = 0;
        Direction(w, k - 1, px, py);
        const double sx = px + s.dx;
        const double sy = py + s.dy;
        const double norm = std::hypot(sx, sy);
        if (norm > 0) {
            s.dx = sx / norm;
            s.dy = sy / norm;
        }
        s.x = w.at[k].x;
        s.y = w.at[k].y;
    }
    // The end takes the vertex's own coordinates, free of the rounding in along times direction.
    if (s.chainage == w.Length()) {
        s.x = w.at.back().x;
        s.y = w.at.back().y;
    }
    return s;
}

}  // namespace

std::vector<Station> StationsEvery(const std::vector<Corner<double>>& alignment, double interval) {
    std::vector<Station> stations;
    const Walk w = WalkOf(alignment);
    const double length = w.Length();
    // Written as negations so that a NaN is refused as well.
    if (!(length > 0) || !std::isfinite(length) || !(interval > 0) || length / interval > MaxStations)
        return stations;
    for (double k = 0;; ++k) {
        // Multiplied rather than added up, so rounding does not build up over many stations.
        const double chainage = k * interval;
        // Length 10 at interval 4 gives 0, 4, 8 and then 10. Length 12 gives 0, 4, 8 and 12 only
        // once, since the margin keeps the last multiple from standing beside the end.
        if (!(chainage < length - 1e-9 * interval)) break;
        stations.push_back(StationOf(w, chainage));
    }
    stations.push_back(StationOf(w, length));
    return stations;
}

std::vector<Station> StationsAt(const std::vector<Corner<double>>& alignment,
                                const std::vector<double>& chainages) {
    std::vector<Station> stations;
    const Walk w = WalkOf(alignment);
    if (!(w.Length() > 0) || !std::isfinite(w.Length())) return stations;
    stations.reserve(chainages.size());
    // One station for each chainage, repeats included: on a length of 11, -3 becomes 0 and 20
    // becomes 11.
    for (const double c : chainages) stations.push_back(StationOf(w, c));
    return stations;
}

// At (10, 0) heading (0, 1), with left 2 and right 3, the line runs from (8, 0) to (13, 0).
SectionLine SectionLineAt(const Station& s, double left, double right) {
    // The right of the direction (dx, dy) is (dy, -dx).
    return {{s.x - left * s.dy, s.y + left * s.dx, 0}, {s.x + right * s.dy, s.y - right * s.dx, 0}};
}

std::vector<SectionPiece> CrossSection(const TinMesh& mesh, const Station& station, double left, double right) {
    const SectionLine line = SectionLineAt(station, left, right);
    std::vector<SectionPiece> pieces = SectionAlong(mesh, line.start, line.end);
    for (SectionPiece& piece : pieces) {
        // Moves the zero from the line's start to the station: with left 5, chainage 0 becomes -5
        // and 5 becomes 0.
        for (SectionPoint& p : piece.points) p.chainage -= left;
    }
    return pieces;
}

std::vector<std::pair<std::size_t, std::size_t>> CrossingSections(const std::vector<Station>& stations, double left,
                                                                  double right) {
    std::vector<std::pair<std::size_t, std::size_t>> crossing;
    // Only neighbours are compared. Written as i + 1 < size so that an empty list does not wrap
    // around.
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        const SectionLine a = SectionLineAt(stations[i], left, right);
        const SectionLine b = SectionLineAt(stations[i + 1], left, right);
        const int a0 = Orient2d(a.start.x, a.start.y, a.end.x, a.end.y, b.start.x, b.start.y);
        const int a1 = Orient2d(a.start.x, a.start.y, a.end.x, a.end.y, b.end.x, b.end.y);
        const int b0 = Orient2d(b.start.x, b.start.y, b.end.x, b.end.y, a.start.x, a.start.y);
        const int b1 = Orient2d(b.start.x, b.start.y, b.end.x, b.end.y, a.end.x, a.end.y);
        // A product of 0 or less means that the ends of one line lie on both sides of the other,
        // or that one touches it.
        bool meet = a0 * a1 <= 0 && b0 * b1 <= 0;
        // On one line all four values are 0, so the test above would hold even for lines far
        // apart. With left and right both 0 the lines are points, and they are compared here too.
        if (a0 == 0 && a1 == 0) {
            // On one line: they meet where their boxes overlap.
            meet = std::max(a.start.x, a.end.x) >= std::min(b.start.x, b.end.x) &&
                   std::max(b.start.x, b.end.x) >= std::min(a.start.x, a.end.x) &&
                   std::max(a.start.y, a.end.y) >= std::min(b.start.y, b.end.y) &&
                   std::max(b.start.y, b.end.y) >= std::min(a.start.y, a.end.y);
        }
        if (meet) crossing.emplace_back(i, i + 1);
    }
    return crossing;
}

std::vector<Corner<double>> CorridorRing(const std::vector<Station>& stations, double left, double right) {
    std::vector<Corner<double>> ring;
    ring.reserve(2 * stations.size());
    for (const Station& s : stations) ring.push_back(SectionLineAt(s, left, right).end);
    // Going back in reverse order joins the last right end to the last left end; in forward order
    // the outline would cut across itself.
    for (auto s = stations.rbegin(); s != stations.rend(); ++s)
        ring.push_back(SectionLineAt(*s, left, right).start);
    return ring;
}

}  // namespace scarpix::host::survey
