#include "geometry/point_location.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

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
    // TRN's factor rounded to single precision, VOL's kept in double: each command's bytes depend on it.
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

// The point left of or on each directed edge p1 -> p2, p2 -> p3, p3 -> p1,
// from the single-precision corners; every comparison inclusive.
inline bool EdgesHold(double x1, double y1, double x2, double y2, double x3, double y3, double x, double y) {
    if (!((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) >= 0)) return false;
    if (!((x3 - x2) * (y - y2) - (y3 - y2) * (x - x2) >= 0)) return false;
    return (x1 - x3) * (y - y3) - (y1 - y3) * (x - x3) >= 0;
}

// The tests before the edge tests: the surface, r2 > 0 and the circle
// pre-filter. They and the edge tests only read, so their order does not
// change which triangles pass.
inline bool SurfaceAndCircleHold(const CircumcircleTable& table, const SurfaceFilter& filter, std::int32_t t,
                                 double x, double y) {
    if (filter.surfaceFlag != nullptr && (*filter.surfaceFlag)[t] != filter.wanted) return false;
    const Circumcircle& c = table.circles[t];
    return c.r2 > 0 && InCircle(c, x, y);
}

// Largest number of entries in a leaf run; a count fits a byte.
constexpr std::ptrdiff_t LeafSize = 8;
// Children per node, and the deepest path: every level quarters the leaves,
// so even 2^31 triangles need no more than 15 levels.
constexpr int Fanout = 4;
constexpr int MostLevels = 16;

constexpr double Unit = 0x1p-53;  // the relative rounding error of a double operation
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr float FloatInfinity = std::numeric_limits<float>::infinity();

// Bounds of a set of points, in double or single precision.
template <typename Real>
struct Box {
    Real xLow;
    Real yLow;
    Real xHigh;
    Real yHigh;
};

constexpr Box<double> Everywhere{-Infinity, -Infinity, Infinity, Infinity};
constexpr Box<float> Nowhere{FloatInfinity, FloatInfinity, -FloatInfinity, -FloatInfinity};

// Half the side of a box around the circle's centre c that holds every
// point passing the circle test (infinite for an infinite circle). A point
// passes when the rounded (cx - x)^2 + (cy - y)^2 is at most r2; as both
// squares are non-negative, the rounded sum is at least the rounded
// (cx - x)^2, so |cx - x| <= sqrt(r2) (1 + 2^-52) (an underflowing square
// adds at most 2^-1075, negligible beside r2 >= 2^-149). The reach below
// exceeds that by 1e-6 sqrt(r2), and its second term 1e-9 |c| outweighs the
// rounding of c -/+ reach, so the rounded box ends still enclose every such
// point.
inline double ReachAround(double r2, double c) { return std::sqrt(r2) * 1.000001 + std::fabs(c) * 1e-9; }

Box<double> CircleBox(const Circumcircle& c) {
    const double xReach = ReachAround(c.r2, c.cx);
    const double yReach = ReachAround(c.r2, c.cy);
    const Box<double> box{c.cx - xReach, c.cy - yReach, c.cx + xReach, c.cy + yReach};
    // A NaN bound would hide the triangle; an infinite box keeps it.
    if (std::isnan(box.xLow) || std::isnan(box.yLow) || std::isnan(box.xHigh) || std::isnan(box.yHigh)) {
        return Everywhere;
    }
    return box;
}

// The corners' box, padded so that it holds every point that passes the
// three edge tests as they are rounded; false where no such padding is known
// (a triangle so thin that rounding could let far points pass).
//
// Each edge test computes a T - b S (a, b the edge's differences, T, S the
// point's distances from the edge's first corner) with four rounded
// operations and the exact sign of the last, so a point passes only when
// a T - b S >= -3.0001 u (|a T| + |b S|), u = 2^-53: it lies at most
// delta = 4.25 u (rho + l) outside each edge's line, where l bounds every edge
// and rho is the point's distance from the corners' box (both in the largest
// of |dx| and |dy|; l is taken as the largest |a| + |b|). Moving every edge
// out by delta moves the corners by at most 3 delta l^2 / d (d twice the
// area; the inradius is at least d / (3 l)), so rho <= k (rho + l) with
// k = 12.75 u l^2 / d. Below, k is taken as 32 u l^2 / d with d rounded
// down by more than its own rounding; with k < 1/4, rho <= 4/3 k l, and the
// padding is 2 k l. Overflow only turns a failing test into +-infinity or
// NaN, which still fails, and an underflowing product adds far less than the
// absolute term of the padding.
bool CornerBox(const CircleIndexEntry& e, Box<double>& box) {
    const double x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2, x3 = e.x3, y3 = e.y3;
    const double p = (x2 - x1) * (y3 - y1);
    const double q = (x3 - x1) * (y2 - y1);
    const double d = p - q;
    const double dLow = d - 8 * Unit * (std::fabs(p) + std::fabs(q) + std::fabs(d));
    const double l = std::max({std::fabs(x2 - x1) + std::fabs(y2 - y1), std::fabs(x3 - x2) + std::fabs(y3 - y2),
                               std::fabs(x1 - x3) + std::fabs(y1 - y3)});
    if (!(dLow > 0) || !std::isfinite(l)) return false;
    const double k = 32 * Unit * (l / dLow) * l;
    if (!(k < 0.25)) return false;
    const double padding = 2 * k * l + 1e-200;
    box = {std::min({x1, x2, x3}) - padding, std::min({y1, y2, y3}) - padding, std::max({x1, x2, x3}) + padding,
           std::max({y1, y2, y3}) + padding};
    return std::isfinite(box.xLow) && std::isfinite(box.yLow) && std::isfinite(box.xHigh) &&
           std::isfinite(box.yHigh);
}

// The single-precision number at or below v, and at or above it.
float Down(double v) {
    if (!(v >= -double(std::numeric_limits<float>::max()))) return -FloatInfinity;
    if (v > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::max();
    const float f = float(v);
    return double(f) > v ? std::nextafter(f, -FloatInfinity) : f;
}

float Up(double v) { return -Down(-v); }

// The box of the points at which the entry's triangle can pass the tests.
Box<float> BoxOf(const CircleIndexEntry& e, const Circumcircle& circle) {
    Box<double> box = CircleBox(circle);
    Box<double> corners{};
    if (CornerBox(e, corners)) {
        box = {std::max(box.xLow, corners.xLow), std::max(box.yLow, corners.yLow),
               std::min(box.xHigh, corners.xHigh), std::min(box.yHigh, corners.yHigh)};
    }
    return {Down(box.xLow), Down(box.yLow), Up(box.xHigh), Up(box.yHigh)};
}

void Include(Box<float>& box, const Box<float>& part) {
    box = {std::min(box.xLow, part.xLow), std::min(box.yLow, part.yLow), std::max(box.xHigh, part.xHigh),
           std::max(box.yHigh, part.yHigh)};
}

// While the tree is laid out, an entry holds in place of its corners its
// box (x1, y1 the low corner, x2, y2 the high one) and the box's centre (x3,
// y3), all worked out in triangle order; the corners are put back once every
// entry has its place.
CircleIndexEntry LayoutEntry(const Triangle<float>& c, const Circumcircle& circle, std::int32_t t) {
    const Box<float> box = BoxOf({c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y, t}, circle);
    // Where the box is not finite, the place of the triangle does not matter.
    const auto centre = [](float low, float high) {
        const double middle = (double(low) + double(high)) / 2;
        return std::isfinite(middle) ? float(middle) : 0.0f;
    };
    return {box.xLow, box.yLow, box.xHigh, box.yHigh, centre(box.xLow, box.xHigh), centre(box.yLow, box.yHigh), t};
}

// The leaves of each child but the last of a node over `count` entries: a
// whole subtree of 4^(h - 1) full leaves, h the height of the shallowest
// tree that holds them.
std::ptrdiff_t LeafShare(std::ptrdiff_t count) {
    const std::ptrdiff_t leaves = (count + LeafSize - 1) / LeafSize;
    std::ptrdiff_t share = 1;
    while (share * Fanout < leaves) share *= Fanout;
    return share;
}

struct Builder {
    std::vector<CircleIndexEntry>& entries;
    std::vector<CircleIndexNode>& nodes;

    // Puts the entries [first, last) in two parts at `cut` by their centres,
    // across the way in which the triangles lie thinnest: the spread of the
    // centres in x and in y, each measured in the boxes' mean width or
    // height, decides (the plain spread where those are zero or too large).
    void Split(std::ptrdiff_t first, std::ptrdiff_t cut, std::ptrdiff_t last) {
        if (cut <= first || cut >= last) return;
        float xMin = FloatInfinity, xMax = -FloatInfinity, yMin = FloatInfinity, yMax = -FloatInfinity;
        double widths = 0, heights = 0;
        // Some hundreds of entries spread over the range tell the way well enough.
        const std::ptrdiff_t stride = std::max<std::ptrdiff_t>(1, (last - first) / 512);
        for (std::ptrdiff_t k = first; k < last; k += stride) {
            const CircleIndexEntry& e = entries[std::size_t(k)];
            xMin = std::min(xMin, e.x3);
            xMax = std::max(xMax, e.x3);
            yMin = std::min(yMin, e.y3);
            yMax = std::max(yMax, e.y3);
            widths += double(e.x2) - double(e.x1);
            heights += double(e.y2) - double(e.y1);
        }
        const double xSpread = double(xMax) - xMin, ySpread = double(yMax) - yMin;
        const double xMeasure = xSpread * heights, yMeasure = ySpread * widths;
        const bool alongX = std::isfinite(xMeasure) && std::isfinite(yMeasure) && widths > 0 && heights > 0
                                ? xMeasure >= yMeasure
                                : xSpread >= ySpread;
        const auto begin = entries.begin();
        if (alongX) {
            std::nth_element(begin + first, begin + cut, begin + last,
                             [](const CircleIndexEntry& a, const CircleIndexEntry& b) { return a.x3 < b.x3; });
        } else {
            std::nth_element(begin + first, begin + cut, begin + last,
                             [](const CircleIndexEntry& a, const CircleIndexEntry& b) { return a.y3 < b.y3; });
        }
    }

    // Lays out the entries [first, last) under node `number`. The leaves are
    // full and the tree is as shallow as four children allow: each child
    // but the last takes a whole subtree of 4^(h - 1) leaves, h the height.
    void LayOut(std::int32_t number, std::ptrdiff_t first, std::ptrdiff_t last) {
        const std::ptrdiff_t share = LeafShare(last - first);
        std::ptrdiff_t cuts[Fanout + 1];
        for (int c = 0; c <= Fanout; ++c) cuts[c] = std::min(last, first + share * c * LeafSize);
        Split(first, cuts[2], last);
        Split(first, cuts[1], cuts[2]);
        Split(cuts[2], cuts[3], last);
        for (int c = 0; c < Fanout; ++c) {
            std::int32_t child = 0;
            std::uint8_t count = 0;
            if (cuts[c + 1] - cuts[c] > LeafSize) {
                child = std::int32_t(nodes.size());
                nodes.emplace_back();
                LayOut(child, cuts[c], cuts[c + 1]);
            } else if (cuts[c + 1] > cuts[c]) {
                child = std::int32_t(cuts[c]);
                count = std::uint8_t(cuts[c + 1] - cuts[c]);
            }
            nodes[std::size_t(number)].child[c] = child;
            nodes[std::size_t(number)].count[c] = count;
        }
    }

    // Gives every child of node `number` the box of what lies below it, and
    // returns the box of them all.
    Box<float> Enclose(std::int32_t number) {
        Box<float> all = Nowhere;
        for (int c = 0; c < Fanout; ++c) {
            CircleIndexNode& node = nodes[std::size_t(number)];
            Box<float> part = Nowhere;
            if (node.count[c] == 0 && node.child[c] > 0) {
                part = Enclose(node.child[c]);
            } else {
                for (std::int32_t k = node.child[c]; k < node.child[c] + node.count[c]; ++k) {
                    const CircleIndexEntry& e = entries[std::size_t(k)];
                    Include(part, {e.x1, e.y1, e.x2, e.y2});
                }
            }
            node.xLow[c] = part.xLow;
            node.yLow[c] = part.yLow;
            node.xHigh[c] = part.xHigh;
            node.yHigh[c] = part.yHigh;
            Include(all, part);
        }
        return all;
    }
};

// The number of nodes that LayOut makes for `count` entries, so that the
// nodes are allocated once.
std::ptrdiff_t NodesFor(std::ptrdiff_t count) {
    const std::ptrdiff_t share = LeafShare(count);
    std::ptrdiff_t nodes = 1;
    for (int c = 0; c < Fanout; ++c) {
        const std::ptrdiff_t size =
            std::min(count, share * (c + 1) * LeafSize) - std::min(count, share * c * LeafSize);
        if (size > LeafSize) nodes += NodesFor(size);
    }
    return nodes;
}

// A run larger than this many times the median run, in x or in y, is
// looked at for every point; more than MostLargeRuns such runs, or a grid of
// more than CellsPerRun cells per run (runs spread over much empty space),
// and the tree is searched instead.
constexpr double LargeRun = 2.0;
constexpr std::size_t MostLargeRuns = 64;
constexpr double CellsPerRun = 2.0;

// The column (or row) of the grid that holds coordinate v, the border
// column for v outside the grid. Every step is monotone in v (IEEE rounding
// is), so v <= w gives a column no greater than that of w: a box from lo to
// hi covers the column of every v between them.
inline std::int32_t CellOf(double v, double origin, double perUnit, std::int32_t cells) {
    const double c = std::floor((v - origin) * perUnit);
    if (!(c >= 0)) return 0;
    if (c >= double(cells)) return cells - 1;
    return static_cast<std::int32_t>(c);
}

// The box of leaf run `run` (node number times Fanout plus the child).
Box<float> RunBox(const CircleIndex& index, std::uint32_t run) {
    const CircleIndexNode& node = index.nodes[run / Fanout];
    const std::uint32_t c = run % Fanout;
    return {node.xLow[c], node.yLow[c], node.xHigh[c], node.yHigh[c]};
}

// Appends the leaf runs below node `number`.
void CollectRuns(const CircleIndex& index, std::int32_t number, std::vector<std::uint32_t>& runs) {
    const CircleIndexNode& node = index.nodes[std::size_t(number)];
    for (int c = 0; c < Fanout; ++c) {
        if (node.count[c] > 0) {
            runs.push_back(std::uint32_t(number) * Fanout + std::uint32_t(c));
        } else if (node.child[c] != 0) {
            CollectRuns(index, node.child[c], runs);
        }
    }
}

// The cells for `runs`, the median run's width by its height, and the runs
// far larger than that; false where the runs are not of about one size or
// spread over much empty space.
bool PlanGrid(const CircleIndex& index, const std::vector<std::uint32_t>& runs, CircleIndexGrid& grid) {
    std::vector<float> widths, heights;
    const std::size_t stride = std::max<std::size_t>(1, runs.size() / 1024);
    for (std::size_t r = 0; r < runs.size(); r += stride) {
        const Box<float> box = RunBox(index, runs[r]);
        widths.push_back(box.xHigh - box.xLow);
        heights.push_back(box.yHigh - box.yLow);
    }
    const auto median = [](std::vector<float>& v) {
        // NaN last.
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end(),
                         [](float a, float b) { return a < b || (a == a && b != b); });
        return double(v[v.size() / 2]);
    };
    const double width = median(widths), height = median(heights);
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return false;
    grid = {};
    double xLow = Infinity, yLow = Infinity, xHigh = -Infinity, yHigh = -Infinity;
    for (const std::uint32_t run : runs) {
        const Box<float> box = RunBox(index, run);
        if (double(box.xHigh) - box.xLow <= LargeRun * width && double(box.yHigh) - box.yLow <= LargeRun * height) {
            xLow = std::min(xLow, double(box.xLow));
            yLow = std::min(yLow, double(box.yLow));
            xHigh = std::max(xHigh, double(box.xHigh));
            yHigh = std::max(yHigh, double(box.yHigh));
        } else {
            if (grid.largeRuns.size() == MostLargeRuns) return false;
            grid.largeRuns.push_back(run);
        }
    }
    if (xLow > xHigh) return true;  // only large runs: no cells
    const double columns = std::floor((xHigh - xLow) / width) + 1, rows = std::floor((yHigh - yLow) / height) + 1;
    // Both at least 1 (and not NaN), so that the bound on their product
    // bounds each.
    if (!(columns >= 1 && rows >= 1 && columns * rows <= CellsPerRun * double(runs.size()) + 64)) return false;
    grid.x0 = xLow;
    grid.y0 = yLow;
    grid.columnsPerUnit = 1 / width;
    grid.rowsPerUnit = 1 / height;
    grid.columns = std::int32_t(columns);
    grid.rows = std::int32_t(rows);
    // Each of them a single-precision number.
    grid.xLow = float(xLow);
    grid.yLow = float(yLow);
    grid.xHigh = float(xHigh);
    grid.yHigh = float(yHigh);
    return true;
}

// Lists every run but the large ones in each cell its box reaches into.
void FillGrid(const CircleIndex& index, const std::vector<std::uint32_t>& runs, CircleIndexGrid& grid) {
    const std::size_t cells = std::size_t(grid.columns) * std::size_t(grid.rows);
    grid.cellStart.assign(cells + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t large = 0;  // the large runs stand in the order of `runs`
        for (const std::uint32_t run : runs) {
            if (large < grid.largeRuns.size() && grid.largeRuns[large] == run) {
                ++large;
                continue;
            }
            const Box<float> box = RunBox(index, run);
            const std::int32_t c0 = CellOf(box.xLow, grid.x0, grid.columnsPerUnit, grid.columns);
            const std::int32_t c1 = CellOf(box.xHigh, grid.x0, grid.columnsPerUnit, grid.columns);
            const std::int32_t r0 = CellOf(box.yLow, grid.y0, grid.rowsPerUnit, grid.rows);
            const std::int32_t r1 = CellOf(box.yHigh, grid.y0, grid.rowsPerUnit, grid.rows);
            for (std::int32_t row = r0; row <= r1; ++row) {
                for (std::int32_t column = c0; column <= c1; ++column) {
                    const std::size_t cell = std::size_t(row) * std::size_t(grid.columns) + std::size_t(column);
                    if (pass == 0) {
                        ++grid.cellStart[cell + 1];
                    } else {
                        grid.cellRuns[grid.cellStart[cell]++] = run;
                    }
                }
            }
        }
        if (pass == 0) {
            for (std::size_t c = 0; c < cells; ++c) grid.cellStart[c + 1] += grid.cellStart[c];
            grid.cellRuns.assign(grid.cellStart[cells], 0);
        } else {
            // Each start has moved on to the next cell's.
            for (std::size_t c = cells; c > 0; --c) grid.cellStart[c] = grid.cellStart[c - 1];
            grid.cellStart[0] = 0;
        }
    }
}

// The entries of the triangles that can be found (r2 > 0), grouped by
// surface flag when there are flags, and a tree over each group.
void BuildCircleIndex(const TriangleList& triangles, const NumberedArray<Circumcircle>& circles,
                      const NumberedArray<std::uint8_t>* surfaceFlag, CircleIndex& index) {
    index = {};
    index.surfaceFlag = surfaceFlag;
    std::size_t count = 0;
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) count += circles[t].r2 > 0 ? 1 : 0;
    if (count == 0) return;
    index.entries.reserve(count);
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        if (circles[t].r2 > 0) index.entries.push_back(LayoutEntry(triangles[t], circles[t], t));
    }
    const auto flagOf = [&](const CircleIndexEntry& e) {
        return surfaceFlag != nullptr ? (*surfaceFlag)[e.triangle] : std::uint8_t(0);
    };
    if (surfaceFlag) {
        std::sort(index.entries.begin(), index.entries.end(),
                  [&](const CircleIndexEntry& a, const CircleIndexEntry& b) { return flagOf(a) < flagOf(b); });
    }
    std::vector<std::ptrdiff_t> groups;  // the first entry of each group, and the end
    for (std::size_t k = 0; k < count; ++k) {
        if (k == 0 || flagOf(index.entries[k]) != flagOf(index.entries[k - 1])) groups.push_back(std::ptrdiff_t(k));
    }
    groups.push_back(std::ptrdiff_t(count));
    std::ptrdiff_t nodes = 0;
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) nodes += NodesFor(groups[g + 1] - groups[g]);
    index.nodes.reserve(std::size_t(nodes));
    Builder builder{index.entries, index.nodes};
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
        const std::int32_t root = std::int32_t(index.nodes.size());
        index.nodes.emplace_back();
        builder.LayOut(root, groups[g], groups[g + 1]);
        CircleIndexTree tree;
        tree.surfaceFlag = flagOf(index.entries[std::size_t(groups[g])]);
        tree.root = root;
        index.trees.push_back(std::move(tree));
    }
    for (const CircleIndexTree& tree : index.trees) builder.Enclose(tree.root);
    for (CircleIndexEntry& e : index.entries) {
        const Triangle<float>& c = triangles[e.triangle];
        e = {c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y, e.triangle};
    }
    // The grids, where the runs allow.
    std::vector<std::uint32_t> runs;
    for (CircleIndexTree& tree : index.trees) {
        runs.clear();
        CollectRuns(index, tree.root, runs);
        tree.gridded = PlanGrid(index, runs, tree.grid);
        if (tree.gridded) FillGrid(index, runs, tree.grid);
    }
}

// The trapezoid sum over the closed path a -> b -> g -> a: minus the signed
// area of the triangle a, b, g.
double TrapezoidSum(double xa, double ya, double xb, double yb, double xg, double yg) {
    return 0.5 * (xb - xa) * (yb + ya) + 0.5 * (xg - xb) * (yg + yb) + 0.5 * (xa - xg) * (ya + yg);
}

}  // namespace

bool CircleOfTriangle(const Triangle<float>& triangle, CircleArithmetic arithmetic, Circumcircle& circle) {
    return arithmetic == CircleArithmetic::Double ? CircleOf<double>(triangle, circle)
                                                  : CircleOf<float>(triangle, circle);
}

CircumcircleTable IndexCircumcircles(const TriangleList& triangles, NumberedArray<Circumcircle> circles,
                                     const NumberedArray<std::uint8_t>* surfaceFlag) {
    CircumcircleTable table;
    table.circles = std::move(circles);
    BuildCircleIndex(triangles, table.circles, surfaceFlag, table.index);
    return table;
}

CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles, CircleArithmetic arithmetic,
                                         const NumberedArray<std::uint8_t>* surfaceFlag) {
    NumberedArray<Circumcircle> circles(triangles.entries.size());
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) CircleOfTriangle(triangles[t], arithmetic, circles[t]);
    return IndexCircumcircles(triangles, std::move(circles), surfaceFlag);
}

bool TriangleHoldsPoint(const TriangleList& triangles, const CircumcircleTable& table, const SurfaceFilter& filter,
                        std::int32_t t, double x, double y) {
    if (!SurfaceAndCircleHold(table, filter, t, x, y)) return false;
    const Triangle<float>& c = triangles[t];
    return EdgesHold(c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y, x, y);
}

std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                         std::int32_t startTriangle, const SurfaceFilter& filter) {
    // Neighbouring points mostly lie in the triangle found last.
    if (startTriangle >= 1 && startTriangle <= triangles.Count() &&
        TriangleHoldsPoint(triangles, table, filter, startTriangle, x, y)) {
        return startTriangle;
    }
    const CircleIndex& index = table.index;
    // A NaN never passes the circle test.
    if (index.nodes.empty() || std::isnan(x) || std::isnan(y)) return NoEntry;

    // The whole upward run from the start comes before the first step down:
    // the lowest passing number at or above the start wins, and only without
    // one the highest below it. Every box that holds the point is visited,
    // and a triangle is tested only when it could still win.
    constexpr std::int32_t None = std::numeric_limits<std::int32_t>::max();
    std::int32_t above = None;
    std::int32_t below = NoEntry;
    const auto passes = [&](const CircleIndexEntry& e) {
        return EdgesHold(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3, x, y) &&
               SurfaceAndCircleHold(table, filter, e.triangle, x, y);
    };
    const CircleIndexEntry* const entries = index.entries.data();
    // The point's coordinates rounded outward, so that the boxes are tested
    // in single precision without losing a box that holds the point.
    const float xDown = Down(x), xUp = Up(x), yDown = Down(y), yUp = Up(y);
    // The trees of the other surfaces need no look when the filter uses the
    // flags that the trees were kept apart by.
    const bool apart = index.surfaceFlag != nullptr && filter.surfaceFlag == index.surfaceFlag;
    const auto scan = [&](std::int32_t first, std::int32_t count) {
        const CircleIndexEntry* const end = entries + first + count;
        for (const CircleIndexEntry* e = entries + first; e != end; ++e) {
            const std::int32_t t = e->triangle;
            if (t >= startTriangle) {
                if (t < above && passes(*e)) above = t;
            } else if (above == None && t > below && passes(*e)) {
                below = t;
            }
        }
    };
    const auto scanRun = [&](std::uint32_t run) {
        const CircleIndexNode& node = index.nodes[run / Fanout];
        const std::uint32_t c = run % Fanout;
        if (node.xLow[c] <= xUp && node.xHigh[c] >= xDown && node.yLow[c] <= yUp && node.yHigh[c] >= yDown) {
            scan(node.child[c], node.count[c]);
        }
    };
    for (const CircleIndexTree& tree : index.trees) {
        if (apart && tree.surfaceFlag != filter.wanted) continue;
        if (tree.gridded) {
            const CircleIndexGrid& grid = tree.grid;
            for (const std::uint32_t run : grid.largeRuns) scanRun(run);
            // No run in the cells reaches beyond the grid's box.
            if (grid.columns > 0 && x >= grid.xLow && x <= grid.xHigh && y >= grid.yLow && y <= grid.yHigh) {
                const std::size_t cell =
                    std::size_t(CellOf(y, grid.y0, grid.rowsPerUnit, grid.rows)) * std::size_t(grid.columns) +
                    std::size_t(CellOf(x, grid.x0, grid.columnsPerUnit, grid.columns));
                for (std::uint32_t k = grid.cellStart[cell]; k < grid.cellStart[cell + 1]; ++k) {
                    scanRun(grid.cellRuns[k]);
                }
            }
            continue;
        }
        std::int32_t pending[(Fanout - 1) * MostLevels + 1];
        int depth = 0;
        pending[depth++] = tree.root;
        while (depth > 0) {
            const CircleIndexNode& node = index.nodes[std::size_t(pending[--depth])];
            unsigned hits = 0;
            for (int c = 0; c < Fanout; ++c) {
                const unsigned hit = unsigned(node.xLow[c] <= xUp) & unsigned(node.xHigh[c] >= xDown) &
                                     unsigned(node.yLow[c] <= yUp) & unsigned(node.yHigh[c] >= yDown);
                hits |= hit << c;
            }
            for (; hits != 0; hits &= hits - 1) {
                const int c = std::countr_zero(hits);
                if (node.count[c] == 0) {
                    // Child 0 marks a child without entries: no node points back to a root.
                    if (node.child[c] != 0) pending[depth++] = node.child[c];
                    continue;
                }
                scan(node.child[c], node.count[c]);
            }
        }
    }
    return above != None ? above : below;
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
