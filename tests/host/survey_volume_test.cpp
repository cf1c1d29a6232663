// Exact volumes between two surfaces against closed forms, at local and at
// projected coordinates; the bucketed overlay against every pair; the grid
// method's bound against a grid sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/survey/exact_volume.h"
#include "host/survey/grid_bound.h"
#include "host/survey/local_origin.h"
#include "support/survey_generator.h"

namespace scarpix::host::survey {
namespace {

using Surface = std::vector<SurfaceTriangle>;

// A square [x0, x0 + side]^2 cut into n x n cells of two triangles each, at
// the heights of `z`; `flip` turns the diagonals the other way.
Surface Sheet(double x0, double y0, double side, int n, const std::function<double(double, double)>& z,
              bool flip = false) {
    Surface s;
    const double h = side / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Corner (a, b) of cell (i, j), with a and b 0 or 1. The index sum is formed before
            // the multiplication, so neighbouring cells get identical doubles for a shared corner
            // and leave no sliver between them.
            const auto at = [&](int a, int b) {
                const double x = x0 + (i + a) * h, y = y0 + (j + b) * h;
                return Corner<double>{x, y, z(x, y)};
            };
            // Both ways cut the cell into two counter-clockwise triangles. Flipped, the diagonal
            // runs from (1, 0) to (0, 1); otherwise from (0, 0) to (1, 1).
            if (flip) {
                s.push_back({at(0, 0), at(1, 0), at(0, 1)});
                s.push_back({at(1, 0), at(1, 1), at(0, 1)});
            } else {
                s.push_back({at(0, 0), at(1, 0), at(1, 1)});
                s.push_back({at(0, 0), at(1, 1), at(0, 1)});
            }
        }
    }
    return s;
}

// One cell of two triangles with the flipped diagonal, so it crosses the diagonals of an unflipped
// Sheet instead of lying along them.
Surface Level(double x0, double y0, double side, double z) {
    return Sheet(
        x0, y0, side, 1, [z](double, double) { return z; }, true);
}

// Works on its own copy, so the caller's surface stays as it is. One offset goes to both x and y;
// heights are left alone, which is why volumes must not change.
Surface Shifted(Surface s, double offset) {
    for (SurfaceTriangle& t : s) {
        for (Corner<double>* c : {&t.p1, &t.p2, &t.p3}) c->x += offset, c->y += offset;
    }
    return s;
}

// Cut is the volume where the first surface is above the second, fill where it is below; both are
// positive, and net is cut less fill. The areas are in plan, and overlap is where both surfaces
// exist.
struct Expected {
    double cut, fill, cutArea, fillArea, overlap;
};

struct VolumeCase {
    std::string name;
    Surface first;
    Surface second;
    Expected expected;
};

// Later tests pick these cases by position, 1 for the tilted plane, 2 for the pyramid and 3 for
// the pad, so a new case belongs at the end. For the tilted plane the difference runs from -2 to
// 3: fill is 40 * 2 / 2 * 100 = 4000 and cut 60 * 3 / 2 * 100 = 9000.
std::vector<VolumeCase> ClosedForms() {
    std::vector<VolumeCase> cases;
    // 2.345 m over 200 x 200 m: 93,800 m3.
    cases.push_back({"level over level",
                     Sheet(37.25, 81.5, 200, 4, [](double, double) { return 102.345; }),
                     Level(37.25, 81.5, 200, 100),
                     {93800, 0, 40000, 0, 40000}});
    // d = 0.05 (x - x0) - 2 on a 100 m square, zero 40 m in.
    cases.push_back({"tilted plane across a level one",
                     Sheet(37.25, 81.5, 100, 1, [](double x, double) { return 10 + 0.05 * (x - 37.25); }),
                     Level(37.25, 81.5, 100, 12),
                     {9000, 4000, 6000, 4000, 10000}});
    // A pyramid of height 20 on a 100 m square against the level 5 beyond it:
    // above 5 a pyramid of height 15 on 75 m; net = 100^2 * 20 / 3 - 100^2 * 5.
    const double cx = 537.25, cy = 581.5;
    const Corner<double> apex{cx, cy, 20};
    const Corner<double> base[4] = {{cx - 50, cy - 50, 0},
                                    {cx + 50, cy - 50, 0},
                                    {cx + 50, cy + 50, 0},
                                    {cx - 50, cy + 50, 0}};
    Surface pyramid;
    // One face for each side of the base; the modulo joins the last corner to the first, and each
    // face runs counter-clockwise seen from above.
    for (int k = 0; k < 4; ++k) pyramid.push_back({base[k], base[(k + 1) % 4], apex});
    // The whole pyramid less a slab 5 high under its base, about 16666.67. Cut is 75^2 * 15 / 3 =
    // 28125, and fill follows as cut less net, about 11458.33.
    const double net = 10000.0 * 20 / 3 - 10000.0 * 5;
    cases.push_back({"pyramid against a level",
                     pyramid,
                     Level(cx - 60, cy - 60, 120, 5),
                     {28125, 28125 - net, 5625, 10000 - 5625, 10000}});
    // A 60 x 40 pad 10 m high with batters of 1.5 : 1 against the level 4.
    const testing::Pad pad{137.25, 281.5, 60, 40, 10, 0, 1.5};
    const double padCut = testing::PadVolumeAbove(pad, 4);
    // Net needs no zero line: the pad's whole volume less a slab of 4 over the 90 x 70 footprint.
    // At height 4 the pad is 6 below its top, so each side has moved out by 9, which gives the cut
    // area of 78 x 58.
    const double padNet = testing::PadVolumeAbove(pad, 0) - 4 * 90.0 * 70.0;
    cases.push_back({"pad with batters against a level",
                     testing::PadTriangles(pad),
                     Level(pad.x - 30, pad.y - 30, 120, 4),
                     {padCut, padCut - padNet, 78 * 58, 6300 - 78 * 58, 6300}});
    return cases;
}

// The tolerance is relative to the larger of expected and scale. A plain relative one would allow
// nothing where 0 is expected; with a scale of 93800 the fill of the first case may be off by
// about 0.00009.
void ExpectClose(double actual, double expected, double scale, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max(std::fabs(expected), scale))
        << what << ": " << actual << " against " << expected;
}

// Exact equality on purpose: it is for results that must not depend on where the surfaces lie.
void ExpectSame(const ExactVolumes& a, const ExactVolumes& b, const std::string& what) {
    EXPECT_EQ(a.cut, b.cut) << what;
    EXPECT_EQ(a.fill, b.fill) << what;
    EXPECT_EQ(a.cutArea, b.cutArea) << what;
    EXPECT_EQ(a.fillArea, b.fillArea) << what;
    EXPECT_EQ(a.overlapArea, b.overlapArea) << what;
}

TEST(ExactVolume, MatchesClosedFormsAtEveryOffsetWithTheSameNumbers) {
    for (const VolumeCase& c : ClosedForms()) {
        const ExactVolumes local = ExactVolume(c.first, c.second);
        for (const double offset : {0.0, 1e5, 1e6, 5712000.0}) {
            const std::string what = c.name + " at offset " + std::to_string(offset);
            const ExactVolumes v = ExactVolume(Shifted(c.first, offset), Shifted(c.second, offset));
            const Expected& e = c.expected;
            const double volume = std::max(e.cut, e.fill);
            ExpectClose(v.cut, e.cut, volume, what + " cut");
            ExpectClose(v.fill, e.fill, volume, what + " fill");
            ExpectClose(v.net, e.cut - e.fill, volume, what + " net");
            ExpectClose(v.cutArea, e.cutArea, e.overlap, what + " cut area");
            ExpectClose(v.fillArea, e.fillArea, e.overlap, what + " fill area");
            ExpectClose(v.overlapArea, e.overlap, e.overlap, what + " overlap");
            // The offsets are multiples of 1000, the step of ChooseOrigin, and the coordinates are
            // made of quarters, which a double holds exactly even at 5712000. The shift therefore
            // loses nothing, and the numbers must agree bit for bit.
            ExpectSame(v, local, what);
            // The other way round, cut and fill change places.
            const ExactVolumes back = ExactVolume(Shifted(c.second, offset), Shifted(c.first, offset));
            ExpectClose(back.cut, e.fill, volume, what + " reversed cut");
            ExpectClose(back.fill, e.cut, volume, what + " reversed fill");
        }
    }
}

// A jittered grid TIN of random heights: a proper triangulation whose
// triangles meet another one's at every angle.
Surface Jittered(double x0, double y0, double side, int n, std::uint64_t seed) {
    // A small generator of its own, so a seed gives the same surface on each platform; the
    // multiplication and addition wrap at 64 bits, as unsigned arithmetic does.
    std::uint64_t state = seed;
    const auto unit = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Dropping 11 of 64 bits leaves 53, as many as a double holds exactly, and scaling by
        // 2^-53 puts the result in [0, 1).
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    const double h = side / n;
    std::vector<Corner<double>> node;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            // Only inner nodes are moved, by up to 0.4 of a cell each way. Border nodes stay put,
            // so the outline remains the exact square and the area is known.
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            // The braces evaluate from left to right, so the draws for x, y and z come in a fixed
            // order. A border node draws only its height, in the range from -5 up to 5.
            node.push_back({x0 + h * (i + (inner ? 0.8 * unit() - 0.4 : 0)),
                            y0 + h * (j + (inner ? 0.8 * unit() - 0.4 : 0)), 10 * unit() - 5});
        }
    }
    Surface s;
    // There are n + 1 nodes along each direction for n cells, hence the stride of n + 1.
    const auto at = [&](int i, int j) { return node[static_cast<std::size_t>(i * (n + 1) + j)]; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            s.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return s;
}

TEST(ExactVolume, BucketedOverlayIsEveryPairs) {
    const struct {
        int n1, n2;
        double shift;
        std::uint64_t seed;
    } cases[] = {{3, 5, 7.5, 1}, {12, 7, 31.25, 2}, {40, 33, 0.5, 3}, {25, 60, 55.0, 4}};
    for (const auto& c : cases) {
        const Surface a = Shifted(Jittered(0, 0, 100, c.n1, c.seed), 512000);
        const Surface b = Shifted(Jittered(c.shift, c.shift / 2, 100, c.n2, c.seed + 10), 512000);
        // Collects the sum over all pairs of triangles. It starts empty, and each AddOverlap call
        // adds what its pair contributes.
        ExactVolumes all;
        // ExactVolume is given projected coordinates, while the pairs go straight to AddOverlap.
        // They are moved to local coordinates first so that rounding at 512000 does not blur the
        // reference.
        const LocalOrigin origin = ChooseOrigin(512000, 512000);
        for (const SurfaceTriangle& s : Shifted(a, -static_cast<double>(origin.x))) {
            for (const SurfaceTriangle& t : Shifted(b, -static_cast<double>(origin.x))) AddOverlap(s, t, all);
        }
        // Has to come after the last pair and before the results are read, since AddOverlap only
        // accumulates.
        RoundVolumes(all);
        const ExactVolumes fast = ExactVolume(a, b);
        const std::string what = "grids " + std::to_string(c.n1) + " and " + std::to_string(c.n2);
        ExpectClose(fast.cut, all.cut, all.cut + all.fill, what + " cut");
        ExpectClose(fast.fill, all.fill, all.cut + all.fill, what + " fill");
        ExpectClose(fast.overlapArea, all.overlapArea, all.overlapArea, what + " overlap");
        // The number of pieces is a count and must match exactly: a pair missed or visited twice
        // by the buckets can show here even if its volume is below the tolerance.
        EXPECT_EQ(fast.zeroLinePieces, all.zeroLinePieces) << what;
        // Makes sure the random surfaces do cross, as two empty results would agree as well.
        EXPECT_GT(all.cut, 0) << what;
        EXPECT_GT(all.fill, 0) << what;
    }
}

TEST(ExactVolume, AMeshGivesWhatItsTrianglesGiveToTheLastBit) {
    const struct {
        int n1, n2;
        double shift;
        std::uint64_t seed;
    } cases[] = {{3, 5, 7.5, 1}, {12, 7, 31.25, 2}, {40, 33, 0.5, 3}};
    for (const auto& c : cases) {
        const TinMesh mesh = MeshOf(Shifted(Jittered(0, 0, 100, c.n1, c.seed), 512000));
        const Surface b = Shifted(Jittered(c.shift, c.shift / 2, 100, c.n2, c.seed + 10), 512000);
        // The list is taken from the mesh and not from the surface the mesh was made of, so
        // whatever MeshOf does to the triangles is the same on both sides.
        const ExactVolumes listed = ExactVolume(TrianglesOf(mesh), b);
        // Hands over a copy, so b itself stays unchanged.
        const ExactVolumes meshed = ExactVolume(mesh, Surface(b));
        const std::string what = "grids " + std::to_string(c.n1) + " and " + std::to_string(c.n2);
        EXPECT_EQ(meshed.cut, listed.cut) << what;
        EXPECT_EQ(meshed.fill, listed.fill) << what;
        EXPECT_EQ(meshed.net, listed.net) << what;
        EXPECT_EQ(meshed.cutArea, listed.cutArea) << what;
        EXPECT_EQ(meshed.fillArea, listed.fillArea) << what;
        EXPECT_EQ(meshed.unchangedArea, listed.unchangedArea) << what;
        EXPECT_EQ(meshed.overlapArea, listed.overlapArea) << what;
        EXPECT_EQ(meshed.maxDifference, listed.maxDifference) << what;
        EXPECT_EQ(meshed.zeroLineSpan, listed.zeroLineSpan) << what;
        EXPECT_EQ(meshed.zeroLinePieces, listed.zeroLinePieces) << what;
        EXPECT_GT(listed.cut, 0) << what;
    }
}

TEST(ExactVolume, TheThreeAreasMakeTheOverlap) {
    for (const VolumeCase& c : ClosedForms()) {
        const ExactVolumes v = ExactVolume(c.first, c.second);
        ExpectClose(v.cutArea + v.fillArea + v.unchangedArea, v.overlapArea, v.overlapArea, c.name);
        // In the closed forms the surfaces meet at most along lines, which have no area, so
        // nothing may be counted as unchanged, not even a rounding remainder.
        EXPECT_EQ(v.unchangedArea, 0) << c.name;
    }
}

// The triangles with their corners turned round and their orientation reversed.
Surface Turned(Surface s) {
    // The braces build a new triangle from the old corners before the assignment, so p1 and p2 can
    // change places without a temporary. Swapping two corners reverses the orientation.
    for (SurfaceTriangle& t : s) t = {t.p2, t.p1, t.p3};
    return s;
}

TEST(ExactVolume, ASurfaceAgainstItselfIsAllUnchanged) {
    const std::vector<VolumeCase> forms = ClosedForms();
    const struct {
        std::string name;
        Surface surface;
        // The area in plan of the surface alone, which must all come back as unchanged.
        double area;
    } cases[] = {{"tilted plane", forms[1].first, 10000},
                 {"pyramid", forms[2].first, 10000},
                 {"pad", forms[3].first, 90 * 70},
                 {"jittered random heights", Jittered(37.25, 81.5, 100, 12, 9), 10000}};
    for (const auto& c : cases) {
        for (const double offset : {0.0, 512000.0, 5712000.0}) {
            const Surface s = Shifted(c.surface, offset);
            // The turned copy has the same planes computed from corners in another order, so their
            // rounding can differ; the difference must still count as none.
            for (const Surface& other : {s, Turned(s)}) {
                const ExactVolumes v = ExactVolume(s, other);
                const std::string what = c.name + " at offset " + std::to_string(offset);
                // Exactly 0 and not merely close: a remainder of rounding in the heights must not
                // turn up as cut, fill or an area of either. Only the areas that are sums get a
                // tolerance.
                EXPECT_EQ(v.cut, 0) << what;
                EXPECT_EQ(v.fill, 0) << what;
                EXPECT_EQ(v.cutArea, 0) << what;
                EXPECT_EQ(v.fillArea, 0) << what;
                ExpectClose(v.unchangedArea, c.area, c.area, what + " unchanged");
                ExpectClose(v.overlapArea, c.area, c.area, what + " overlap");
            }
        }
    }
}

TEST(ExactVolume, CrossingPlanesAndCoincidingGroundSplitTheOverlap) {
    const struct {
        std::string name;
        Surface first, second;
        Expected expected;
        // The area where both surfaces coincide, which Expected has no field for.
        double unchanged;
    } cases[] = {
        // d = 0.05 x - 0.03 y on [0, 100]^2: fill where x < 0.6 y, its
        // integral 0.009 * 100^3 / 3, net 25000 - 15000.
        {"two tilted planes crossing",
         Sheet(0, 0, 100, 4, [](double x, double y) { return 50 + 0.03 * x + 0.01 * y; }),
         Sheet(
             0, 0, 100, 5, [](double x, double y) { return 50 - 0.02 * x + 0.04 * y; }, true),
         {13000, 3000, 7000, 3000, 10000},
         0},
        // Level 10 over [0, 300] x [0, 100] against level 10 on the first
        // third and 10 + 0.05 (x - 200) beyond: unchanged, then cut and fill
        // of 0.05 * 100^2 / 2 * 100 each.
        {"coinciding ground beside crossing ground",
         Sheet(0, 0, 300, 6, [](double, double) { return 10; }),
         [] {
             Surface s = Sheet(
                 0, 0, 100, 2, [](double, double) { return 10; }, true);
             // Two squares carry on from x = 100: the first falls short of level 10 and gives the
             // cut, the second rises above it and gives the fill. Their three cells a side do not
             // match the 50 m cells of the first surface, so the triangles overlap in many shapes.
             for (int k = 0; k < 2; ++k) {
                 for (const SurfaceTriangle& t :
                      Sheet(100 + 100 * k, 0, 100, 3, [](double x, double) { return 10 + 0.05 * (x - 200); }))
                     s.push_back(t);
             }
             return s;
         }(),
         {25000, 25000, 10000, 10000, 30000},
         10000},
    };
    for (const auto& c : cases) {
        for (const double offset : {0.0, 512000.0, 5712000.0}) {
            const std::string what = c.name + " at offset " + std::to_string(offset);
            const ExactVolumes v = ExactVolume(Shifted(c.first, offset), Shifted(c.second, offset));
            const Expected& e = c.expected;
            const double volume = std::max(e.cut, e.fill);
            ExpectClose(v.cut, e.cut, volume, what + " cut");
            ExpectClose(v.fill, e.fill, volume, what + " fill");
            ExpectClose(v.net, e.cut - e.fill, volume, what + " net");
            ExpectClose(v.cutArea, e.cutArea, e.overlap, what + " cut area");
            ExpectClose(v.fillArea, e.fillArea, e.overlap, what + " fill area");
            ExpectClose(v.unchangedArea, c.unchanged, e.overlap, what + " unchanged area");
            ExpectClose(v.overlapArea, e.overlap, e.overlap, what + " overlap");
            // The split must be complete: no part of the overlap may be lost or counted in two
            // classes where coinciding and crossing ground meet.
            ExpectClose(v.cutArea + v.fillArea + v.unchangedArea, v.overlapArea, e.overlap, what + " sum");
        }
    }
}

// The first surface's height less the second's at a point, none where
// either has no triangle there.
std::optional<double> Difference(const Surface& a, const Surface& b, double x, double y) {
    const auto height = [x, y](const Surface& s) -> std::optional<double> {
        for (const SurfaceTriangle& t : s) {
            // Twice the signed area of the triangle. Dividing by it gives u and v, the shares of
            // p2 and p3, and cancels its sign, so either orientation works. For (0, 0, 0), (10, 0,
            // 10), (0, 10, 0) at (5, 2), d is 100, u is 0.5, v is 0.2 and the height is 5.
            const double d = (t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y);
            const double u = ((x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (y - t.p1.y)) / d;
            const double v = ((t.p2.x - t.p1.x) * (y - t.p1.y) - (x - t.p1.x) * (t.p2.y - t.p1.y)) / d;
            // The edges count as inside, so a point on a shared edge is found. The first triangle
            // that contains it answers, and its neighbour would give the same height up to
            // rounding.
            if (u >= 0 && v >= 0 && u + v <= 1) return t.p1.z + u * (t.p2.z - t.p1.z) + v * (t.p3.z - t.p1.z);
        }
        return std::nullopt;
    };
    const std::optional<double> za = height(a);
    const std::optional<double> zb = height(b);
    if (!za || !zb) return std::nullopt;
    return *za - *zb;
}

// The grid method in double: nodes at x0 + (i + 1/2) h, cells of side h.
double GridCut(const Surface& a, const Surface& b, double x0, double y0, int columns, int rows, double h) {
    double cut = 0;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const std::optional<double> d = Difference(a, b, x0 + (i + 0.5) * h, y0 + (j + 0.5) * h);
            // A node outside either surface and a node in fill both add nothing. Otherwise the
            // whole cell takes the difference at its centre: 3 at a step of 10 adds 300.
            if (d && *d > 0) cut += h * h * *d;
        }
    }
    return cut;
}

TEST(GridBound, HoldsAndShrinksAsTheStepHalves) {
    const std::vector<VolumeCase> cases = ClosedForms();
    // The pyramid appears twice: over its base of 100, which the cells tile exactly, and over a
    // square of 112 that reaches 6 beyond it on each side, where cells are cut by the outline. The
    // bound then promises a ratio of only 2 per halving instead of 4.
    const struct {
        std::size_t index;
        double x0, y0, side;  // the cells cover this square
        bool tiles;
        double order;  // the error's least ratio per halving the bound promises
    } grids[] = {{1, 37.25, 81.5, 100, true, 4},
                 {2, 487.25, 531.5, 100, true, 4},
                 {2, 481.25, 525.5, 112, false, 2}};
    for (const auto& g : grids) {
        const VolumeCase& c = cases[g.index];
        const ExactVolumes exact = ExactVolume(c.first, c.second);
        // Needs the exact result, and does not depend on the step, so it is computed once for the
        // four grids.
        const GridBoundTerms terms = BoundTerms(c.first, c.second, exact);
        double lastBound = 0;
        // Each count doubles the one before, since the ratio below is per halving of the step.
        for (const int cells : {10, 20, 40, 80}) {
            const double h = g.side / cells;
            const double error = std::fabs(GridCut(c.first, c.second, g.x0, g.y0, cells, cells, h) - exact.cut);
            const double bound = GridBound(exact, terms, h, g.tiles, 0);
            // The actual error of the cell sum against the exact cut must never exceed what the
            // bound states for that step.
            EXPECT_LE(error, bound) << c.name << " step " << h;
            // In the first round lastBound is still 0 and there is nothing to compare with.
            if (lastBound > 0) {
                // With the slack of 1.2 the bound must fall to at most 0.3 of the last one for
                // order 4, and to 0.6 for order 2.
                EXPECT_LE(bound * g.order, lastBound * 1.2) << c.name << " step " << h;
            }
            lastBound = bound;
        }
    }
}

}  // namespace
}  // namespace scarpix::host::survey
