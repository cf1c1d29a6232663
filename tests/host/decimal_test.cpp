// A contour interval as written and the levels it makes: the texts read,
// the band and the level of a height decided on its decimal text against
// integer arithmetic on the written digits, level heights against strtod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/survey/decimal.h"

namespace scarpix::host::survey {
namespace {

// mantissa and exponent are compared only where ok is true, so refused texts carry zeros there. An
// accepted text means mantissa * 10^exponent.
struct TextCase {
    const char* text;
    bool ok;
    std::int64_t mantissa;
    int exponent;
};

TEST(DecimalTest, ReadsNumbersAsWritten) {
    // Accepted values come back with trailing zeros moved out of the mantissa: "-2.50" is -25 *
    // 10^-1, and "1.5D-3" is 15 * 10^-1 * 10^-3, so 15 and -4. The limits are tried from both
    // sides: 18 significant digits are read and 19 refused, though a 1 with 23 zeros passes as a
    // single digit; exponent 1000 is read and 1001 refused.
    const std::vector<TextCase> cases = {
        {"0.1", true, 1, -1},
        {"10", true, 1, 1},
        {"-2.50", true, -25, -1},
        {"+3e2", true, 3, 2},
        {"1.5D-3", true, 15, -4},
        {"2.5d+1", true, 25, 0},
        {"7E0", true, 7, 0},
        {"007.000", true, 7, 0},
        {".5", true, 5, -1},
        {"5.", true, 5, 0},
        {"0", true, 0, 0},
        {"-0.0", true, 0, 0},
        {"0.000000000000000000000000000001", true, 1, -30},
        {"123456789012345678", true, 123456789012345678, 0},
        {"-12345678.9012345678", true, -123456789012345678, -10},
        {"100000000000000000000000", true, 1, 23},
        {"1e1000", true, 1, 1000},
        {"1e-1000", true, 1, -1000},
        {"1234567890123456789", false, 0, 0},
        {"1.234567890123456789", false, 0, 0},
        {"1e1001", false, 0, 0},
        {"1e99999999999999999999", false, 0, 0},
        {"", false, 0, 0},
        {".", false, 0, 0},
        {"-", false, 0, 0},
        {"1e", false, 0, 0},
        {"1e+", false, 0, 0},
        {"e5", false, 0, 0},
        {" 1", false, 0, 0},
        {"1 ", false, 0, 0},
        {"1,5", false, 0, 0},
        {"--1", false, 0, 0},
        {"0x10", false, 0, 0},
        {"inf", false, 0, 0},
        {"nan", false, 0, 0},
    };
    for (const TextCase& c : cases) {
        const std::optional<Decimal> d = ParseDecimal(c.text);
        // Ends the test on a mismatch, so past this line d is empty exactly for the texts that
        // should be refused.
        ASSERT_EQ(d.has_value(), c.ok) << c.text;
        if (!d) continue;
        EXPECT_EQ(d->mantissa, c.mantissa) << c.text;
        EXPECT_EQ(d->exponent, c.exponent) << c.text;
    }
}

// value() throws on a text that does not parse, so a mistyped interval in a table fails the test
// and never stands in as some default.
Decimal Interval(const char* text) { return ParseDecimal(text).value(); }

struct BandCase {
    double z;
    const char* interval;
    // The floor of z / interval, not the quotient cut toward zero: -0.05 over 0.1 is band -1.
    // Empty where no band exists: z is NaN or infinite, the interval is zero or negative, or the
    // band does not fit an int64.
    std::optional<std::int64_t> band;
    bool on;
};

TEST(DecimalTest, BandsOfWrittenHeights) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // Heights count by their shortest decimal text, not their binary value. The smallest double is
    // about 4.94e-324 but is written 5e-324, so over 1e-324 it lies on level 5, where the binary
    // value would give band 4. Likewise 0.1 + 0.2 is written 0.30000000000000004 and lies just
    // above level 3.
    const std::vector<BandCase> cases = {
        {10.1, "0.1", 101, true},  // 101 * 0.1 is 10.100000000000001 in doubles
        {0.3, "0.1", 3, true},     // 3 * 0.1 is 0.30000000000000004
        {0.1 + 0.2, "0.1", 3, false},
        {std::nextafter(10.1, 0.0), "0.1", 100, false},
        {std::nextafter(10.1, 20.0), "0.1", 101, false},
        {-0.1, "0.1", -1, true},
        {-0.05, "0.1", -1, false},
        {-0.0, "0.1", 0, true},
        {0.0, "5", 0, true},
        {4.999999, "5", 0, false},
        {-4.999999, "5", -1, false},
        {-5, "5", -1, true},
        {512.25, "0.25", 2049, true},
        {1e-300, "1", 0, false},
        {-1e-300, "1", -1, false},
        {5e-324, "1e-324", 5, true},
        {-5e-324, "2e-324", -3, false},
        {1e10, "1e-8", 1000000000000000000, true},
        {9.2e18, "1", 9200000000000000000, true},
        {1e19, "1", std::nullopt, false},
        {-9.223372036854775e18, "1", -9223372036854775000, true},
        // -2^63 reads as -9.223372036854776e18, beyond the least int64.
        {-9.223372036854775808e18, "1", std::nullopt, false},
        {-9.223372036854775808e18, "2", -4611686018427388000, true},
        {-9.3e18, "1", std::nullopt, false},
        {1e300, "1e-300", std::nullopt, false},
        {1e300, "1e300", 1, true},
        {5712000.125, "0.125", 45696001, true},
        {5712000.1, "0.5", 11424000, false},
        {123.456, "0.001", 123456, true},
        {123.456, "0.0001", 1234560, true},
        {123.456, "0.007", 17636, false},
        {nan, "1", std::nullopt, false},
        {inf, "1", std::nullopt, false},
        {-inf, "1", std::nullopt, false},
        {1.0, "0", std::nullopt, false},
        {1.0, "-1", std::nullopt, false},
    };
    for (const BandCase& c : cases) {
        const Decimal interval = Interval(c.interval);
        EXPECT_EQ(LevelBand(c.z, interval), c.band) << c.z << " over " << c.interval;
        if (!c.band) continue;
        EXPECT_EQ(OnLevel(c.z, *c.band, interval), c.on) << c.z << " over " << c.interval;
        // A band at the least int64 has no lower neighbour, and subtracting 1 would be signed
        // overflow.
        if (*c.band != least) {
            EXPECT_FALSE(OnLevel(c.z, *c.band - 1, interval)) << c.z;
        }
    }
}

// floor(n * 10^-d / (m * 10^e)) and whether it divides, in integers, where
// everything fits.
struct Written {
    std::int64_t n;
    int d;
    std::int64_t m;
    int e;
};

// Division in C++ cuts toward zero, so a remainder whose sign differs from b's means the quotient
// is one too high: -7 / 2 gives -3 with remainder -1, and the floor is -4. b must not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b, bool& exact) {
    std::int64_t q = a / b;
    const std::int64_t r = a % b;
    exact = r == 0;
    if (r != 0 && (r < 0) != (b < 0)) --q;
    return q;
}

// A negative k yields 1, not a fraction, so callers pass the negated shift. Above 18 the result
// overflows an int64.
std::int64_t Pow10(int k) {
    std::int64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

TEST(DecimalTest, BandsAgreeWithIntegerArithmeticOnTheDigits) {
    std::mt19937_64 random(20261219);
    // At most ten digits, well within the 15 that survive a trip through a double, so z still
    // stands for exactly the digits in n.
    std::uniform_int_distribution<std::int64_t> height(-2000000000, 2000000000);
    std::uniform_int_distribution<std::int64_t> width(1, 999);
    std::uniform_int_distribution<int> decimals(0, 5), tens(-4, 2);
    for (int i = 0; i < 20000; ++i) {
        // Braced initialisers are evaluated left to right, which fixes the order of the draws from
        // the shared generator.
        Written w{height(random), decimals(random), width(random), tens(random)};
        // Taking off the remainder leaves a multiple of the divisor used below. With m = 50 and d
        // + e = 1 the divisor is 500, and n = -1234 becomes -1000, exactly level -2. Without this
        // few draws would test the on-level answer.
        if (i % 4 == 0) w.n -= w.n % (w.m * (w.e + w.d >= 0 ? Pow10(w.e + w.d) : 1));  // many on a level
        const std::string text = std::to_string(w.n) + "e-" + std::to_string(w.d);
        const double z = std::strtod(text.c_str(), nullptr);
        // Built without the parser, so a mantissa may keep trailing zeros, such as 250, which
        // ParseDecimal would have moved into the exponent.
        const Decimal interval{w.m, w.e};
        // n * 10^-d / (m * 10^e) = n / (m * 10^(d + e)) or n * 10^-(d + e) / m.
        const int shift = w.d + w.e;
        bool exact = false;
        // The power of ten goes to whichever side keeps both integers: 7 over 3e-2 has shift -2
        // and becomes 700 / 3, band 233. Shift runs from -4 to 7, so neither side passes about 2 *
        // 10^13.
        const std::int64_t k =
            shift >= 0 ? FloorDiv(w.n, w.m * Pow10(shift), exact) : FloorDiv(w.n * Pow10(-shift), w.m, exact);
        ASSERT_EQ(LevelBand(z, interval), k) << text << " over " << w.m << "e" << w.e;
        ASSERT_EQ(OnLevel(z, k, interval), exact) << text << " over " << w.m << "e" << w.e;
    }
}

TEST(DecimalTest, WrittenMultiplesLieOnTheirLevel) {
    // k * interval written with at most 15 significant digits: the nearest
    // double reads back as that text, so it lies on level k.
    std::mt19937_64 random(7);
    // k times the mantissa stays within 999000000, nine digits.
    std::uniform_int_distribution<std::int64_t> level(-1000000, 1000000), width(1, 999);
    std::uniform_int_distribution<int> tens(-6, 3);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t k = level(random);
        const Decimal interval{width(random), tens(random)};
        const double z = LevelHeight(k, interval);
        ASSERT_EQ(LevelBand(z, interval), k) << k << " * " << interval.mantissa << "e" << interval.exponent;
        ASSERT_TRUE(OnLevel(z, k, interval)) << k << " * " << interval.mantissa << "e" << interval.exponent;
        // A band includes its lower edge and nothing beneath it: one double lower already belongs
        // to k - 1, also at k = 0, where that neighbour is the smallest negative double.
        ASSERT_EQ(LevelBand(std::nextafter(z, -HUGE_VAL), interval), k - 1) << k;
        ASSERT_FALSE(OnLevel(std::nextafter(z, HUGE_VAL), k, interval)) << k;
    }
}

struct HeightCase {
    std::int64_t k;
    Decimal interval;
    const char* text;  // k * interval written out
};

TEST(DecimalTest, LevelHeightIsTheNearestDouble) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // Includes products too large for an int64, such as the least value times -3, and results
    // outside the range of double: 1e309 must give infinity with the right sign, and 1e-400 zero.
    const std::vector<HeightCase> cases = {
        {101, {1, -1}, "10.1"},
        {3, {1, -1}, "0.3"},
        {-7, {25, -2}, "-1.75"},
        {0, {5, 0}, "0"},
        {most, {1, 0}, "9223372036854775807"},
        {least, {1, 0}, "-9223372036854775808"},
        {least, {-3, 0}, "27670116110564327424"},
        {123456789012345678, {999999999999999999, -5}, "123456789012345677876543210987654322e-5"},
        {9007199254740993, {1, 0}, "9007199254740993"},  // 2^53 + 1: ties to even
        {3, {1, -30}, "3e-30"},
        {17, {3, 25}, "51e25"},
        {45696001, {125, -3}, "5712000.125"},
        {10, {1, 308}, "1e309"},
        {-10, {1, 308}, "-1e309"},
        {1, {1, -400}, "1e-400"},
        {1, {5, -324}, "5e-324"},
    };
    for (const HeightCase& c : cases) {
        const double expected = std::strtod(c.text, nullptr);
        // Compared without tolerance, so a result one double away from strtod's fails.
        EXPECT_EQ(LevelHeight(c.k, c.interval), expected) << c.text;
    }
    // The quick product against the written text over many levels.
    std::mt19937_64 random(3);
    // Products reach almost 10^16, past 2^53, where not every integer is a double; 10^22, the
    // largest power drawn below, is also the largest power of ten a double holds exactly.
    std::uniform_int_distribution<std::int64_t> level(-100000000, 100000000), width(1, 99999999);
    std::uniform_int_distribution<int> tens(-22, 22);
    for (int i = 0; i < 20000; ++i) {
        // text stays null because the expected text is built from the product for each draw.
        const HeightCase c{level(random), {width(random), tens(random)}, nullptr};
        const std::int64_t product = c.k * c.interval.mantissa;  // below 10^16: fits
        const std::string written = std::to_string(product) + "e" + std::to_string(c.interval.exponent);
        ASSERT_EQ(LevelHeight(c.k, c.interval), std::strtod(written.c_str(), nullptr)) << written;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
