// The local origin: round offsets, and the exact shifts of number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "host/survey/local_origin.h"

namespace scarpix::host::survey {
namespace {

// Flooring goes towards minus infinity in steps of 1000: -0.5 gives -1000 and not 0, so
// coordinates counted from the origin do not turn negative. NaN, infinity and 2e15 fall back to
// origin 0, while 1e15 of either sign is still accepted.
TEST(LocalOrigin, IsTheLeastCoordinatesFlooredToRoundOffsets) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double minX, minY;
        std::int64_t x, y;
    } cases[] = {
        {512345.678, 5712000.25, 512000, 5712000},
        {0, 999.999, 0, 0},
        {-0.5, -1000, -1000, -1000},
        {nan, 7e5, 0, 700000},
        {HUGE_VAL, 2e15, 0, 0},
        {-1e15, 1e15, -1000000000000000, 1000000000000000},
    };
    for (const auto& c : cases) {
        const LocalOrigin origin = ChooseOrigin(c.minX, c.minY);
        EXPECT_EQ(origin.x, c.x) << c.minX;
        EXPECT_EQ(origin.y, c.y) << c.minY;
    }
}

// The results are exact in the text's digits: 5712000.000001 less 5712000 keeps its last place as
// 0.000001. Exponents written with E, e, D or d are spelled out, trailing zeros of a plain decimal
// stay, and a text that is not wholly a number gives none, even for one leading blank.
TEST(LocalOrigin, ShiftsNumberTextsExactly) {
    const struct {
        const char* text;
        std::int64_t offset;
        std::optional<std::string> less;  // the text less the offset
    } cases[] = {
        {"512345.678", 512000, "345.678"},
        {"5712000.000001", 5712000, "0.000001"},
        {"5.12345678E5", 512000, "345.678"},
        {"5712000.5D0", 5712000, "0.5"},
        {"+57.1200005d+5", 5712000, "0.05"},
        {"12E2", 1000, "200"},
        {"1.5e-3", 0, "0.0015"},
        {"-12.5", 1000, "-1012.5"},
        {"1000.000", 1000, "0.000"},
        {"-0.0", 0, "0.0"},
        {"999.999", 1000, "-0.001"},
        {".5", 0, "0.5"},
        {"7.", 0, "7"},
        {"0000123.40", 100, "23.40"},
        {"99999999999999999999.9", -1000, "100000000000000000999.9"},
        {"0.1", 9000000000000000000, "-8999999999999999999.9"},
        {"1e400", 0, "1" + std::string(400, '0')},
        {"1e401", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"-", 0, std::nullopt},
        {".", 0, std::nullopt},
        {"1e", 0, std::nullopt},
        {"1.2.3", 0, std::nullopt},
        {" 1", 0, std::nullopt},
        {"1,5", 0, std::nullopt},
        {"0x10", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> less = SubtractOffset(c.text, c.offset);
        EXPECT_EQ(less, c.less) << c.text;
        // A refused text has no result to shift back, and reading less below needs a value.
        if (!less) continue;
        // Back again: the text's own value in plain decimals.
        EXPECT_EQ(SubtractOffset(*less, -c.offset), SubtractOffset(c.text, 0)) << c.text;
    }
}

// The number stays aligned to the right: leading blanks give way to new digits, so the first field
// keeps its 15 characters. Where no blanks are left, as with 12.5 plus 100, the text grows to
// 112.5. A field of asterisks or of blanks alone gives none.
TEST(LocalOrigin, MovesFixedFieldsBackInTheirWidth) {
    const struct {
        const char* field;
        std::int64_t offset;
        std::optional<std::string> moved;
    } cases[] = {
        {"     345.678901", 512000, "  512345.678901"},
        {"       0.500000", 5712000, " 5712000.500000"},
        {"      -0.001", 1000, "     999.999"},
        {"   -1012.5", 1000, "     -12.5"},
        {"12.5", 100, "112.5"},
        {"***************", 0, std::nullopt},
        {"      ", 0, std::nullopt},
        {"   1 2", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AddOffset(c.field, c.offset), c.moved) << c.field;
}

TEST(LocalOrigin, DoubleShiftsAreExactBetweenOriginAndValue) {
    for (const double x : {512345.678, 5712345.678901, 1000.0000000001, 8999999999999.9, 0.1}) {
        const std::int64_t origin = ChooseOrigin(x, x).x;
        const double local = ToLocal(x, origin);
        // The rounding error of x - origin (two-sum): none.
        const double o = -static_cast<double>(origin);
        // The part of o that arrived in local; what x and o each lost on the way adds up to the
        // exact error.
        const double back = local - x;
        EXPECT_EQ((x - (local - back)) + (o - back), 0.0) << x;
        // With no error in the subtraction, adding the origin must return the very double it
        // started from, hence EQ and not NEAR.
        EXPECT_EQ(FromLocal(local, origin), x) << x;
    }
}

TEST(LocalOrigin, ScalesNumberTextsToIntegersOnTheirDigits) {
    const struct {
        const char* text;
        // Counted after the exponent is applied and trailing zeros are dropped: 5.1200001E5 is
        // 512000.01 and needs 2, 1.5e-3 is 0.0015 and needs 4. Zero needs 0 however it is written.
        // Blanks around the number are accepted, blanks within it are not.
        std::optional<std::size_t> decimals;  // the text's value needs
    } needs[] = {
        {"512000.10", 1},   {" 5.1200001E5 ", 2},
        {"12e2", 0},        {"1.5e-3", 4},
        {"-0.000", 0},      {"7.", 0},
        {".25", 2},         {"1D-20", 20},
        {"0.0", 0},         {"abc", std::nullopt},
        {"", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : needs) EXPECT_EQ(DecimalsOf(c.text), c.decimals) << "'" << c.text << "'";
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        std::size_t decimals;
        // The value times ten to the power of decimals, rounded once from the full digits:
        // 512000.149 at 1 is 5120001.49 and gives 5120001, where rounding to 512000.15 first would
        // lead to 5120002. The limit applies to the rounded value: 922337203685477580.75 at 1 is
        // 9223372036854775807.5, which rounds past the largest integer and gives none.
        std::optional<std::int64_t> scaled;
    } scaled[] = {
        {"512000.1", 1, 5120001},
        {"512000.1", 3, 512000100},
        {"5712000.123", 3, 5712000123},
        {"5.712000123E6", 3, 5712000123},
        {"-512000.15", 1, -5120002},  // half away from zero
        {"512000.149", 1, 5120001},
        {"0.55", 1, 6},
        {"0.5", 0, 1},
        {"-0.5", 0, -1},
        {"0.05", 0, 0},
        {"0.0000001", 3, 0},
        {" 42 ", 2, 4200},
        {"9223372036854775807", 0, most},
        {"9223372036854775808", 0, std::nullopt},
        {"-9223372036854775808", 0, -most - 1},
        {"922337203685477580.7", 0, 922337203685477581},
        {"922337203685477580.74", 1, most},
        {"922337203685477580.75", 1, std::nullopt},
        {"1e19", 0, std::nullopt},
        {"x", 2, std::nullopt},
    };
    for (const auto& c : scaled) {
        EXPECT_EQ(ScaledInteger(c.text, c.decimals), c.scaled) << "'" << c.text << "' at " << c.decimals;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
