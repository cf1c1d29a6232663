#include "exchange/fixed_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace scarpix {
namespace {

std::string Fixed(double value, int width, int decimals) {
    std::string out;
    AppendFixed(out, value, width, decimals);
    return out;
}

std::string Fixed(float value, int width, int decimals) {
    std::string out;
    AppendFixed(out, value, width, decimals);
    return out;
}

TEST(FixedField, DoublePrecisionFields) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.5, 15, 6, "       0.500000"},
        {-0.5, 15, 6, "      -0.500000"},
        {-0.0000004, 15, 6, "       0.000000"},  // rounds to zero: no sign
        {-0.0, 15, 6, "       0.000000"},
        {0.0000005, 15, 6, "       0.000000"},  // the double lies just below the half
        {-0.0000006, 15, 6, "      -0.000001"},
        {12345678.0, 15, 6, "12345678.000000"},  // 8 digits fill the field
        {123456789.0, 15, 6, "***************"},
        {-1234567.0, 15, 6, "-1234567.000000"},
        {-12345678.0, 15, 6, "***************"},
        {99999999.9999996, 15, 6, "***************"},  // the carry adds a digit
        {9.9999999, 15, 6, "      10.000000"},
        {2.5, 15, 3, "          2.500"},
        {0.0009765625, 15, 3, "          0.001"},  // 0.0009765625 rounds up
        {1.0000005, 16, 6, "        1.000001"},    // binary value just above the half
        {1.2345665, 16, 6, "        1.234566"},    // binary value just below the half
        {0.125, 15, 2, "           0.13"},         // an exact half goes away from zero
        {-0.125, 15, 2, "          -0.13"},
        {123456789.0, 16, 6, "123456789.000000"},
        {1e30, 15, 6, "***************"},
        {std::numeric_limits<double>::infinity(), 15, 6, "***************"},
        {std::nan(""), 16, 6, "****************"},
        {1e-300, 15, 6, "       0.000000"},
        {4.9e-324, 15, 6, "       0.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixed(c.value, c.width, c.decimals), c.text) << c.value;
    }
}

TEST(FixedField, SinglePrecisionKeepsNineSignificantDigits) {
    struct Case {
        float value;
        int width;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {2.5f, 15, 3, "          2.500"},         {0.1f, 15, 6, "       0.100000"},
        {1234.5678f, 15, 6, "    1234.567750"},  // 1234.5677490234375: nine digits, then 0
        {16777216.0f, 15, 6, "16777216.000000"},  {-0.1f, 15, 3, "         -0.100"},
        {123456792.0f, 15, 3, "  123456792.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixed(c.value, c.width, c.decimals), c.text) << c.value;
    }
}

}  // namespace
}  // namespace scarpix

namespace scarpix {
namespace {

// The fast path of AppendFixed must give the bytes of the exact method for
// every value: random magnitudes across the field range, values near rounding
// halves, and the significant-digit limit of single precision.
TEST(FixedField, FastPathMatchesExactExpansion) {
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> exponent(-9.0, 10.0);
    std::uniform_int_distribution<int> halves(0, 2000000);
    for (int k = 0; k < 200000; ++k) {
        double value = std::pow(10.0, exponent(random));
        if (k % 3 == 1) value = (halves(random) + 0.5) / 1e6;  // near a half at six decimals
        if (k % 3 == 2) value = std::nextafter((halves(random) + 0.5) / 1e3, 0.0);
        if (k % 2 == 1) value = -value;
        for (const auto& [width, decimals] : {std::pair{15, 6}, std::pair{16, 6}, std::pair{15, 3}}) {
            std::string fast;
            std::string exact;
            AppendFixed(fast, value, width, decimals);
            AppendFixedByExpansion(exact, value, width, decimals, DoubleDigits);
            ASSERT_EQ(fast, exact) << value;
            const float single = static_cast<float>(value);
            fast.clear();
            exact.clear();
            AppendFixed(fast, single, width, decimals);
            AppendFixedByExpansion(exact, single, width, decimals, SingleDigits);
            ASSERT_EQ(fast, exact) << single;
        }
    }
}

}  // namespace
}  // namespace scarpix

namespace scarpix {
namespace {

// Narrow fields and every number of decimals the fast path takes: the leading
// zero dropped where the field is full, the sign, and the asterisks, as the
// exact method lays them out.
TEST(FixedField, FastPathLaysOutNarrowFieldsAsTheExactMethod) {
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<double> exponent(-10.0, 9.0);
    for (int k = 0; k < 3000; ++k) {
        const double value = (k % 2 ? -1 : 1) * std::pow(10.0, exponent(random));
        for (int width = 1; width <= 12; ++width) {
            for (int decimals = 0; decimals <= 9; ++decimals) {
                std::string fast;
                std::string exact;
                AppendFixed(fast, value, width, decimals);
                AppendFixedByExpansion(exact, value, width, decimals, DoubleDigits);
                ASSERT_EQ(fast, exact) << value << " " << width << "." << decimals;
            }
        }
    }
}

}  // namespace
}  // namespace scarpix
