// The indexed point location against the plain scan that defines it (every
// candidate tried in the order s, s + 1, ..., T, then s - 1, ..., 1): both
// must return the same triangle for every point and every start triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/point_location.h"
#include "reference/literal_point_location.h"

namespace scarpix {
namespace {

struct Surface {
    TriangleList triangles;
    NumberedArray<std::uint8_t> flags;
};

using Random = std::mt19937;

float Uniform(Random& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// A lattice of columns x rows cells, dx by dy, from (x0, y0), each split
// along a random diagonal into two counter-clockwise triangles, listed in
// shuffled order. A few corners are moved off the lattice, so neighbouring
// triangles overlap or leave gaps.
std::vector<Triangle<float>> Lattice(Random& random, int columns, int rows, float x0, float y0, float dx,
                                     float dy) {
    std::vector<Triangle<float>> triangles;
    const auto at = [&](int i, int j) {
        const bool moved = random() % 16 == 0;
        const float x = x0 + float(i) * dx + (moved ? Uniform(random, -dx, dx) / 3 : 0.0f);
        const float y = y0 + float(j) * dy;
        return Corner<float>{x, y, float(i * 7 - j * 3)};
    };
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const Corner<float> a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (random() % 2 == 0) {
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
            } else {
                triangles.push_back({a, b, d});
                triangles.push_back({b, c, d});
            }
        }
    }
    std::shuffle(triangles.begin(), triangles.end(), random);
    return triangles;
}

std::vector<Triangle<float>> Lattice(Random& random, int size, float origin, float step) {
    return Lattice(random, size, size, origin, origin, step, step);
}

// Triangles of every kind in one box: ordinary ones of very different
// sizes, clockwise ones, collinear and coinciding corners, slivers whose
// circles reach far beyond the box, and repeated triangles.
std::vector<Triangle<float>> Mixture(Random& random, int count, float low, float high) {
    std::vector<Triangle<float>> triangles;
    while (int(triangles.size()) < count) {
        const Corner<float> a{Uniform(random, low, high), Uniform(random, low, high), 0};
        const float size = (high - low) * std::pow(10.0f, -Uniform(random, 0, 2));
        Corner<float> b{a.x + Uniform(random, -size, size), a.y + Uniform(random, -size, size), 1};
        Corner<float> c{a.x + Uniform(random, -size, size), a.y + Uniform(random, -size, size), 2};
        switch (random() % 8) {
            case 0:  // collinear
                c = {a.x + 2 * (b.x - a.x), a.y + 2 * (b.y - a.y), 2};
                break;
            case 1:  // nearly collinear: a huge circle
                c = {(a.x + b.x) / 2 + size * 1e-4f, (a.y + b.y) / 2 - size * 1e-4f, 2};
                break;
            case 2:  // two corners at one place
                c = b;
                break;
            case 3:  // the same triangle again
                if (!triangles.empty()) {
                    triangles.push_back(triangles[random() % triangles.size()]);
                    continue;
                }
                break;
            default:
                break;
        }
        triangles.push_back({a, b, c});  // either orientation
    }
    return triangles;
}

// A counter-clockwise right triangle with its right angle at (x, y).
Triangle<float> RightTriangle(float x, float y, float size) {
    return {{x, y, 0}, {x + size, y, 1}, {x, y + size, 2}};
}

// The layouts of surfaces as they come from the field, beside lattices of
// evenly sized triangles and a mixture of every kind of triangle.
enum class Kind {
    Lattice,         // two overlapping lattices
    Mixture,         // triangles of every kind in one box
    Strays,          // a lattice and a few triangles far away, one near (0, 0)
    TinyBesideHuge,  // a block of tiny triangles among a few huge ones
    Giant,           // one triangle over everything, first in the list
    Strips,          // columns of triangles a hundred times as tall as wide, and thin slivers across them
    Outside,         // a lattice in a corner of a far larger area
    FarApart,        // two lattices far apart: a grid would be mostly empty
    ManySizes,       // a lattice among many far larger triangles: too many for a grid
};

struct Scene {
    const char* name;
    unsigned seed;
    Kind kind;
    float origin;
    float step;  // lattice step, or the size of the mixture's box
    CircleArithmetic arithmetic;
    bool searchesTree = false;  // the layout leaves the index its tree, not a grid
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

// A rectangle of points, row by row: x from x0 to x1 by xStep, y likewise.
struct Window {
    double x0;
    double y0;
    double x1;
    double y1;
    double xStep;
    double yStep;
};

// The triangles of the scene, and the windows of points to try: steps that
// divide the lattice steps put many points exactly on edges and corners.
struct Layout {
    Surface surface;
    std::vector<Window> windows;
};

Layout Build(const Scene& s, Random& random) {
    Layout layout;
    std::vector<Triangle<float>>& triangles = layout.surface.triangles.entries;
    const auto add = [&](const std::vector<Triangle<float>>& more) {
        triangles.insert(triangles.end(), more.begin(), more.end());
    };
    const double o = s.origin, d = s.step;
    const auto square = [&](double x, double y, double side, double step) {
        layout.windows.push_back({x, y, x + side, y + side, step, step});
    };
    switch (s.kind) {
        case Kind::Lattice:
            add(Lattice(random, 14, s.origin, s.step));
            // A second, overlapping surface on a shifted lattice.
            add(Lattice(random, 10, s.origin + s.step / 2, s.step * 1.5f));
            square(o - d / 2, o - d / 2, 15.5 * d, d / 4);
            break;
        case Kind::Mixture:
            add(Mixture(random, 300, s.origin, s.origin + s.step));
            square(o - d / 20, o - d / 20, 1.05 * d, d / 40);
            break;
        case Kind::Strays: {
            add(Lattice(random, 12, s.origin, s.step));
            const double strays[][2] = {{0, 0}, {o - 3e4 * d, o}, {o + 2e4 * d, o - 5e4 * d}, {o, o + 1e5 * d}};
            for (const auto& [x, y] : strays) {
                triangles.push_back(RightTriangle(float(x), float(y), s.step));
                square(x - d / 2, y - d / 2, 2 * d, d / 8);
            }
            std::shuffle(triangles.begin(), triangles.end(), random);
            square(o - d / 2, o - d / 2, 13 * d, d / 4);
            break;
        }
        case Kind::TinyBesideHuge:
            // Blocks of 8 steps, two triangles each, but one of 24 x 24 cells.
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    const float x = s.origin + float(i) * 8 * s.step, y = s.origin + float(j) * 8 * s.step;
                    add(i == 1 && j == 2 ? Lattice(random, 24, 24, x, y, s.step / 3, s.step / 3)
                                         : Lattice(random, 1, 1, x, y, 8 * s.step, 8 * s.step));
                }
            }
            std::shuffle(triangles.begin(), triangles.end(), random);
            square(o - d, o - d, 34 * d, d / 2);
            square(o + 8 * d - d / 6, o + 16 * d - d / 6, 8 * d + d / 3, d / 12);
            break;
        case Kind::Giant:
            triangles.push_back({{float(o - 1e4 * d), float(o - 1e4 * d), 0},
                                 {float(o + 2e4 * d), float(o - 1e4 * d), 0},
                                 {float(o - 1e4 * d), float(o + 2e4 * d), 0}});
            add(Lattice(random, 12, s.origin, s.step));
            square(o - d / 2, o - d / 2, 13 * d, d / 4);
            break;
        case Kind::Strips:
            add(Lattice(random, 60, 2, s.origin, s.origin, s.step / 10, 10 * s.step));
            // Slivers across the columns, at 45 degrees and nearly flat.
            for (int k = 0; k < 12; ++k) {
                const float x = s.origin + float(k) * s.step / 2, y = s.origin + float(k) * s.step;
                triangles.push_back({{x, y, 0}, {x + 4 * s.step, y + 4 * s.step, 1}, {x, y + s.step / 50, 2}});
                triangles.push_back(
                    {{x, y + 3, 0}, {x + 5 * s.step, y + 3 + s.step / 100, 1}, {x, y + 3 + s.step / 50, 2}});
            }
            std::shuffle(triangles.begin(), triangles.end(), random);
            layout.windows.push_back({o - d / 10, o - d / 2, o + 6.1 * d, o + 20.5 * d, d / 20, d / 4});
            break;
        case Kind::Outside:
            add(Lattice(random, 10, s.origin, s.step));
            square(o - 20 * d, o - 20 * d, 50 * d, d / 2);
            break;
        case Kind::FarApart:
            add(Lattice(random, 10, s.origin, s.step));
            add(Lattice(random, 10, s.origin + 1e4f * s.step, s.step));
            std::shuffle(triangles.begin(), triangles.end(), random);
            square(o - d / 2, o - d / 2, 11 * d, d / 4);
            square(o + 1e4 * d - d / 2, o - d / 2, 11 * d, d / 4);
            break;
        case Kind::ManySizes:
            // A lattice among hundreds of triangles some twenty steps across,
            // spread far around it.
            add(Lattice(random, 25, 24, s.origin, s.origin, s.step, s.step));
            for (int k = 0; k < 600; ++k) {
                const float size = s.step * Uniform(random, 15, 25);
                const float x = s.origin + Uniform(random, -100, 100) * s.step;
                const float y = s.origin + Uniform(random, -100, 100) * s.step;
                triangles.push_back({{x, y, 0},
                                     {x + size, y + Uniform(random, -size, size) / 4, 1},
                                     {x + Uniform(random, -size, size) / 2, y + size, 2}});
            }
            std::shuffle(triangles.begin(), triangles.end(), random);
            square(o - d / 2, o - d / 2, 26 * d, d / 4);
            square(o - 100 * d, o - 100 * d, 200 * d, 2 * d);
            break;
    }
    for (std::int32_t t = 1; t <= layout.surface.triangles.Count(); ++t) {
        layout.surface.flags.entries.push_back(random() % 3 == 0);
    }
    return layout;
}

class IndexedSearch : public ::testing::TestWithParam<Scene> {};

// Points of the scene's windows, and points of each window at random. The
// start triangle is carried from point to point as a grid command carries
// it, and also taken at random (including beyond the last triangle). Both
// indexes are tried: one for all triangles, and one per surface.
TEST_P(IndexedSearch, FindsWhatTheScanFinds) {
    const Scene& s = GetParam();
    Random random(s.seed);
    const Layout layout = Build(s, random);
    const Surface& surface = layout.surface;
    const CircumcircleTable tables[] = {BuildCircumcircleTable(surface.triangles, s.arithmetic),
                                        BuildCircumcircleTable(surface.triangles, s.arithmetic, &surface.flags)};
    const std::int32_t count = surface.triangles.Count();
    // Both ways of searching are tried: the tree where the runs are too
    // unlike or too far apart for a grid, else the grid.
    ASSERT_EQ(tables[0].index.trees.size(), 1u);
    EXPECT_EQ(tables[0].index.trees[0].gridded, !s.searchesTree);

    const SurfaceFilter filters[] = {{}, {&surface.flags, 1}, {&surface.flags, 0}};
    std::int64_t located = 0;
    for (const CircumcircleTable& table : tables) {
        const auto expectSame = [&](double x, double y, std::int32_t start, const SurfaceFilter& filter) {
            const std::int32_t expected = LocatePointByScan(surface.triangles, table, x, y, start, filter);
            EXPECT_EQ(LocatePoint(surface.triangles, table, x, y, start, filter), expected)
                << "at (" << x << ", " << y << ") from " << start;
            return expected;
        };
        for (const SurfaceFilter& filter : filters) {
            for (const Window& w : layout.windows) {
                std::int32_t carried = 1;
                for (double y = w.y0; y <= w.y1; y += w.yStep) {
                    for (double x = w.x0; x <= w.x1; x += w.xStep) {
                        const std::int32_t found = expectSame(x, y, carried, filter);
                        if (found != NoEntry) {
                            carried = found;
                            ++located;
                        }
                        expectSame(x, y, std::int32_t(random() % std::uint32_t(count + 3)) + 1, filter);
                    }
                }
                for (int k = 0; k < 200; ++k) {
                    const double x = w.x0 + (w.x1 - w.x0) * Uniform(random, 0, 1);
                    const double y = w.y0 + (w.y1 - w.y0) * Uniform(random, 0, 1);
                    expectSame(x, y, std::int32_t(random() % std::uint32_t(count)) + 1, filter);
                }
                ASSERT_FALSE(HasFailure()) << s.name;
            }
        }
    }
    EXPECT_GT(located, 1000) << "too few points inside a triangle to show anything";
}

INSTANTIATE_TEST_SUITE_P(
    PointLocation, IndexedSearch,
    ::testing::Values(Scene{"UnitLattice", 1, Kind::Lattice, 0, 1, CircleArithmetic::Single},
                      Scene{"UnitLatticeDouble", 2, Kind::Lattice, 0, 1, CircleArithmetic::Double},
                      Scene{"FineLattice", 3, Kind::Lattice, -3, 0.1f, CircleArithmetic::Single},
                      // Survey coordinates: the grid of single-precision numbers is coarse there.
                      Scene{"FarLattice", 4, Kind::Lattice, 500000, 2, CircleArithmetic::Double},
                      Scene{"FarLatticeSingle", 5, Kind::Lattice, 4000000, 16, CircleArithmetic::Single},
                      Scene{"TinyLattice", 6, Kind::Lattice, 1e-3f, 1e-5f, CircleArithmetic::Double},
                      Scene{"Mixture", 7, Kind::Mixture, 0, 100, CircleArithmetic::Single},
                      Scene{"MixtureDouble", 8, Kind::Mixture, -50, 100, CircleArithmetic::Double},
                      Scene{"FarMixture", 9, Kind::Mixture, 700000, 1000, CircleArithmetic::Double},
                      Scene{"Strays", 11, Kind::Strays, 500000, 2, CircleArithmetic::Single},
                      Scene{"StraysDouble", 12, Kind::Strays, 20000, 1, CircleArithmetic::Double},
                      Scene{"TinyBesideHuge", 13, Kind::TinyBesideHuge, 0, 1, CircleArithmetic::Single},
                      Scene{"FarTinyBesideHuge", 14, Kind::TinyBesideHuge, 300000, 4, CircleArithmetic::Double},
                      Scene{"Giant", 15, Kind::Giant, 0, 1, CircleArithmetic::Single},
                      Scene{"FarGiant", 16, Kind::Giant, 1000000, 4, CircleArithmetic::Double},
                      Scene{"Strips", 17, Kind::Strips, 0, 1, CircleArithmetic::Single},
                      Scene{"FarStrips", 18, Kind::Strips, 250000, 2, CircleArithmetic::Double},
                      Scene{"Outside", 19, Kind::Outside, 0, 1, CircleArithmetic::Single},
                      Scene{"FarOutside", 20, Kind::Outside, 60000, 0.5f, CircleArithmetic::Double},
                      Scene{"FarApart", 21, Kind::FarApart, 0, 1, CircleArithmetic::Single, true},
                      Scene{"FarApartDouble", 22, Kind::FarApart, 400000, 2, CircleArithmetic::Double, true},
                      Scene{"ManySizes", 23, Kind::ManySizes, 0, 1, CircleArithmetic::Single, true},
                      Scene{"ManySizesDouble", 24, Kind::ManySizes, -3000, 2, CircleArithmetic::Double, true}),
    [](const ::testing::TestParamInfo<Scene>& scene) { return std::string(scene.param.name); });

// Circles far larger than the area of the triangles, and a circle too large
// for any single-precision number, must not fill the index: each triangle is
// kept once, and the nodes are a fixed fraction of the triangles. Such
// circles are still found far outside the other triangles.
TEST(CircleIndex, HugeCirclesKeepStorageBoundedAndAreFoundEverywhere) {
    Random random(10);
    TriangleList triangles;
    triangles.entries = Mixture(random, 2000, 0, 100);
    triangles.entries.push_back({{-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}});
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Double);
    const std::int32_t huge = triangles.Count();
    ASSERT_TRUE(std::isinf(table.circles[huge].r2));
    EXPECT_LE(table.index.entries.size(), std::size_t(huge));
    EXPECT_LE(table.index.nodes.size(), std::size_t(huge) / 8 + 1);
    EXPECT_EQ(LocatePoint(triangles, table, 1e6, -1e6, 1), huge);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double x : {-inf, -1e300, -1e6, 0.0, 50.0, 1e6, 1e300, inf, nan}) {
        for (const double y : {-inf, -1e6, 50.0, 1e6, inf, nan}) {
            EXPECT_EQ(LocatePoint(triangles, table, x, y, 1), LocatePointByScan(triangles, table, x, y, 1))
                << "at (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
}  // namespace scarpix
