// The short texts the host's messages and drawings share.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "host/base/host_text.h"

namespace scarpix::host {
namespace {

// Pins the exact text the helpers give for numbers, counted nouns and lowercased names, each
// checked against a literal.
TEST(HostText, ShortDecimalsDropTrailingZerosAndKeepEveryDigit) {
    const struct {
        double value;
        // The most places kept after the point: -0.0001 at 3 rounds to zero and loses its sign,
        // while 1200 at 0 keeps its zeros.
        int decimals;
        const char* text;
    } cases[] = {
        {2.5, 3, "2.5"},
        {2.0, 3, "2"},
        {0.1 + 0.2, 6, "0.3"},
        {-0.0001, 3, "0"},
        {-12.34567, 2, "-12.35"},
        {1200.0, 0, "1200"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "0"},
        {std::numeric_limits<double>::infinity(), 3, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortDecimal(c.value, c.decimals), c.text) << c.value;
    // The largest value keeps all its digits rather than being cut short.
    const std::string largest = ShortDecimal(std::numeric_limits<double>::max(), 6);
    // The largest double is about 1.8e308, so 309 digits with no point or decimals left.
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 5), "17976");
}

TEST(HostText, PluralAndLower) {
    EXPECT_EQ(Plural(1, "triangle", "triangles"), "1 triangle");
    EXPECT_EQ(Plural(0, "triangle", "triangles"), "0 triangles");
    EXPECT_EQ(Plural(2, "point shares", "points share"), "2 points share");
    // C3 84 is a capital A with diaeresis in UTF-8; it stays as it is while ASCII letters are
    // lowered.
    EXPECT_EQ(Lower("GeoTIFF .GPKG \xC3\x84"), "geotiff .gpkg \xC3\x84");
}

}  // namespace
}  // namespace scarpix::host
