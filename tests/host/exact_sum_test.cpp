// The exact sum of doubles against sums whose exact total is known (whole
// multiples of one power of two summed in 64-bit integers, values that
// cancel), rounded once; any order and any split give the same bits; the
// exact volumes of a surface's triangles in parts add to the whole's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/survey/exact_sum.h"
#include "host/survey/exact_volume.h"
#include "host/survey/local_origin.h"

namespace scarpix::host::survey {
namespace {

double SumOf(const std::vector<double>& values) {
    ExactSum sum;
    for (const double v : values) Add(sum, v);
    return Rounded(sum);
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(ExactSum, RoundsTheExactTotalOnce) {
    const double huge = std::numeric_limits<double>::max();
    const double least = std::numeric_limits<double>::denorm_min();
    const double two53 = 9007199254740992.0;
    struct Case {
        const char* name;
        std::vector<double> values;
        double expected;
    } cases[] = {
        {"nothing", {}, 0},
        {"one value", {-3.25}, -3.25},
        {"a tenth ten times (plain += gives 0.9999999999999999)",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
         1.0},
        {"a huge value cancelled around a small one", {std::ldexp(1.0, 1000), 1, -std::ldexp(1.0, 1000)}, 1},
        {"beyond the largest double on the way", {huge, huge, -huge}, huge},
        {"to infinity", {huge, huge}, HUGE_VAL},
        {"subnormals", {least, least, least}, 3 * least},
        {"a tie to even, down", {two53, 1}, two53},
        {"a tie to even, up", {two53 + 2, 1}, two53 + 4},
        {"just above a tie", {two53, 1, std::ldexp(1.0, -1000)}, two53 + 2},
        {"just below a tie", {two53, 1, -std::ldexp(1.0, -1000)}, two53},
        {"negative, just above a tie", {-two53, -1, -least}, -(two53 + 2)},
        {"all cancelled", {1e300, -1e-300, -1e300, 1e-300}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bits(SumOf(c.values)), Bits(c.expected)) << c.name << ": " << SumOf(c.values);
    }
    EXPECT_TRUE(std::isnan(SumOf({HUGE_VAL, -HUGE_VAL})));
    EXPECT_TRUE(std::isnan(SumOf({1, std::nan("")})));
    EXPECT_EQ(SumOf({1, -HUGE_VAL}), -HUGE_VAL);
}

// Whole multiples of 2^e shifted by up to 2^10 (across the digits), whose
// total a 64-bit integer holds exactly; the conversion of that integer to
// double rounds it once, to nearest, ties to even.
TEST(ExactSum, IsTheIntegerTotalOfMultiplesOfNearbyPowers) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 400; ++round) {
        const int exponent = int(random() % 1900) - 1000;
        const int bits = 1 + int(random() % 43);
        const std::size_t count = 1 + random() % 500;
        std::vector<double> values;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int shift = int(random() % 11);
            auto k = std::int64_t(random() >> (64 - bits));
            if (random() % 3 == 0) k = -k;
            total += k * (std::int64_t(1) << shift);
            values.push_back(std::ldexp(double(k), exponent + shift));
        }
        const double expected = std::ldexp(double(total), exponent);
        EXPECT_EQ(Bits(SumOf(values)), Bits(expected)) << "round " << round;
    }
}

// Values and their negatives in a shuffled order around a known value:
// heavy cancellation, exactly the value.
TEST(ExactSum, AnyOrderAndAnySplitGiveTheSameBits) {
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int round = 0; round < 100; ++round) {
        std::vector<double> values;
        const double kept = std::ldexp(unit(random), int(random() % 200) - 100);
        values.push_back(kept);
        for (int i = 0; i < 200; ++i) {
            const double v = std::ldexp(unit(random), int(random() % 600) - 300);
            values.push_back(v);
            values.push_back(-v);
        }
        std::shuffle(values.begin(), values.end(), random);
        EXPECT_EQ(Bits(SumOf(values)), Bits(kept));
        // The same values plus some: every order, and the two halves summed apart then added.
        for (int i = 0; i < 50; ++i) values.push_back(std::ldexp(unit(random), int(random() % 100) - 50));
        const double first = SumOf(values);
        std::shuffle(values.begin(), values.end(), random);
        EXPECT_EQ(Bits(SumOf(values)), Bits(first));
        ExactSum low;
        ExactSum high;
        const std::size_t split = random() % values.size();
        for (std::size_t i = 0; i < values.size(); ++i) Add(i < split ? low : high, values[i]);
        Add(high, low);
        EXPECT_EQ(Bits(Rounded(high)), Bits(first));
    }
}

// The carries taken when the additions reach the count that calls for
// them, on the way and at the end: no bit lost.
TEST(ExactSum, CarriesKeepEveryBit) {
    std::mt19937_64 random(14);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<double> values;
    for (int i = 0; i < 40; ++i) values.push_back(std::ldexp(unit(random), int(random() % 120) - 60));
    ExactSum sum;
    sum.pending = ExactSumCarryEvery - 17;
    for (const double v : values) Add(sum, v);
    EXPECT_LT(sum.pending, 40u);
    EXPECT_EQ(Bits(Rounded(sum)), Bits(SumOf(values)));
}

// A rolling sheet of triangles near projected coordinates, its heights jittered.
std::vector<SurfaceTriangle> Sheet(double x0, double y0, int n, double lift, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::vector<double> z(std::size_t((n + 1) * (n + 1)));
    for (double& h : z) h = lift + jitter(random);
    const auto at = [&](int i, int j) {
        const double x = x0 + 10 * i, y = y0 + 10 * j;
        return Corner<double>{x, y, z[std::size_t(j * (n + 1) + i)] + std::sin(x / 30)};
    };
    std::vector<SurfaceTriangle> s;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            s.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return s;
}

void ExpectSameVolumes(const ExactVolumes& a, const ExactVolumes& b, const std::string& what) {
    const double ea[] = {a.cut,           a.fill,        a.net,           a.cutArea,     a.fillArea,
                         a.unchangedArea, a.overlapArea, a.maxDifference, a.maxGradient, a.zeroLineSpan};
    const double eb[] = {b.cut,           b.fill,        b.net,           b.cutArea,     b.fillArea,
                         b.unchangedArea, b.overlapArea, b.maxDifference, b.maxGradient, b.zeroLineSpan};
    for (std::size_t i = 0; i < std::size(ea); ++i) EXPECT_EQ(Bits(ea[i]), Bits(eb[i])) << what << ", field " << i;
    EXPECT_EQ(a.zeroLinePieces, b.zeroLinePieces) << what;
}

TEST(ExactSum, VolumesInAnyOrderAndInPartsAreTheWholesToTheBit) {
    std::mt19937_64 random(13);
    const std::vector<SurfaceTriangle> first = Sheet(512003.5, 5400001.25, 24, 100, 1);
    const std::vector<SurfaceTriangle> second = Sheet(512041.0, 5400033.0, 20, 100.2, 2);
    const ExactVolumes whole = ExactVolume(first, second);
    ASSERT_GT(whole.cut, 0);
    ASSERT_GT(whole.fill, 0);
    ASSERT_GT(whole.zeroLinePieces, 0u);
    for (int round = 0; round < 5; ++round) {
        std::vector<SurfaceTriangle> a = first;
        std::vector<SurfaceTriangle> b = second;
        std::shuffle(a.begin(), a.end(), random);
        std::shuffle(b.begin(), b.end(), random);
        ExpectSameVolumes(ExactVolume(a, b), whole, "shuffled");
        // The first surface's triangles dealt to parts at random, each part against all of the second.
        const std::size_t parts = 2 + random() % 6;
        std::vector<std::vector<SurfaceTriangle>> dealt(parts);
        for (const SurfaceTriangle& t : a) dealt[random() % parts].push_back(t);
        const LocalOrigin origin = ChooseOrigin(512003.5, 5400001.25);
        ExactVolumes sum;
        for (const std::vector<SurfaceTriangle>& part : dealt) {
            std::vector<SurfaceTriangle> against = b;
            AddPart(sum, ExactVolumeAt(part, std::move(against), origin));
        }
        ExpectSameVolumes(sum, whole, "in " + std::to_string(parts) + " parts");
    }
}

}  // namespace
}  // namespace scarpix::host::survey
