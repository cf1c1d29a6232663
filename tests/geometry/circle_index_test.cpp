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

// A lattice of squares with corners on multiples of `step` from `origin`,
// each split along a random diagonal into two counter-clockwise triangles,
// listed in shuffled order. A few corners are moved off the lattice, so
// neighbouring triangles overlap or leave gaps.
std::vector<Triangle<float>> Lattice(Random& random, int size, float origin, float step) {
    std::vector<Triangle<float>> triangles;
    const auto at = [&](int i, int j) {
        const bool moved = random() % 16 == 0;
        const float x = origin + float(i) * step + (moved ? Uniform(random, -step, step) / 3 : 0.0f);
        const float y = origin + float(j) * step;
        return Corner<float>{x, y, float(i * 7 - j * 3)};
    };
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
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

struct Scene {
    const char* name;
    unsigned seed;
    int kind;  // 0: lattice, 1: mixture
    float origin;
    float step;  // lattice step, or the size of the mixture's box
    CircleArithmetic arithmetic;
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

Surface Build(const Scene& s, Random& random) {
    Surface surface;
    if (s.kind == 0) {
        surface.triangles.entries = Lattice(random, 14, s.origin, s.step);
        // A second, overlapping surface on a shifted lattice.
        for (const Triangle<float>& t : Lattice(random, 10, s.origin + s.step / 2, s.step * 1.5f)) {
            surface.triangles.entries.push_back(t);
        }
    } else {
        surface.triangles.entries = Mixture(random, 300, s.origin, s.origin + s.step);
    }
    for (std::int32_t t = 1; t <= surface.triangles.Count(); ++t) {
        surface.flags.entries.push_back(random() % 3 == 0);
    }
    return surface;
}

class IndexedSearch : public ::testing::TestWithParam<Scene> {};

// Points of a grid whose step divides the lattice step, so that many lie
// exactly on edges and corners, and points of the box at random. The start
// triangle is carried from point to point as a grid command carries it, and
// also taken at random (including beyond the last triangle).
TEST_P(IndexedSearch, FindsWhatTheScanFinds) {
    const Scene& s = GetParam();
    Random random(s.seed);
    const Surface surface = Build(s, random);
    ::testing::internal::CaptureStdout();
    const CircumcircleTable table = BuildCircumcircleTable(surface.triangles, s.arithmetic);
    ::testing::internal::GetCapturedStdout();
    const std::int32_t count = surface.triangles.Count();
    const double extent = s.kind == 0 ? 15.0 * s.step : s.step;
    const double gridStep = s.kind == 0 ? s.step / 4.0 : s.step / 40.0;

    const SurfaceFilter filters[] = {{}, {&surface.flags, 1}, {&surface.flags, 0}};
    std::int64_t located = 0;
    for (const SurfaceFilter& filter : filters) {
        std::int32_t carried = 1;
        for (double y = s.origin - 2 * gridStep; y <= s.origin + extent; y += gridStep) {
            for (double x = s.origin - 2 * gridStep; x <= s.origin + extent; x += gridStep) {
                const std::int32_t expected = LocatePointByScan(surface.triangles, table, x, y, carried, filter);
                ASSERT_EQ(LocatePoint(surface.triangles, table, x, y, carried, filter), expected)
                    << "at (" << x << ", " << y << ") from " << carried;
                if (expected != NoEntry) {
                    carried = expected;
                    ++located;
                }
                const std::int32_t start = std::int32_t(random() % std::uint32_t(count + 3)) + 1;
                ASSERT_EQ(LocatePoint(surface.triangles, table, x, y, start, filter),
                          LocatePointByScan(surface.triangles, table, x, y, start, filter))
                    << "at (" << x << ", " << y << ") from " << start;
            }
        }
        for (int k = 0; k < 500; ++k) {
            const double x = s.origin + Uniform(random, 0, float(extent));
            const double y = s.origin + Uniform(random, 0, float(extent));
            const std::int32_t start = std::int32_t(random() % std::uint32_t(count)) + 1;
            ASSERT_EQ(LocatePoint(surface.triangles, table, x, y, start, filter),
                      LocatePointByScan(surface.triangles, table, x, y, start, filter))
                << "at (" << x << ", " << y << ") from " << start;
        }
    }
    EXPECT_GT(located, 1000) << "too few points inside a triangle to show anything";
}

INSTANTIATE_TEST_SUITE_P(
    PointLocation, IndexedSearch,
    ::testing::Values(Scene{"UnitLattice", 1, 0, 0, 1, CircleArithmetic::SingleReported},
                      Scene{"UnitLatticeDouble", 2, 0, 0, 1, CircleArithmetic::DoubleSilent},
                      Scene{"FineLattice", 3, 0, -3, 0.1f, CircleArithmetic::SingleReported},
                      // Survey coordinates: the grid of single-precision numbers is coarse there.
                      Scene{"FarLattice", 4, 0, 500000, 2, CircleArithmetic::DoubleSilent},
                      Scene{"FarLatticeSingle", 5, 0, 4000000, 16, CircleArithmetic::SingleReported},
                      Scene{"TinyLattice", 6, 0, 1e-3f, 1e-5f, CircleArithmetic::DoubleSilent},
                      Scene{"Mixture", 7, 1, 0, 100, CircleArithmetic::SingleReported},
                      Scene{"MixtureDouble", 8, 1, -50, 100, CircleArithmetic::DoubleSilent},
                      Scene{"FarMixture", 9, 1, 700000, 1000, CircleArithmetic::DoubleSilent}));

// Circles far larger than the area of the triangles, and a circle too large
// for any single-precision number, must not fill the index: each triangle is
// kept in at most four buckets, and the buckets are a fixed multiple of the
// triangles. Such circles are still found far outside the other triangles.
TEST(CircleIndex, HugeCirclesKeepStorageBoundedAndAreFoundEverywhere) {
    Random random(10);
    TriangleList triangles;
    triangles.entries = Mixture(random, 2000, 0, 100);
    triangles.entries.push_back({{-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}});
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::DoubleSilent);
    const std::int32_t huge = triangles.Count();
    ASSERT_TRUE(std::isinf(table.circles[huge].r2));
    EXPECT_LE(table.index.members.size(), 4u * std::size_t(huge));
    EXPECT_LE(table.index.bucketStart.size(), 3u * std::size_t(huge) + 64);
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
