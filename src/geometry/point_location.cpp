#include "geometry/point_location.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "exchange/free_format_output.h"

namespace scarpix {

// Rounding a double to single precision relies on IEEE arithmetic: a value
// beyond the single range becomes an infinity, never undefined behaviour.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

namespace {

// `Difference` is the type in which the corner differences and the factor
// are held (float or double); everything else is evaluated in double and
// rounded once, when stored. Returns false for a triangle whose corners do
// not run counter-clockwise; its circle is then r2 = 0 centred at p1.
template <typename Difference>
bool CircleOf(const Triangle<float>& t, Circumcircle& circle) {
    const Difference dx2 = Difference(t.p2.x) - Difference(t.p1.x);
    const Difference dy2 = Difference(t.p2.y) - Difference(t.p1.y);
    const Difference dx3 = Difference(t.p3.x) - Difference(t.p1.x);
    const Difference dy3 = Difference(t.p3.y) - Difference(t.p1.y);
    // Twice the signed area: positive for counter-clockwise corners.
    const double d = double(dx2) * dy3 - double(dx3) * dy2;
    if (!(d > 0)) {
        circle = {t.p1.x, t.p1.y, 0.0f};
        return false;
    }
    const Difference f = Difference((1.0 / d) * 0.5);
    const double s2 = double(dx2) * dx2 + double(dy2) * dy2;
    const double s3 = double(dx3) * dx3 + double(dy3) * dy3;
    const double u = (s2 * dy3 - s3 * dy2) * f;
    const double v = (dx2 * s3 - dx3 * s2) * f;
    circle = {float(t.p1.x + u), float(t.p1.y + v), float(u * u + v * v)};
    return true;
}

// The circle pre-filter, with the stored single-precision circle.
inline bool InCircle(const Circumcircle& c, double x, double y) {
    const double ex = double(c.cx) - x;
    const double ey = double(c.cy) - y;
    return ex * ex + ey * ey <= double(c.r2);
}

// The four tests after the surface check: r2 > 0, the circle pre-filter,
// then the point left of or on each directed edge. All comparisons are
// inclusive.
inline bool Contains(const Triangle<float>& t, const Circumcircle& c, double x, double y) {
    if (!(c.r2 > 0)) return false;
    if (!InCircle(c, x, y)) return false;
    const double x1 = t.p1.x, y1 = t.p1.y, x2 = t.p2.x, y2 = t.p2.y, x3 = t.p3.x, y3 = t.p3.y;
    if (!((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) >= 0)) return false;
    if (!((x3 - x2) * (y - y2) - (y3 - y2) * (x - x2) >= 0)) return false;
    return (x1 - x3) * (y - y3) - (y1 - y3) * (x - x3) >= 0;
}

// Cells of the finest grid per triangle. On a surface of evenly sized
// triangles, one cell each puts an ordinary circle in the next coarser
// level, where a point meets about twenty candidates; twice or half as many
// cells make that about thirty.
constexpr double CellsPerTriangle = 1.0;
constexpr double MostCells = double(1 << 24);

// A triangle is kept in the finest level where its box covers at most this
// many cells, so the index holds at most four entries per triangle.
constexpr std::int64_t MostCellsPerTriangle = 4;

// The column (or row) of the finest grid that holds coordinate v, the border
// column for v outside the grid. Every step is monotone in v (IEEE rounding
// is), so v <= w gives a column no greater than that of w: a box from lo to
// hi covers the column of every v between them.
inline std::int32_t CellOf(double v, double origin, double perUnit, std::int32_t cells) {
    const double c = std::floor((v - origin) * perUnit);
    if (!(c >= 0)) return 0;
    if (c >= double(cells)) return cells - 1;
    return static_cast<std::int32_t>(c);
}

// Half the side of a box around the circle's centre c that holds every
// point passing the circle test (infinite for an infinite circle). A point passes when the
// rounded (cx - x)^2 + (cy - y)^2 is at most r2; as both squares are
// non-negative, the rounded sum is at least the rounded (cx - x)^2, so
// |cx - x| <= sqrt(r2) (1 + 2^-52) (an underflowing square adds at most
// 2^-1075, negligible beside r2 >= 2^-149). The reach below exceeds that by
// 1e-6 sqrt(r2), and its second term 1e-9 |c| outweighs the rounding of
// c -/+ reach, so the rounded box ends still enclose every such point.
inline double ReachAround(double r2, double c) {
    return std::sqrt(r2) * 1.000001 + std::fabs(c) * 1e-9;
}

// Where one triangle's circle is kept: the level and the cells it covers
// there, columns c0 .. c1 and rows r0 .. r1.
struct Placement {
    std::size_t level;
    std::int32_t c0;
    std::int32_t c1;
    std::int32_t r0;
    std::int32_t r1;
};

Placement PlaceCircle(const CircleIndex& index, const std::vector<CircleIndexLevel>& levels,
                      const Circumcircle& c) {
    const double xReach = ReachAround(c.r2, c.cx);
    const double yReach = ReachAround(c.r2, c.cy);
    const double xLow = c.cx - xReach, xHigh = c.cx + xReach;
    const double yLow = c.cy - yReach, yHigh = c.cy + yReach;
    if (!std::isfinite(xLow) || !std::isfinite(xHigh) || !std::isfinite(yLow) || !std::isfinite(yHigh)) {
        return {levels.size() - 1, 0, 0, 0, 0};
    }
    const std::int32_t c0 = CellOf(xLow, index.x0, index.columnsPerUnit, index.columns);
    const std::int32_t c1 = CellOf(xHigh, index.x0, index.columnsPerUnit, index.columns);
    const std::int32_t r0 = CellOf(yLow, index.y0, index.rowsPerUnit, index.rows);
    const std::int32_t r1 = CellOf(yHigh, index.y0, index.rowsPerUnit, index.rows);
    for (std::size_t level = 0;; ++level) {
        const std::int32_t shift = levels[level].shift;
        const std::int64_t covered =
            std::int64_t((c1 >> shift) - (c0 >> shift) + 1) * std::int64_t((r1 >> shift) - (r0 >> shift) + 1);
        // The last level is a single cell, so the search ends there.
        if (covered <= MostCellsPerTriangle) {
            return {level, c0 >> shift, c1 >> shift, r0 >> shift, r1 >> shift};
        }
    }
}

// Lays out the finest grid over the corners of the triangles that can be
// found, about CellsPerTriangle cells per triangle, and the coarser levels.
void LayOutIndex(const TriangleList& triangles, const NumberedArray<Circumcircle>& circles, CircleIndex& index) {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    double found = 0;
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        if (!(circles[t].r2 > 0)) continue;
        for (const Corner<float>& p : {triangles[t].p1, triangles[t].p2, triangles[t].p3}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            xMin = std::min(xMin, double(p.x));
            xMax = std::max(xMax, double(p.x));
            yMin = std::min(yMin, double(p.y));
            yMax = std::max(yMax, double(p.y));
        }
        found += 1;
    }
    index.columns = 1;
    index.rows = 1;
    if (xMin < xMax && yMin < yMax) {
        const double width = xMax - xMin, height = yMax - yMin;
        const double cells = std::clamp(found * CellsPerTriangle, 1.0, MostCells);
        const double columns = std::clamp(std::round(std::sqrt(cells * (width / height))), 1.0, cells);
        const double rows = std::clamp(std::round(cells / columns), 1.0, cells);
        index.x0 = xMin;
        index.y0 = yMin;
        index.columns = static_cast<std::int32_t>(columns);
        index.rows = static_cast<std::int32_t>(rows);
        index.columnsPerUnit = columns / width;
        index.rowsPerUnit = rows / height;
    }
    index.levels.clear();
    std::size_t buckets = 0;
    for (std::int32_t shift = 0;; ++shift) {
        const std::int32_t columns = ((index.columns - 1) >> shift) + 1;
        const std::int32_t rows = ((index.rows - 1) >> shift) + 1;
        index.levels.push_back({shift, columns, rows, buckets});
        buckets += std::size_t(columns) * std::size_t(rows);
        if (columns == 1 && rows == 1) break;
    }
}

// Fills the index: the circles of the triangles that can be found (r2 > 0),
// each in the buckets of its placement, in ascending triangle order.
void BuildCircleIndex(const TriangleList& triangles, const NumberedArray<Circumcircle>& circles,
                      CircleIndex& index) {
    LayOutIndex(triangles, circles, index);
    const std::vector<CircleIndexLevel>& levels = index.levels;
    const CircleIndexLevel& last = levels.back();
    const std::size_t buckets = last.firstBucket + 1;
    std::vector<std::size_t> start(buckets + 1, 0);
    std::vector<std::size_t> held(levels.size(), 0);
    // Counting first, then filling, keeps the memory to the entries themselves.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
            if (!(circles[t].r2 > 0)) continue;
            const Placement p = PlaceCircle(index, levels, circles[t]);
            const CircleIndexLevel& level = levels[p.level];
            for (std::int32_t r = p.r0; r <= p.r1; ++r) {
                const std::size_t row = level.firstBucket + std::size_t(r) * std::size_t(level.columns);
                for (std::int32_t c = p.c0; c <= p.c1; ++c) {
                    if (pass == 0) {
                        ++start[row + std::size_t(c) + 1];
                        ++held[p.level];
                    } else {
                        index.members[start[row + std::size_t(c)]++] = {t, circles[t]};
                    }
                }
            }
        }
        if (pass == 0) {
            for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
            index.members.assign(start[buckets], {NoEntry, {0, 0, 0}});
            index.bucketStart = start;
        }
    }
    // Drop the levels that hold nothing; the searches skip them.
    std::vector<CircleIndexLevel> used;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        if (held[level] > 0) used.push_back(levels[level]);
    }
    index.levels = std::move(used);
}

// The trapezoid sum over the closed path a -> b -> g -> a: minus the signed
// area of the triangle a, b, g.
double TrapezoidSum(double xa, double ya, double xb, double yb, double xg, double yg) {
    return 0.5 * (xb - xa) * (yb + ya) + 0.5 * (xg - xb) * (yg + yb) + 0.5 * (xa - xg) * (ya + yg);
}

}  // namespace

CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles, CircleArithmetic arithmetic) {
    CircumcircleTable table;
    table.circles.entries.resize(triangles.entries.size());
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        if (arithmetic == CircleArithmetic::DoubleSilent) {
            CircleOf<double>(triangles[t], table.circles[t]);
        } else if (!CircleOf<float>(triangles[t], table.circles[t])) {
            WriteConsoleRecord({"TRIANGLE ", t, " HAD DUPLICATE OR MISSING NODES",
                                "OR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED"});
        }
    }
    BuildCircleIndex(triangles, table.circles, table.index);
    return table;
}

bool TriangleHoldsPoint(const TriangleList& triangles, const CircumcircleTable& table,
                        const SurfaceFilter& filter, std::int32_t t, double x, double y) {
    if (filter.surfaceFlag != nullptr && (*filter.surfaceFlag)[t] != filter.wanted) return false;
    return Contains(triangles[t], table.circles[t], x, y);
}

std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x,
                         double y, std::int32_t startTriangle, const SurfaceFilter& filter) {
    const auto found = [&](std::int32_t t) { return TriangleHoldsPoint(triangles, table, filter, t, x, y); };
    // Neighbouring points mostly lie in the triangle found last.
    if (startTriangle >= 1 && startTriangle <= triangles.Count() && found(startTriangle)) return startTriangle;

    // Each triangle lies in at most one of the buckets of the point, one
    // bucket per level, each ascending. The whole upward run from the start
    // comes before the first step down: the lowest passing number at or
    // above the start wins, and only without one the highest below it.
    const CircleIndex& index = table.index;
    const std::int32_t column = CellOf(x, index.x0, index.columnsPerUnit, index.columns);
    const std::int32_t row = CellOf(y, index.y0, index.rowsPerUnit, index.rows);
    const CircleIndexMember* const members = index.members.data();
    const auto bucketOf = [&](const CircleIndexLevel& level) {
        return level.firstBucket + std::size_t(row >> level.shift) * std::size_t(level.columns) +
               std::size_t(column >> level.shift);
    };
    const auto below = [](const CircleIndexMember& m, std::int32_t t) { return m.triangle < t; };
    // The copy of the circle dismisses most candidates before the full tests.
    const auto candidate = [&](const CircleIndexMember& m) {
        return InCircle(m.circle, x, y) && found(m.triangle);
    };
    std::int32_t best = NoEntry;
    for (const CircleIndexLevel& level : index.levels) {
        const std::size_t bucket = bucketOf(level);
        const CircleIndexMember* const end = members + index.bucketStart[bucket + 1];
        for (const CircleIndexMember* m =
                 std::lower_bound(members + index.bucketStart[bucket], end, startTriangle, below);
             m != end && (best == NoEntry || m->triangle < best); ++m) {
            if (candidate(*m)) {
                best = m->triangle;
                break;
            }
        }
    }
    if (best != NoEntry) return best;
    for (const CircleIndexLevel& level : index.levels) {
        const std::size_t bucket = bucketOf(level);
        const CircleIndexMember* const begin = members + index.bucketStart[bucket];
        for (const CircleIndexMember* m =
                 std::lower_bound(begin, members + index.bucketStart[bucket + 1], startTriangle, below);
             m != begin && (m - 1)->triangle > best;) {
            --m;
            if (candidate(*m)) {
                best = m->triangle;
                break;
            }
        }
    }
    return best;
}

double InterpolateHeight(const Triangle<float>& triangle, double x, double y) {
    const Corner<float>& p1 = triangle.p1;
    const Corner<float>& p2 = triangle.p2;
    const Corner<float>& p3 = triangle.p3;
    // Each weight is the area the point cuts off opposite its corner.
    const double w1 = TrapezoidSum(x, y, p2.x, p2.y, p3.x, p3.y);
    const double w2 = TrapezoidSum(p3.x, p3.y, p1.x, p1.y, x, y);
    const double w3 = TrapezoidSum(p1.x, p1.y, p2.x, p2.y, x, y);
    return (w3 * p3.z + w1 * p1.z + w2 * p2.z) * (1.0 / (w3 + w1 + w2));
}

float SampleHeight(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                   std::int32_t& startTriangle) {
    const std::int32_t t = LocatePoint(triangles, table, x, y, startTriangle);
    if (t == NoEntry) return NoDataValue;
    startTriangle = t;
    return float(InterpolateHeight(triangles[t], x, y));
}

}  // namespace scarpix
