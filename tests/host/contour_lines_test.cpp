// Contour lines of a TIN against the literal method (every triangle cut on
// its own, segments joined where they share a crossed edge) on random TINs
// and on integer-height grids where many vertices lie on a level; lines
// through vertices on a level, a peak's fan, tenths of a metre, projected
// coordinates, the direction of the lines, the same bytes for every
// number of threads, whatever the order of the triangles and their corners,
// and from a mesh cut into parts whose pieces are joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "host/survey/contour_lines.h"
#include "host/survey/decimal.h"
#include "host/survey/tin_mesh.h"
#include "host/survey/triangulate.h"

namespace scarpix::host::survey {
namespace {

using Point = Corner<double>;
using Edge = std::pair<VertexIndex, VertexIndex>;  // lower index first
using Xy = std::pair<double, double>;
using PointPair = std::pair<Xy, Xy>;  // the lesser end first

// The interval is read from text so that "0.1" is exactly one tenth, which no double is.
Decimal Interval(const char* text) { return ParseDecimal(text).value(); }

// A grid of nx x ny vertices `step` apart from (x0, y0), vertex (i, j) at
// index j * nx + i, each cell two triangles counter-clockwise (diagonals
// alternating), or clockwise; `jitter` moves each vertex by up to that
// part of a step.
TinMesh Grid(int nx, int ny, double x0, double y0, double step, const std::function<double(int, int)>& z,
             bool clockwise = false, double jitter = 0, std::uint64_t seed = 1) {
    TinMesh mesh;
    std::mt19937_64 random(seed);
    // With a jitter of 0.2 the two legs of a cell's triangle keep at least 0.6 of a step along
    // their own axis and stray at most 0.4 along the other. Twice the area stays at or above 0.36
    // - 0.16 = 0.2 of a square step, so no triangle folds over.
    std::uniform_real_distribution<double> shake(-jitter * step, jitter * step);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // Without jitter nothing is drawn and the coordinates are exactly the start plus whole
            // steps, which the tests comparing x for equality need.
            mesh.x.push_back(x0 + i * step + (jitter > 0 ? shake(random) : 0.0));
            mesh.y.push_back(y0 + j * step + (jitter > 0 ? shake(random) : 0.0));
            mesh.z.push_back(z(i, j));
        }
    }
    const auto at = [nx](int i, int j) { return static_cast<VertexIndex>(j * nx + i); };
    const auto add = [&](VertexIndex a, VertexIndex b, VertexIndex c) {
        // Swapping the last two corners turns the triangle round and leaves its first corner in
        // place.
        mesh.triangles.push_back(clockwise ? std::array<VertexIndex, 3>{a, c, b}
                                           : std::array<VertexIndex, 3>{a, b, c});
    };
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            // Even cells are split from lower left to upper right, odd ones the other way, so an
            // inner vertex has either eight or four triangles around it.
            if ((i + j) % 2 == 0) {
                add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            } else {
                add(at(i, j), at(i + 1, j), at(i, j + 1));
                add(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    }
    return mesh;
}

// The literal method: each triangle cut on its own with the same rule.
struct Segment {
    std::array<Edge, 2> edges;  // the crossed edges, lesser first
    // p lies on edges[0] and q on edges[1]; whoever reorders the edges must move the points with
    // them.
    Point p, q;
};

// A vertex exactly on the level counts as above it. With an interval of 4, a height of 8 is above
// level 2, so an edge from there down to 0 is crossed and an edge to another vertex at 8 is not.
bool Above(const TinMesh& mesh, VertexIndex v, std::int64_t k, const Decimal& interval) {
    return LevelBand(mesh.z[v], interval).value() >= k;
}

// Exactly one of a and b must be above the level. The other then lies strictly below it, so the
// heights differ and the division further down is not by zero.
Point CrossingOf(const TinMesh& mesh, VertexIndex a, VertexIndex b, std::int64_t k, const Decimal& interval) {
    const VertexIndex upper = Above(mesh, a, k, interval) ? a : b;
    const double level = LevelHeight(k, interval);
    // When the upper end lies on the level the crossing is that vertex itself, copied without
    // interpolation, so every edge meeting there gives the same bits.
    if (OnLevel(mesh.z[upper], k, interval)) return {mesh.x[upper], mesh.y[upper], level};
    // Interpolation runs from the lower index to the higher, whichever way the triangle names the
    // edge. Both triangles at an edge therefore reach bit for bit the same point, and the checks
    // may compare points with ==.
    const VertexIndex lo = std::min(a, b), hi = std::max(a, b);
    // With heights 10 at lo and 0 at hi, level 4 gives t = (4 - 10) / (0 - 10) = 0.6. The clamp
    // keeps a rounded quotient from leaving the edge.
    const double t = std::clamp((level - mesh.z[lo]) / (mesh.z[hi] - mesh.z[lo]), 0.0, 1.0);
    return {mesh.x[lo] + t * (mesh.x[hi] - mesh.x[lo]), mesh.y[lo] + t * (mesh.y[hi] - mesh.y[lo]), level};
}

// Three corners split into above and below as two and one, or not at all, so a triangle gives two
// crossed edges or none. Segments of zero length and copies from neighbouring triangles stay in
// the result; callers drop or count them as they need.
std::vector<Segment> LiteralSegments(const TinMesh& mesh, const Decimal& interval, std::int64_t k) {
    std::vector<Segment> segments;
    for (const auto& c : mesh.triangles) {
        std::vector<Edge> crossed;
        std::vector<Point> at;
        for (int i = 0; i < 3; ++i) {
            const VertexIndex a = c[static_cast<std::size_t>(i)], b = c[static_cast<std::size_t>((i + 1) % 3)];
            if (Above(mesh, a, k, interval) == Above(mesh, b, k, interval)) continue;
            crossed.push_back({std::min(a, b), std::max(a, b)});
            at.push_back(CrossingOf(mesh, a, b, k, interval));
        }
        if (crossed.empty()) continue;
        EXPECT_EQ(crossed.size(), 2U);
        // The points are exchanged along with the edges, so at[0] still belongs to crossed[0].
        if (crossed[1] < crossed[0]) std::swap(crossed[0], crossed[1]), std::swap(at[0], at[1]);
        segments.push_back({{crossed[0], crossed[1]}, at[0], at[1]});
    }
    return segments;
}

// Gives the first and last level that some edge could cross. The lowest band is left out because
// every vertex counts as above it: heights 0 to 6 at an interval of 1 give levels 1 to 6. On a
// flat mesh first exceeds last and loops over the range do nothing.
std::pair<std::int64_t, std::int64_t> LevelRange(const TinMesh& mesh, const Decimal& interval) {
    std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
    for (const double z : mesh.z) {
        lo = std::min(lo, LevelBand(z, interval).value());
        hi = std::max(hi, LevelBand(z, interval).value());
    }
    return {lo + 1, hi};
}

// The lesser end goes first, so a segment compares equal whichever way it is travelled.
PointPair PairOf(const Point& p, const Point& q) {
    const Xy a{p.x, p.y}, b{q.x, q.y};
    return a < b ? PointPair{a, b} : PointPair{b, a};
}

double Length(const Point& p, const Point& q) { return std::hypot(q.x - p.x, q.y - p.y); }

// Exact equality is meant: points that belong together must come from the same arithmetic, not
// merely lie close.
bool Same(const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; }

// The map holds pointers into the vector it is given, so that vector has to outlive the map and
// keep its size.
std::map<std::int64_t, std::vector<const ContourLine*>> ByLevel(const std::vector<ContourLine>& lines) {
    std::map<std::int64_t, std::vector<const ContourLine*>> by;
    for (const ContourLine& line : lines) by[line.level].push_back(&line);
    return by;
}

// What every result holds: heights, no zero-length segment, closed lines
// ending on their first vertex, levels ascending, at each the open lines first.
void CheckShape(const std::vector<ContourLine>& lines, const Decimal& interval) {
    // An ASSERT in this helper leaves the helper and not the test that called it, so the caller
    // goes on with its own checks after a failure here.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ContourLine& line = lines[i];
        if (i > 0) {
            ASSERT_LE(lines[i - 1].level, line.level);
            // Fails just where an open line follows a closed one of the same level; a new level
            // may begin with open lines again.
            ASSERT_TRUE(lines[i - 1].level != line.level || !lines[i - 1].closed || line.closed)
                << "open after closed";
        }
        ASSERT_EQ(line.height, LevelHeight(line.level, interval));
        ASSERT_GE(line.vertices.size(), 2U);
        for (std::size_t j = 0; j < line.vertices.size(); ++j) {
            ASSERT_EQ(line.vertices[j].z, line.height);
            if (j > 0) {
                ASSERT_FALSE(Same(line.vertices[j - 1], line.vertices[j])) << "zero-length segment";
            }
        }
        // Works in both directions: a line flagged closed must return to its start, and one that
        // returns to its start must be flagged closed.
        ASSERT_EQ(line.closed, line.vertices.size() >= 3 && Same(line.vertices.front(), line.vertices.back()));
    }
}

// Every level against the literal method: the same segments as point pairs,
// each once (the literal method's zero-length segments and its two copies
// of a ridge on the level, one from each side, counted once), the same
// length. Where no vertex lies on a level (`generic`), also the segments as
// pairs of crossed edges and each line's closedness and segment count
// against the joined literal segments.
void CheckAgainstLiteral(const TinMesh& mesh, const Decimal& interval, bool generic) {
    const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), interval, 3);
    CheckShape(lines, interval);
    const auto by = ByLevel(lines);
    // The range comes from the vertices and not from the lines found, so a level that should have
    // lines but got none is still compared.
    const auto [first, last] = LevelRange(mesh, interval);
    std::size_t seen = 0;
    for (std::int64_t k = first; k <= last; ++k) {
        const std::vector<Segment> literal = LiteralSegments(mesh, interval, k);
        std::set<PointPair> expected;
        double expectedLength = 0;
        for (const Segment& s : literal) {
            // Both crossings fall on one point when a triangle touches the level with a single
            // vertex on it and has the other two below. The line passes through that point or
            // misses the triangle, so nothing is to be drawn.
            if (Same(s.p, s.q)) continue;
            // The length grows with newly inserted pairs alone; a ridge on the level, which the
            // triangles on both sides report, is thus measured once.
            if (expected.insert(PairOf(s.p, s.q)).second) expectedLength += Length(s.p, s.q);
        }
        std::vector<PointPair> got;
        double gotLength = 0;
        const auto found = by.find(k);
        if (found != by.end()) {
            // Counts the lines at the levels visited. The comparison after the loop then shows any
            // line at a level outside the range.
            seen += found->second.size();
            for (const ContourLine* line : found->second) {
                for (std::size_t j = 0; j + 1 < line->vertices.size(); ++j) {
                    got.push_back(PairOf(line->vertices[j], line->vertices[j + 1]));
                    gotLength += Length(line->vertices[j], line->vertices[j + 1]);
                }
            }
        }
        std::sort(got.begin(), got.end());
        // This has to be asked of the sorted list itself, as the expected pairs are a set in which
        // duplicates have already vanished.
        ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a segment twice at level " << k;
        ASSERT_EQ(got, std::vector<PointPair>(expected.begin(), expected.end())) << "level " << k;
        // The two sums add the same lengths in different orders, so they may differ by rounding;
        // the 1 keeps the tolerance above zero where nothing is expected.
        ASSERT_NEAR(gotLength, expectedLength, 1e-12 * (1 + expectedLength)) << "level " << k;
        // The rest identifies a crossed edge by its point. That fails where a vertex lies on the
        // level, since several edges then share one crossing.
        if (!generic) continue;

        // Each crossing point belongs to one edge; join the literal segments by edge.
        std::map<Xy, Edge> edgeAt;
        std::map<Edge, std::vector<std::size_t>> touching;
        std::vector<std::array<Edge, 2>> expectedEdges;
        for (std::size_t i = 0; i < literal.size(); ++i) {
            const Segment& s = literal[i];
            for (int end = 0; end < 2; ++end) {
                const Point& p = end == 0 ? s.p : s.q;
                // try_emplace keeps the edge stored first, so the assertion compares every later
                // use of the point with it.
                const auto [it, fresh] = edgeAt.try_emplace(Xy{p.x, p.y}, s.edges[static_cast<std::size_t>(end)]);
                ASSERT_EQ(it->second, s.edges[static_cast<std::size_t>(end)]) << "two edges cross at one point";
                // Records which segments end on each edge: two inside the mesh, one on its border.
                // The joining below walks through this map.
                touching[s.edges[static_cast<std::size_t>(end)]].push_back(i);
            }
            expectedEdges.push_back(s.edges);
        }
        std::vector<std::array<Edge, 2>> gotEdges;
        // Each line is reduced to its closedness and number of segments; an open line of five
        // vertices becomes (false, 4). Multisets are used because several lines of a level may
        // have the same shape.
        std::multiset<std::pair<bool, std::size_t>> gotShapes, expectedShapes;
        if (found != by.end()) {
            for (const ContourLine* line : found->second) {
                gotShapes.insert({line->closed, line->vertices.size() - 1});
                for (std::size_t j = 0; j + 1 < line->vertices.size(); ++j) {
                    // The point pairs were found equal above, so every vertex here is a known
                    // crossing and at() finds it.
                    std::array<Edge, 2> e = {edgeAt.at({line->vertices[j].x, line->vertices[j].y}),
                                             edgeAt.at({line->vertices[j + 1].x, line->vertices[j + 1].y})};
                    // Same order of edges as in Segment, whichever way the line runs.
                    if (e[1] < e[0]) std::swap(e[0], e[1]);
                    gotEdges.push_back(e);
                }
            }
        }
        std::sort(gotEdges.begin(), gotEdges.end());
        std::sort(expectedEdges.begin(), expectedEdges.end());
        ASSERT_EQ(gotEdges, expectedEdges) << "level " << k;
        std::vector<bool> joined(literal.size(), false);
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (joined[i]) continue;
            // Gathers one connected group of segments by stepping across shared edges. Marking a
            // segment as joined when it is queued, not when it is taken out, keeps it from being
            // counted twice where both its neighbours reach it.
            std::vector<std::size_t> queue = {i};
            joined[i] = true;
            std::size_t count = 0;
            bool closed = true;
            while (!queue.empty()) {
                const std::size_t s = queue.back();
                queue.pop_back();
                ++count;
                for (const Edge& e : literal[s].edges) {
                    const std::vector<std::size_t>& others = touching[e];
                    // An edge with a single segment is an end of the line on the mesh border,
                    // which makes the whole group open.
                    if (others.size() != 2) closed = false;
                    for (const std::size_t o : others) {
                        if (!joined[o]) joined[o] = true, queue.push_back(o);
                    }
                }
            }
            expectedShapes.insert({closed, count});
        }
        ASSERT_EQ(gotShapes, expectedShapes) << "level " << k;
    }
    ASSERT_EQ(seen, lines.size()) << "lines at levels no vertex band reaches";
}

struct GridCase {
    const char* name;
    double x0, y0;
    int top;  // heights 0..top, whole metres
    const char* interval;
    bool clockwise;
};

TEST(ContourLinesTest, IntegerGridsEqualTheLiteralMethod) {
    // The heights are whole metres, so at 1 m every vertex lies on a multiple of the interval,
    // while at 2 m about half do. At 0.5 m, heights that differ by one metre have a level halfway
    // between them as well. With heights of just 0 and 1, many triangles lie flat on the one level
    // there is.
    const std::vector<GridCase> cases = {
        {"local, 1 m", 0, 0, 6, "1", false},
        {"projected, 1 m", 512000, 5712000, 6, "1", false},
        {"projected, 1 m, clockwise", 512000, 5712000, 6, "1", true},
        {"local, 2 m", 0, 0, 9, "2", false},
        {"local, 0.5 m", 0, 0, 3, "0.5", false},
        {"flat and steps", 0, 0, 1, "1", false},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The generator starts from the same seed for every case, so cases with the same top get
        // the same heights and differ in place, interval or direction alone.
        std::mt19937_64 random(42);
        std::uniform_int_distribution<int> height(0, c.top);
        std::vector<double> z(60 * 60);
        for (double& h : z) h = height(random);
        const TinMesh mesh = Grid(
            60, 60, c.x0, c.y0, 1.0, [&](int i, int j) { return z[static_cast<std::size_t>(j * 60 + i)]; },
            c.clockwise);
        // Not generic: vertices on a level join several edges in one point, so the comparison by
        // crossed edges does not apply.
        CheckAgainstLiteral(mesh, Interval(c.interval), false);
    }
}

TEST(ContourLinesTest, RandomTinsEqualTheLiteralMethod) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        // Heights drawn from a continuous range practically miss every multiple of the interval,
        // which is what the generic comparison needs.
        std::uniform_real_distribution<double> height(100, 112);
        // Even seeds use projected coordinates and the finer interval, odd ones local coordinates
        // and 1 m. Seeds 3 and 6 are clockwise, so that direction is tried at both places.
        const double x0 = seed % 2 == 0 ? 512000.0 : 0.0, y0 = seed % 2 == 0 ? 5712000.0 : 0.0;
        const TinMesh mesh = Grid(
            30, 25, x0, y0, 2.0, [&](int, int) { return height(random); }, seed % 3 == 0, 0.2, seed);
        CheckAgainstLiteral(mesh, Interval(seed % 2 == 0 ? "0.5" : "1"), true);
    }
}

TEST(ContourLinesTest, TriangulatedSurveysEqualTheLiteralMethod) {
    // Without the library there is no triangulation to test, which is reported as skipped and not
    // as a pass.
    if (!HaveSurveyTriangulation()) GTEST_SKIP() << "built without CGAL";
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> along(0, 100), height(50, 58);
        SurveyInput input;
        for (int i = 0; i < 400; ++i) input.points.push_back({512000 + along(random), 5712000 + along(random), 0});
        // The heights are filled in by a second loop, so all positions are drawn first and the
        // heights after them.
        for (Point& p : input.points) p.z = height(random);
        const SurveyTin tin = TriangulateSurvey(input);
        ASSERT_TRUE(tin.ok) << tin.error;
        // Vertices are copied in their order, since the triangles refer to them by index.
        TinMesh mesh;
        for (const TinVertex& v : tin.vertices) {
            mesh.x.push_back(v.at.x);
            mesh.y.push_back(v.at.y);
            mesh.z.push_back(v.at.z);
        }
        for (const auto& t : tin.triangles)
            mesh.triangles.push_back({VertexIndex(t[0]), VertexIndex(t[1]), VertexIndex(t[2])});
        CheckAgainstLiteral(mesh, Interval("0.25"), true);
    }
}

// A peak at the centre of a fan of triangles, the rim at 0.
TinMesh Fan(int sides, double peak, double x0 = 0, double y0 = 0) {
    // Vertex 0 is the peak and the rim follows counter-clockwise at radius 10. The remainder in
    // the last triangle leads back to rim vertex 1: with three sides and i = 2 it is 1 + 3 % 3 =
    // 1.
    TinMesh mesh;
    mesh.x.push_back(x0);
    mesh.y.push_back(y0);
    mesh.z.push_back(peak);
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * std::numbers::pi * i / sides;
        mesh.x.push_back(x0 + 10 * std::cos(a));
        mesh.y.push_back(y0 + 10 * std::sin(a));
        mesh.z.push_back(0);
    }
    for (int i = 0; i < sides; ++i)
        mesh.triangles.push_back({0, VertexIndex(1 + i), VertexIndex(1 + (i + 1) % sides)});
    return mesh;
}

// Twice the signed area of a closed line: negative where it runs clockwise.
double TwiceArea(const ContourLine& line) {
    double sum = 0;
    // Measuring from the first vertex keeps the factors small; products of full projected
    // coordinates would swamp the area. The line must be closed, with its first vertex repeated at
    // the end.
    const Point o = line.vertices.front();
    for (std::size_t j = 1; j + 1 < line.vertices.size(); ++j) {
        const Point& p = line.vertices[j];
        const Point& q = line.vertices[j + 1];
        sum += (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    }
    return sum;
}

TEST(ContourLinesTest, FanAroundAPeakIsOneClosedLine) {
    for (const int sides : {3, 6}) {
        for (const double x0 : {0.0, 512000.0}) {
            SCOPED_TRACE(sides);
            const TinMesh mesh = Fan(sides, 10, x0, x0 == 0 ? 0 : 5712000.0);
            const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("4"), 1);
            ASSERT_EQ(lines.size(), 2U);  // at 4 and 8
            for (const ContourLine& line : lines) {
                EXPECT_TRUE(line.closed);
                // One vertex on each spoke and the first one repeated to close the line.
                ASSERT_EQ(line.vertices.size(), static_cast<std::size_t>(sides) + 1);
                EXPECT_EQ(std::memcmp(&line.vertices.front(), &line.vertices.back(), sizeof(Point)), 0);
                // Each crossing on a spoke at (10 - level) / 10 of the way out.
                const double expected =
                    sides * std::sin(2 * std::numbers::pi / sides) * std::pow(10 - line.height, 2);
                // The minus sign demands clockwise lines, with the peak on their right. For level
                // 4 the crossings lie 6 m out, so twice the area is sides * 36 * sin(2 pi /
                // sides), about 187 for six sides.
                EXPECT_NEAR(TwiceArea(line), -expected, 1e-6);
            }
        }
    }
    // The peak exactly on a level: every crossing of that level is the peak, no line.
    const TinMesh onLevel = Fan(5, 8);
    const std::vector<ContourLine> lines = ContourLines(onLevel, Neighbours(onLevel), Interval("4"), 1);
    // Level 2 is the height 8 of the peak, where each triangle yields a segment of zero length.
    // What remains is the line at level 1, height 4.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].level, 1);
}

TEST(ContourLinesTest, TenthsLieExactlyOnTheirLevel) {
    // A ramp in tenths of a metre written as text: 10.0, 10.1, ... along x.
    const std::vector<double> ramp = {10.0, 10.1, 10.2, 10.3, 10.4, 10.5};
    const TinMesh mesh =
        Grid(6, 4, 512000, 5712000, 1.0, [&](int i, int) { return ramp[static_cast<std::size_t>(i)]; });
    const Decimal interval = Interval("0.1");
    const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), interval, 2);
    CheckShape(lines, interval);
    // Levels 101..105 (100 lies on the lowest column, all above it); each a
    // straight line through the column of vertices at that height.
    ASSERT_EQ(lines.size(), 5U);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const ContourLine& line = lines[n];
        EXPECT_EQ(line.level, 101 + static_cast<std::int64_t>(n));
        // The height must be the very double that the text 10.1, 10.2 and so on is read as; a sum
        // or product of rounded tenths could miss it in the last bit.
        EXPECT_EQ(line.height, ramp[n + 1]);
        // The column has four vertices. Crossings on the edges and diagonals that climb to it all
        // snap to these, so nothing lies between them.
        ASSERT_EQ(line.vertices.size(), 4U);
        for (const Point& p : line.vertices) EXPECT_EQ(p.x, 512000.0 + static_cast<double>(n + 1));
    }
    CheckAgainstLiteral(mesh, interval, false);
}

TEST(ContourLinesTest, ProjectedCoordinatesCloseExactly) {
    // A round hill of 60 x 60 metres at projected coordinates.
    const double x0 = 512000.0, y0 = 5712000.0;
    // The top lies between vertices, at (30.3, 29.7). The highest vertex stays just under 120 and
    // the border reaches about 101.1 at most, so the levels from 102.5 to 117.5 can close inside
    // the grid.
    const TinMesh mesh = Grid(61, 61, x0, y0, 1.0, [](int i, int j) {
        return 100 + 20 * std::exp(-((i - 30.3) * (i - 30.3) + (j - 29.7) * (j - 29.7)) / 300.0);
    });
    const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("2.5"), 4);
    CheckShape(lines, Interval("2.5"));
    std::size_t closed = 0;
    for (const ContourLine& line : lines) {
        if (!line.closed) continue;
        ++closed;
        // Compares the bits, where == would accept 0.0 and -0.0 as one.
        EXPECT_EQ(std::memcmp(&line.vertices.front(), &line.vertices.back(), sizeof(Point)), 0);
        EXPECT_LT(TwiceArea(line), 0);  // clockwise: the hill on the right
    }
    EXPECT_GE(closed, 4U);
    CheckAgainstLiteral(mesh, Interval("2.5"), true);
}

// Level, closedness and number of vertices are compared first, as the byte comparison reads as
// many vertices from b as a has. Going member by member leaves out any padding inside ContourLine.
bool SameBytes(const std::vector<ContourLine>& a, const std::vector<ContourLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].level != b[i].level || a[i].closed != b[i].closed ||
            a[i].vertices.size() != b[i].vertices.size() ||
            std::memcmp(&a[i].height, &b[i].height, sizeof(double)) != 0 ||
            std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(Point)) != 0)
            return false;
    }
    return true;
}

// The literal method: every side sorted by its ends, then triangle and edge.
std::vector<std::array<TriangleIndex, 3>> NeighboursBySort(const TinMesh& mesh) {
    // Edge i of a triangle runs from corner i to the next one, and the result keeps the neighbour
    // across it in slot i.
    std::vector<std::array<std::uint32_t, 4>> sides;  // low, high, triangle, edge
    for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            const VertexIndex a = mesh.triangles[t][i], b = mesh.triangles[t][(i + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), t, i});
        }
    }
    // Arrays sort by their first elements first, so all uses of a side stand next to each other,
    // ordered by triangle and edge.
    std::sort(sides.begin(), sides.end());
    std::vector<std::array<TriangleIndex, 3>> across(mesh.triangles.size(), {NoTriangle, NoTriangle, NoTriangle});
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i + 1;
        while (j < sides.size() && sides[j][0] == sides[i][0] && sides[j][1] == sides[i][1]) ++j;
        // Two uses make neighbours; one use is a border, and three or more leave NoTriangle in
        // every slot. A triangle (a, a, b) uses the side a-b twice itself, so if no other triangle
        // does, it becomes its own neighbour there.
        if (j - i == 2) {
            across[sides[i][2]][sides[i][3]] = sides[i + 1][2];
            across[sides[i + 1][2]][sides[i + 1][3]] = sides[i][2];
        }
        i = j;
    }
    return across;
}

TEST(ContourLinesTest, NeighboursAreThoseOfTheSortOfAllSides) {
    std::mt19937_64 random(23);
    // Few vertices: edges of one, two and three triangles, and triangles with a corner twice.
    for (const int vertices : {3, 5, 9, 40}) {
        std::uniform_int_distribution<VertexIndex> corner(0, VertexIndex(vertices - 1));
        TinMesh mesh;
        mesh.x.assign(std::size_t(vertices), 0.0);
        // Coordinates are all zero because neighbours follow from the corner indices alone.
        mesh.y = mesh.z = mesh.x;
        for (int t = 0; t < 4 * vertices; ++t)
            mesh.triangles.push_back({corner(random), corner(random), corner(random)});
        EXPECT_EQ(Neighbours(mesh), NeighboursBySort(mesh)) << vertices << " vertices";
    }
    const TinMesh grid = Grid(30, 20, 512000, 5712000, 1.0, [](int i, int j) { return double(i + j); });
    EXPECT_EQ(Neighbours(grid), NeighboursBySort(grid));
    // Enough vertices for the buckets to be shared out.
    const TinMesh large = Grid(130, 110, 512000, 5712000, 1.0, [](int i, int j) { return double(i * j % 7); });
    for (const unsigned threads : {0U, 2U, 5U})
        EXPECT_EQ(Neighbours(large, threads), NeighboursBySort(large)) << threads;
    EXPECT_TRUE(Neighbours(TinMesh{}).empty());
}

TEST(ContourLinesTest, SameBytesForEveryThreadCount) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> whole(0, 12);
    std::vector<double> z(80 * 70);
    for (double& h : z) h = whole(random) * 0.5;
    const TinMesh mesh =
        Grid(80, 70, 512000, 5712000, 1.0, [&](int i, int j) { return z[static_cast<std::size_t>(j * 80 + i)]; });
    // The neighbours are computed once and shared, so a difference can come from ContourLines
    // alone.
    const auto neighbours = Neighbours(mesh);
    // Heights are multiples of half a metre. Intervals of 0.5 and 1 put many vertices on levels,
    // while 0.3 meets them just at multiples of 1.5.
    for (const char* text : {"0.5", "1", "0.3"}) {
        const std::vector<ContourLine> one = ContourLines(mesh, neighbours, Interval(text), 1);
        EXPECT_FALSE(one.empty());
        for (const unsigned threads : {0U, 2U, 7U}) {
            EXPECT_TRUE(SameBytes(one, ContourLines(mesh, neighbours, Interval(text), threads))) << threads;
        }
    }
}

// The meshes the order tests take: integer heights on a grid (vertices and
// ridges on the levels), a jittered random TIN, the ridge and its spur, and
// clockwise triangles.
std::vector<std::pair<TinMesh, Decimal>> OrderCases() {
    std::vector<std::pair<TinMesh, Decimal>> cases;
    std::mt19937_64 random(17);
    std::uniform_int_distribution<int> whole(0, 4);
    std::vector<double> z(std::size_t{40} * 36);
    for (double& h : z) h = whole(random);
    // The lambda refers to the local z. Grid reads the heights before it returns, so the meshes
    // keep no tie to it.
    const auto at = [&z](int i, int j) {
        return z[static_cast<std::size_t>(j) * 40 + static_cast<std::size_t>(i)];
    };
    cases.push_back({Grid(40, 36, 512000, 5712000, 1.0, at), Interval("1")});
    cases.push_back({Grid(40, 36, 0, 0, 1.0, at, true), Interval("1")});
    std::uniform_real_distribution<double> height(100, 112);
    cases.push_back({Grid(
                         30, 25, 512000, 5712000, 2.0, [&](int, int) { return height(random); }, false, 0.2, 3),
                     Interval("0.5")});
    // Vertices 1, 4, 5 and 7 are at height 1 and vertex 9 at 2. At level 1 this joins a ridge, the
    // flat triangle (4, 5, 7) and a slope rising to vertex 9, so lines meet and branch at
    // vertices.
    TinMesh ridge;
    ridge.x = {0, 1, 2, 0, 1, 2, 0, 1, 2, 3};
    ridge.y = {0, 0, 0, 1, 1, 1, 2, 2, 2, 1};
    ridge.z = {0, 1, 0, 0, 1, 1, 0, 1, 0, 2};
    ridge.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 4}, {2, 5, 4}, {3, 4, 7},
                       {3, 7, 6}, {4, 5, 7}, {5, 8, 7}, {2, 9, 5}, {5, 9, 8}};
    cases.push_back({ridge, Interval("1")});
    return cases;
}

TEST(ContourLinesTest, TheOrderOfTrianglesAndCornersChangesNoBit) {
    std::mt19937_64 random(23);
    for (const auto& [mesh, interval] : OrderCases()) {
        const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), interval, 2);
        ASSERT_FALSE(lines.empty());
        for (unsigned shuffle = 0; shuffle < 4; ++shuffle) {
            TinMesh other = mesh;
            std::shuffle(other.triangles.begin(), other.triangles.end(), random);
            // Rotating the corners changes which comes first but keeps the direction of the
            // triangle; the vertices keep their indices.
            for (auto& t : other.triangles) std::rotate(t.begin(), t.begin() + random() % 3, t.end());
            // The neighbours are found anew, since they refer to triangles by their place in the
            // shuffled list. The number of threads changes with each shuffle too.
            EXPECT_TRUE(SameBytes(lines, ContourLines(other, Neighbours(other), interval, 1 + shuffle % 3)));
        }
    }
}

// Each part holds the triangles whose least corner lies in its column of
// the plane, with every triangle beside them, its vertices indexed afresh in
// a shuffled order; the pieces of all parts joined are the whole's lines.
TEST(ContourLinesTest, PiecesOfPartsJoinIntoTheWholesLines) {
    std::mt19937_64 random(29);
    for (const auto& [whole, interval] : OrderCases()) {
        const TinMesh& mesh = whole;
        const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), interval, 1);
        double least = mesh.x[0], most = mesh.x[0];
        for (const double x : mesh.x) least = std::min(least, x), most = std::max(most, x);
        const auto partOf = [&](const std::array<VertexIndex, 3>& t) {
            // The least corner is the one with the lowest index. It depends on the triangle alone,
            // so each triangle has exactly one owner among the four parts.
            const VertexIndex v = *std::min_element(t.begin(), t.end());
            // The quotient runs from 0 to 4 and reaches 4 at the largest x, which min puts into
            // the last part, 3.
            return std::min(3, static_cast<int>(4 * (mesh.x[v] - least) / (most - least)));
        };
        std::vector<ContourPiece> pieces;
        for (int part = 0; part < 4; ++part) {
            // The vertices of this part: every corner of a triangle it owns.
            std::set<VertexIndex> near;
            for (const auto& t : mesh.triangles) {
                if (partOf(t) == part) near.insert(t.begin(), t.end());
            }
            std::vector<VertexIndex> global;
            for (VertexIndex v = 0; v < mesh.x.size(); ++v) {
                if (near.count(v) != 0) global.push_back(v);
            }
            // global maps a part's vertex to its index in the whole mesh. Shuffling it makes the
            // local order differ from the global one, so a result that leaned on local indices
            // would show.
            std::shuffle(global.begin(), global.end(), random);
            std::map<VertexIndex, VertexIndex> local;
            TinMesh some;
            for (const VertexIndex v : global) {
                local[v] = static_cast<VertexIndex>(some.x.size());
                some.x.push_back(mesh.x[v]), some.y.push_back(mesh.y[v]), some.z.push_back(mesh.z[v]);
            }
            std::vector<std::uint8_t> owned;
            for (const auto& t : mesh.triangles) {
                const bool own = partOf(t) == part;
                // A triangle owned elsewhere comes along if all three corners are vertices of this
                // part. Others are left out, as they have a corner with no entry in local, and
                // looking it up with [] would quietly insert index 0.
                const bool beside =
                    std::count_if(t.begin(), t.end(), [&](VertexIndex v) { return near.count(v) != 0; }) == 3;
                if (!own && !beside) continue;
                some.triangles.push_back({local[t[0]], local[t[1]], local[t[2]]});
                // One flag for each triangle, pushed in step with some.triangles, so both have the
                // same order and length.
                owned.push_back(own ? 1 : 0);
            }
            std::vector<ContourPiece> more = ContourPieces(some, Neighbours(some), interval, global, owned, 2);
            pieces.insert(pieces.end(), more.begin(), more.end());
        }
        // The pieces arrive in no useful order, neither by part nor by level, and joining must
        // still give the same bytes.
        std::shuffle(pieces.begin(), pieces.end(), random);
        EXPECT_TRUE(SameBytes(lines, JoinContourPieces(std::move(pieces), interval, 3)));
    }
}

TEST(ContourLinesTest, LinesOfDifferentLevelsShareNoPoint) {
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> whole(0, 5);
    std::vector<double> z(50 * 50);
    for (double& h : z) h = whole(random);
    for (const bool jitter : {false, true}) {
        const TinMesh mesh = Grid(
            50, 50, 512000, 5712000, 1.0, [&](int i, int j) { return z[static_cast<std::size_t>(j * 50 + i)]; },
            false, jitter ? 0.2 : 0.0);
        const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("1"), 2);
        // Holds the level that first used a point; any later use must have the same one. An edge
        // from height 1 to height 4 is crossed by levels 2, 3 and 4 at three separate points, the
        // last being its upper vertex.
        std::map<Xy, std::int64_t> levelAt;
        for (const ContourLine& line : lines) {
            for (const Point& p : line.vertices) {
                const auto [it, fresh] = levelAt.try_emplace(Xy{p.x, p.y}, line.level);
                ASSERT_EQ(it->second, line.level) << "levels meet at " << p.x << " " << p.y;
            }
        }
    }
}

struct Slope {
    // Rise for each grid step along x and along y.
    double gx, gy;
    bool clockwise;
};

TEST(ContourLinesTest, HigherGroundOnTheRight) {
    const std::vector<Slope> slopes = {{1, 0, false},
                                       {0, 1, false},
                                       {-1, 0.3, false},
                                       {0.2, -1, true},
                                       {1, 1, true}};
    for (const Slope& s : slopes) {
        SCOPED_TRACE(s.gx);
        // Heights follow i and j and not the shaken coordinates, so the slope of a single triangle
        // strays a little from (gx, gy). The check below therefore asks for the sign alone.
        const TinMesh mesh = Grid(
            12, 9, 512000, 5712000, 1.0, [&](int i, int j) { return 50 + s.gx * i + s.gy * j; }, s.clockwise, 0.2);
        const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("0.7"), 1);
        ASSERT_FALSE(lines.empty());
        for (const ContourLine& line : lines) {
            // An even slope has no summit to run round, so each line ends on the border.
            EXPECT_FALSE(line.closed);
            for (std::size_t j = 0; j + 1 < line.vertices.size(); ++j) {
                const double dx = line.vertices[j + 1].x - line.vertices[j].x;
                const double dy = line.vertices[j + 1].y - line.vertices[j].y;
                // The right of (dx, dy) is (dy, -dx): uphill there.
                EXPECT_GT(s.gx * dy - s.gy * dx, 0);
            }
        }
    }
}

TEST(ContourLinesTest, RidgeOnTheLevelIsDrawnOnce) {
    // A ridge from (1, 0) to (1, 2) at 1, lower ground either side: one line.
    TinMesh mesh;
    mesh.x = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    mesh.y = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    mesh.z = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh.triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 4}, {2, 5, 4}, {3, 4, 7}, {3, 7, 6}, {4, 5, 7}, {5, 8, 7}};
    std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("1"), 1);
    // The triangles on both sides of the ridge cut out the same two segments, which must come out
    // as one line over (1, 0), (1, 1) and (1, 2).
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_FALSE(lines[0].closed);
    ASSERT_EQ(lines[0].vertices.size(), 3U);
    CheckAgainstLiteral(mesh, Interval("1"), false);

    // Then (2, 1) on the level too, rising to (3, 1): the ridge's lower half
    // stays a ridge, the triangle (1, 1), (2, 1), (1, 2) is flat on the level
    // and a line runs over the slope beyond.
    TinMesh spur = mesh;
    // Vertex 5 moves up to the level and vertex 9 is added beyond it at height 2, joined by the
    // triangles (2, 9, 5) and (5, 9, 8).
    spur.z[5] = 1;
    spur.x.push_back(3), spur.y.push_back(1), spur.z.push_back(2);
    spur.triangles.push_back({2, 9, 5});
    spur.triangles.push_back({5, 9, 8});
    CheckAgainstLiteral(spur, Interval("1"), false);
    lines = ContourLines(spur, Neighbours(spur), Interval("1"), 1);
    double length = 0;
    for (const ContourLine& line : lines) {
        for (std::size_t j = 0; j + 1 < line.vertices.size(); ++j)
            length += Length(line.vertices[j], line.vertices[j + 1]);
    }
    // The ridge (1 m), the flat triangle's edges to lower ground (1 + 1 +
    // sqrt 2 m) and the slope's line from (2.5, 0.5) over (2, 1) to (2.5, 1.5).
    EXPECT_NEAR(length, 3 + 2 * std::sqrt(2.0), 1e-12);
}

TEST(ContourLinesTest, EstimateCountsTheLevelsEachTriangleCrosses) {
    std::mt19937_64 random(9);
    std::uniform_int_distribution<int> whole(0, 7);
    std::vector<double> z(20 * 20);
    for (double& h : z) h = whole(random);
    TinMesh mesh = Grid(20, 20, 0, 0, 1.0, [&](int i, int j) { return z[static_cast<std::size_t>(j * 20 + i)]; });
    for (const char* text : {"1", "0.5", "3"}) {
        const Decimal interval = Interval(text);
        const auto [first, last] = LevelRange(mesh, interval);
        std::size_t literal = 0;
        // Segments of zero length are included, because the estimate goes by levels and not by
        // what is drawn. A triangle with heights 0, 2 and 5 counts 5 at an interval of 1, for
        // levels 1 to 5.
        for (std::int64_t k = first; k <= last; ++k) literal += LiteralSegments(mesh, interval, k).size();
        EXPECT_EQ(EstimateSegments(mesh, interval), literal) << text;
    }
    // The largest size_t stands for an estimate that cannot be given, so a caller comparing it
    // with a limit finds it too large.
    const std::size_t refused = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(EstimateSegments(mesh, Decimal{0, 0}), refused);
    EXPECT_EQ(EstimateSegments(mesh, Decimal{-1, 0}), refused);
    EXPECT_EQ(EstimateSegments(mesh, Interval("1e-300")), refused);  // bands beyond int64
    // Vertex 25 is (5, 1) of the grid, an inner one, so its triangles drop out all around it and
    // leave a gap inside the mesh.
    mesh.z[25] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(EstimateSegments(mesh, Interval("1")), refused);
    // ContourLines leaves out the triangles at that corner.
    const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("1"), 2);
    EXPECT_FALSE(lines.empty());
    CheckShape(lines, Interval("1"));
    // An interval of zero has no levels, and the answer is no lines.
    EXPECT_TRUE(ContourLines(mesh, Neighbours(mesh), Decimal{0, 0}, 1).empty());
}

TEST(ContourLinesTest, DegenerateTrianglesGiveNoZeroLengthSegments) {
    // Duplicate points (triangles of no area between them), collinear
    // points along the bottom row, and clockwise triangles.
    std::mt19937_64 random(13);
    std::uniform_int_distribution<int> whole(0, 4);
    std::vector<double> z(15 * 12);
    for (double& h : z) h = whole(random);
    TinMesh mesh =
        Grid(15, 12, 512000, 5712000, 1.0, [&](int i, int j) { return z[static_cast<std::size_t>(j * 15 + i)]; });
    // The copy has the place of vertex 20 but stands one metre higher, so the triangle between
    // them has no area in plan and still crosses a level. It also makes the side 20-21 belong to
    // three triangles.
    const VertexIndex copy = static_cast<VertexIndex>(mesh.x.size());
    mesh.x.push_back(mesh.x[20]), mesh.y.push_back(mesh.y[20]), mesh.z.push_back(mesh.z[20] + 1);
    mesh.triangles.push_back({20, 21, copy});
    mesh.triangles.push_back({0, 1, 2});  // collinear
    // This triangle now runs against its neighbours, so a direction taken from the order of its
    // corners would disagree with theirs.
    std::reverse(mesh.triangles[7].begin(), mesh.triangles[7].end());
    const std::vector<ContourLine> lines = ContourLines(mesh, Neighbours(mesh), Interval("1"), 2);
    // Just the shape of the lines is checked here: their heights, order and closing, and that no
    // segment has zero length.
    CheckShape(lines, Interval("1"));
}

}  // namespace
}  // namespace scarpix::host::survey
