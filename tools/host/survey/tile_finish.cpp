/*
 * Decides which triangles of a tile's own triangulation also hold for the whole survey. Convex
 * hulls of point sets are cut by Lacking to what lies outside the tile's complete box, and
 * FinishedTriangles keeps the triangles whose circumcircle CircleClear finds away from those
 * parts. It then tests whether the kept triangles cover a given box, matching directed edges to
 * find the mesh outline and comparing that with the survey's hull. The distance and clipping code
 * relies on counter-clockwise convex polygons, as ConvexHull returns them. Hull turns are decided
 * exactly, circles and cuts in rounded doubles, which is why the circle test carries a margin.
 */
#include "host/survey/tile_finish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "host/survey/exact_orient.h"

namespace scarpix::host::survey {

namespace {

// Of a circle's radius and place: far beyond the rounding of a circle computed in double precision
// relative to a corner (some 1e-15 of them), far below the rim's width.
constexpr double Margin = 1e-9;

int Turn(const Point& a, const Point& b, const Point& c) { return Orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }

// Ignores z, so the sort in ConvexHull brings all points at one x and y together, as its
// std::unique needs.
bool Lower(const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// The part of a convex polygon inside the box (Sutherland and Hodgman's clipping).
std::vector<Point> Clipped(std::vector<Point> polygon, const Box& box) {
    // One pass against one side of the box, replacing the polygon by what is left; an empty
    // polygon passes through unchanged.
    const auto clip = [&polygon](auto inside, auto cross) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point& p = polygon[i];
            const Point& q = polygon[(i + 1) % polygon.size()];
            if (inside(p)) out.push_back(p);
            // Called only for ends on different sides of the cut, so the divisor in atX or atY is
            // not zero.
            if (inside(p) != inside(q)) out.push_back(cross(p, q));
        }
        polygon = std::move(out);
    };
    const auto atX = [](double x) {
        return [x](const Point& p, const Point& q) {
            return Point{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x), 0};
        };
    };
    const auto atY = [](double y) {
        return [y](const Point& p, const Point& q) {
            return Point{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y, 0};
        };
    };
    // An infinite bound cuts nothing off, and interpolating to it would give no usable point, so
    // its pass is skipped.
    if (std::isfinite(box.minX)) clip([&](const Point& p) { return p.x >= box.minX; }, atX(box.minX));
    if (std::isfinite(box.maxX)) clip([&](const Point& p) { return p.x <= box.maxX; }, atX(box.maxX));
    if (std::isfinite(box.minY)) clip([&](const Point& p) { return p.y >= box.minY; }, atY(box.minY));
    if (std::isfinite(box.maxY)) clip([&](const Point& p) { return p.y <= box.maxY; }, atY(box.maxY));
    return polygon;
}

// How far the place lies inside the line from a by (dx, dy), of that length (left of it); negative right of it.
double Inside(const Point& a, double dx, double dy, double length, const Point& p) {
    // The cross product over the length is the signed distance: from (0, 0) along (4, 0), the
    // place (1, 3) gives (4 * 3 - 0 * 1) / 4 = 3. The length must not be zero.
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
}

double Inside(const Point& a, const Point& b, const Point& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return Inside(a, dx, dy, std::hypot(dx, dy), p);
}

// How far the place is from the convex polygon (counter-clockwise); 0 inside it.
double Distance(const std::vector<Point>& polygon, double x, double y) {
    // Nothing to reach: farther than any finite circle.
    if (polygon.empty()) return HUGE_VAL;
    // A point or a segment left by clipping has no interior, so only the distance to its edges
    // counts.
    bool inside = polygon.size() >= 3;
    double least = HUGE_VAL;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        if ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x) < 0) inside = false;
        least = std::min(least, SegmentDistance(p, q, x, y));
    }
    return inside ? 0 : least;
}

}  // namespace

double SegmentDistance(const Point& p, const Point& q, double x, double y) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = dx * dx + dy * dy;
    // Clamped to the segment's ends: from (0, 0) to (4, 0), the place (6, 0) gives 24 / 16 = 1.5,
    // taken as 1, so the distance is 2. Where p and q coincide, t is 0 and the distance is to p.
    const double t = length > 0 ? std::clamp(((x - p.x) * dx + (y - p.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - (p.x + t * dx), y - (p.y + t * dy));
}

bool NearOutline(const std::vector<Point>& hull, const Point& p, double distance) {
    return NearOutline(OutlineOf(hull), p, distance);
}

Outline OutlineOf(const std::vector<Point>& hull) {
    Outline outline;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        outline.from.push_back(a);
        outline.dx.push_back(b.x - a.x);
        outline.dy.push_back(b.y - a.y);
        outline.length.push_back(std::hypot(b.x - a.x, b.y - a.y));
    }
    return outline;
}

bool NearOutline(const Outline& outline, const Point& p, double distance) {
    for (std::size_t i = 0; i < outline.from.size(); ++i) {
        // Measured to the edge's whole line, which suffices for a convex hull; a place outside is
        // negative for some edge and so passes for any distance of 0 or more.
        if (Inside(outline.from[i], outline.dx[i], outline.dy[i], outline.length[i], p) < distance) return true;
    }
    // A hull of fewer than three corners has no inside, so every place counts as near its outline.
    return outline.from.size() < 3;
}

// Cuts the polygon by each hull edge's line moved inward by `distance`, one edge after another;
// the hull must be counter-clockwise, or the wrong side would be kept. The result is empty once
// the cuts leave nothing.
std::vector<Point> Shrunk(std::vector<Point> polygon, const std::vector<Point>& hull, double distance) {
    for (std::size_t i = 0; i < hull.size() && !polygon.empty(); ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        std::vector<Point> out;
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            const Point& p = polygon[k];
            const Point& q = polygon[(k + 1) % polygon.size()];
            const double fp = Inside(a, b, p) - distance, fq = Inside(a, b, q) - distance;
            if (fp >= 0) out.push_back(p);
            if ((fp >= 0) != (fq >= 0)) {
                // The signs differ here, so fp - fq is not zero: with fp = 3 and fq = -1 the cut
                // lies at t = 3 / 4 of the way from p to q.
                const double t = fp / (fp - fq);
                out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), 0});
            }
        }
        polygon = std::move(out);
    }
    return polygon;
}

Box Grown(const Box& box, double by) { return {box.minX - by, box.minY - by, box.maxX + by, box.maxY + by}; }

std::vector<Part> Lacking(const std::vector<std::vector<Point>>& hulls, const Box& complete) {
    const double inf = HUGE_VAL;
    // Left and right strips take the full height, lower and upper ones the full width, so they
    // overlap at the corners. A piece may thus appear in two parts, which does no harm as
    // CircleClear only asks whether any part is reached.
    const Box strips[] = {{-inf, -inf, complete.minX, inf},
                          {complete.maxX, -inf, inf, inf},
                          {-inf, -inf, inf, complete.minY},
                          {-inf, complete.maxY, inf, inf}};
    std::vector<Part> parts;
    for (const std::vector<Point>& hull : hulls) {
        for (const Box& strip : strips) {
            // Where `complete` is unbounded on a side, the strip beyond it runs from infinity to
            // the same infinity and is left out.
            if (!(strip.minX < strip.maxX) || !(strip.minY < strip.maxY)) continue;
            Part part{Clipped(hull, strip), {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
            if (part.polygon.empty()) continue;
            for (const Point& p : part.polygon) {
                part.box = {std::min(part.box.minX, p.x), std::min(part.box.minY, p.y),
                            std::max(part.box.maxX, p.x), std::max(part.box.maxY, p.y)};
            }
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

bool CircleClear(const Point& a, const Point& b, const Point& c, const std::vector<Part>& lacking) {
    // Relative to corner a, where differences of projected coordinates are exact.
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    // The centre relative to a comes from the two equal-distance equations. For b = (4, 0) and c =
    // (0, 2) from a: d = 16, b2 = 16, c2 = 4, so the centre is (2, 1) and r the root of 5.
    const double d = 2 * (bx * cy - by * cx);
    // Written as a negation so that a NaN is refused along with a zero.
    if (!(std::fabs(d) > 0)) return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
    const double r = std::sqrt(ux * ux + uy * uy);
    const double x = a.x + ux, y = a.y + uy;
    const double reach =
        r * (1 + Margin) + Margin * (std::fabs(ux) + std::fabs(uy)) + 1e-12 * (std::fabs(a.x) + std::fabs(a.y));
    // With a NaN every comparison below would be false and the circle would pass as clear, so one
    // that overflowed is refused first.
    if (!std::isfinite(reach)) return false;
    for (const Part& part : lacking) {
        const Box& box = part.box;
        // Cheap rejection by boxes before the distance to every edge is worked out.
        if (box.minX > x + reach || box.maxX < x - reach || box.minY > y + reach || box.maxY < y - reach) continue;
        if (Distance(part.polygon, x, y) <= reach) return false;
    }
    return true;
}

// Compares bounding boxes, borders included, so it can be true for a slanted triangle that only
// passes near the box. FinishedTriangles gives b twice to test a single edge.
bool Meets(const Point& a, const Point& b, const Point& c, const Box& box) {
    return std::max({a.x, b.x, c.x}) >= box.minX && std::min({a.x, b.x, c.x}) <= box.maxX &&
           std::max({a.y, b.y, c.y}) >= box.minY && std::min({a.y, b.y, c.y}) <= box.maxY;
}

// Builds the lower chain from left to right, then the upper one back, dropping each corner that
// makes no strict left turn. Points on one line leave just their two ends.
std::vector<Point> ConvexHull(std::vector<Point> places) {
    std::sort(places.begin(), places.end(), Lower);
    places.erase(std::unique(places.begin(), places.end(),
                             [](const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; }),
                 places.end());
    if (places.size() < 3) return places;
    std::vector<Point> hull(2 * places.size());
    std::size_t k = 0;
    for (const Point& p : places) {
        while (k >= 2 && Turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // Keeps the upper chain from removing the lower chain's last corner, where both meet.
    const std::size_t lower = k + 1;
    for (std::size_t i = places.size() - 1; i-- > 0;) {
        while (k >= lower && Turn(hull[k - 2], hull[k - 1], places[i]) <= 0) --k;
        hull[k++] = places[i];
    }
    // The upper chain ends on the first place again; that repeat is dropped.
    hull.resize(k - 1);
    return hull;
}

double HullArea(const std::vector<Point>& hull) {
    // A fan of triangles from corner 0, using differences so that large coordinates do not swamp
    // the products; fewer than three corners give 0.
    double twice = 0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i) {
        const double ux = hull[i].x - hull[0].x, uy = hull[i].y - hull[0].y;
        const double vx = hull[i + 1].x - hull[0].x, vy = hull[i + 1].y - hull[0].y;
        twice += ux * vy - uy * vx;
    }
    return std::fabs(twice) / 2;
}

namespace {

// The lower index fills the high 32 bits, so sorting keys orders edges by lower, then higher
// corner: 1 and 2 give 2^32 + 2.
std::uint64_t EdgeKey(VertexIndex low, VertexIndex high) { return std::uint64_t(low) << 32 | high; }

}  // namespace

bool AnyRightOf(const std::vector<Point>& hull, const Point& a, const Point& b) {
    return std::any_of(hull.begin(), hull.end(), [&](const Point& p) { return Turn(a, b, p) < 0; });
}

Finished FinishedTriangles(const TinMesh& mesh, const std::vector<Part>& lacking, const Box& covered,
                           const std::vector<Point>& hull) {
    Finished finished;
    // Starts true and is only ever cleared; each check below can refuse the cover but none can
    // restore it.
    finished.covers = true;
    // Set by a corner inside the box, not by a triangle that merely spans it.
    bool meetsAny = false;
    // The directed edges of the triangles meeting the box: one whose reverse no triangle has is on the
    // outline. Kept by their corners, lower first, apart by direction: the reverse of an edge of one
    // list is in the other, and sorted, the two lists are searched in one pass.
    std::vector<std::uint64_t> up, down;
    for (std::size_t index = 0; index < mesh.triangles.size(); ++index) {
        const std::array<VertexIndex, 3>& t = mesh.triangles[index];
        const Point a = mesh.At(t[0]), b = mesh.At(t[1]), c = mesh.At(t[2]);
        const bool meets = Meets(a, b, c, covered);
        for (const Point& p : {a, b, c})
            meetsAny = meetsAny ||
                       (p.x >= covered.minX && p.x <= covered.maxX && p.y >= covered.minY && p.y <= covered.maxY);
        if (CircleClear(a, b, c, lacking)) {
            finished.kept.push_back(t);
            finished.which.push_back(index);
        } else if (meets) {
            // A triangle that is not clear matters only where it may touch the box; elsewhere it
            // is just left out.
            finished.covers = false;
        }
        if (meets) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Triangle (5, 2, 9) puts 2-9 in `up`, and 2-5 and 9-5 as 5-9 in `down`.
                const VertexIndex from = t[k], to = t[(k + 1) % 3];
                (from < to ? up : down).push_back(EdgeKey(std::min(from, to), std::max(from, to)));
            }
        }
    }
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end());
    const auto outline = [&](const std::vector<std::uint64_t>& edges, const std::vector<std::uint64_t>& reverse,
                             bool lowerFirst) {
        auto other = reverse.begin();
        for (const std::uint64_t key : edges) {
            while (other != reverse.end() && *other < key) ++other;
            if (other != reverse.end() && *other == key) continue;
            // An outline edge across the box leaves no gap only where it is the whole hull's.
            const auto low = VertexIndex(key >> 32), high = VertexIndex(key & 0xFFFFFFFFu);
            // Restores the triangle's own direction: its inside is on the left, so a hull corner
            // to the right lies beyond this outline edge.
            const Point a = mesh.At(lowerFirst ? low : high), b = mesh.At(lowerFirst ? high : low);
            if (Meets(a, b, b, covered) && AnyRightOf(hull, a, b)) finished.covers = false;
        }
    };
    outline(up, down, true);
    outline(down, up, false);
    if (!meetsAny) {
        // No triangle there: covered only where the whole hull is away from the box.
        Box around{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Point& p : hull) {
            around.minX = std::min(around.minX, p.x);
            around.minY = std::min(around.minY, p.y);
            around.maxX = std::max(around.maxX, p.x);
            around.maxY = std::max(around.maxY, p.y);
        }
        if (around.maxX >= covered.minX && around.minX <= covered.maxX && around.maxY >= covered.minY &&
            around.minY <= covered.maxY)
            finished.covers = false;
    }
    return finished;
}

}  // namespace scarpix::host::survey
