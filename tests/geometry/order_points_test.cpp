/*
 * Checks the permutation that orders points by x, including the exact order among equal keys,
 * which a merely correct sort would leave open. The Order helpers run OrderPointsByX on plain
 * vectors and return point numbers counted from 1. Fixed tables pin small permutations, larger
 * inputs are checked for being sorted and complete, and random inputs are compared entry by entry
 * with a reference method. The last comparison also runs OrderByX on pairs of x and point number,
 * so both entry points must agree.
 */
#include "geometry/order_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reference/literal_order_points.h"

namespace scarpix {
namespace {

// Orders the first n values; the result has n entries, however many values there are. The slots
// start at -1, which is no point number, so a slot left unwritten shows up in the comparison.
std::vector<std::int32_t> Order(const std::vector<double>& values, std::int32_t n) {
    NumberedArray<double> x(values.size());
    x.entries = values;
    NumberedArray<std::int32_t> sortIndex(static_cast<std::size_t>(n), -1);
    OrderPointsByX(n, x, sortIndex);
    return sortIndex.entries;
}

std::vector<std::int32_t> Order(const std::vector<double>& values) {
    return Order(values, static_cast<std::int32_t>(values.size()));
}

// The k-th entry of expected is the number of the point that comes k-th by x: for x = {2, 1, 2, 1}
// points 2 and 4 come first, then 1 and 3.
struct OrderCase {
    std::string name;
    std::vector<double> x;
    std::vector<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase; a failing row is then shown by its name.
void PrintTo(const OrderCase& row, std::ostream* out) { *out << row.name; }

class OrderAmongEqualKeys : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderAmongEqualKeys, GivesTheFixedPermutation) { EXPECT_EQ(Order(GetParam().x), GetParam().expected); }

// With ten equal keys, positions 2 to 9 come out mirrored (2 with 9, 3 with 8, and so on) while 1
// and 10 stay. These rows fix the order among ties, so a different sort, even a stable one, fails
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, OrderAmongEqualKeys,
    ::testing::Values(
        OrderCase{"Empty", {}, {}}, OrderCase{"OnePoint", {4.0}, {1}},
        // Below ten only the insertion pass runs, which keeps equal keys in input order.
        OrderCase{"NineEqual", std::vector<double>(9, 1.0), {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        OrderCase{"ShortWithTies", {2, 1, 2, 1}, {2, 4, 1, 3}},
        // From ten on, the partition swaps equal keys pairwise from both ends.
        OrderCase{"TenEqual", std::vector<double>(10, 1.0), {1, 9, 8, 7, 6, 5, 4, 3, 2, 10}},
        OrderCase{"ElevenEqual", std::vector<double>(11, 1.0), {1, 10, 9, 8, 7, 6, 5, 4, 3, 2, 11}},
        OrderCase{"TwelveEqual", std::vector<double>(12, 1.0), {1, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 12}},
        OrderCase{"ThreeKeysMixed", {3, 1, 2, 1, 3, 2, 1, 3, 2, 1}, {10, 2, 4, 7, 3, 9, 6, 8, 1, 5}},
        // x at r is the smallest of the three: the entries at l, m, r rotate.
        OrderCase{"MedianOfThreeRotates", {5, 9, 9, 9, 5, 9, 9, 9, 9, 1}, {10, 1, 5, 3, 4, 2, 6, 7, 8, 9}},
        OrderCase{"DescendingWithRepeats",
                  {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8},
                  {10, 9, 8, 7, 6, 5, 4, 3, 12, 2, 11, 1}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

TEST(OrderPointsByX, LooksOnlyAtTheFirstNEntries) {
    // The -7 and -8 beyond n would come first if they were read.
    EXPECT_EQ(Order({5, 4, 3, 2, 1, -7, -8}, 5), (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(Order({3, 2, 1}, 0).empty());
}

void ExpectSortedPermutation(const std::vector<double>& values) {
    const std::vector<std::int32_t> order = Order(values);
    std::vector<std::int32_t> numbers = order;
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::int32_t> identity(values.size());
    std::iota(identity.begin(), identity.end(), 1);
    // This must come before the loop below, which uses the numbers as indices: a stray -1 would
    // index far outside values. ASSERT leaves the function here on a mismatch.
    ASSERT_EQ(numbers, identity) << "not a permutation, n = " << values.size();
    for (std::size_t k = 1; k < order.size(); ++k) {
        const auto before = static_cast<std::size_t>(order[k - 1] - 1);
        const auto after = static_cast<std::size_t>(order[k] - 1);
        // Equal neighbours pass, so this says nothing about the order among ties.
        ASSERT_LE(values[before], values[after]) << "position " << k << " of " << values.size();
    }
}

TEST(OrderPointsByX, SortedReverseSortedAndRandomInputsComeOutSorted) {
    std::mt19937 random(20240611);
    // The sizes 9, 10 and 11 lie on both sides of the length at which partitioning begins.
    for (std::size_t n : {2u, 9u, 10u, 11u, 19u, 20u, 21u, 64u, 100u, 101u, 1000u, 100000u}) {
        std::vector<double> ascending(n);
        std::iota(ascending.begin(), ascending.end(), -50.0);
        ExpectSortedPermutation(ascending);
        std::vector<double> descending(ascending.rbegin(), ascending.rend());
        ExpectSortedPermutation(descending);
        std::vector<double> fewKeys(n);  // many equal keys
        std::uniform_int_distribution<int> key(0, 4);
        for (double& v : fewKeys) v = key(random);
        ExpectSortedPermutation(fewKeys);
        std::vector<double> spread(n);
        std::uniform_real_distribution<double> value(-1.0e6, 1.0e6);
        for (double& v : spread) v = value(random);
        ExpectSortedPermutation(spread);
    }
}

// The ordering moves each x with its point number; the literal method moved
// the numbers alone and looked their x up. Both must leave the same
// permutation: equal keys, signed zeros, infinities and NaN (which makes the
// comparisons inconsistent) included, in both the quicksort and the
// insertion pass.
TEST(OrderPointsByX, SameOrderAsTheLiteralMethod) {
    std::mt19937_64 random(1207);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0, -0.0, nan, inf, -inf};
    std::uniform_int_distribution<int> percent(0, 99);
    for (int k = 0; k < 3000; ++k) {
        // The first 2500 cases have 0 to 63 points, the next 490 up to 2999, and the last ten
        // 100000 each.
        const std::size_t n = k < 2500   ? std::size_t(random() % 64)
                              : k < 2990 ? std::size_t(random() % 3000)
                                         : 100000;
        const int keys = 1 + int(random() % 20);
        const bool withSpecials = percent(random) < 30;
        std::vector<double> values(n);
        for (double& v : values) {
            // The remainder is made an int before keys / 2 is subtracted; in unsigned arithmetic a
            // negative difference would wrap. With keys = 20 the values run from -5 to 4.5 in
            // halves; with keys = 1 they are all 0, a full tie.
            const double key = double(int(random() % unsigned(keys)) - keys / 2) * 0.5;
            v = withSpecials && percent(random) < 10 ? specials[random() % 5] : key;
        }
        const std::int32_t count = std::int32_t(n);
        NumberedArray<double> x(n);
        x.entries = values;
        NumberedArray<std::int32_t> literal(n, -1);
        testing::LiteralOrderPointsByX(count, x, literal);
        ASSERT_EQ(Order(values), literal.entries) << "case " << k << ", n = " << n;
        NumberedArray<PointByX> points(n);
        // Each x travels with its number, counted from 1 as in the reference result, so the
        // numbers can be compared position by position after the sort.
        for (std::int32_t p = 1; p <= count; ++p) points[p] = {x[p], p};
        OrderByX(count, points);
        for (std::int32_t p = 1; p <= count; ++p) ASSERT_EQ(points[p].point, literal[p]) << "case " << k;
    }
}

}  // namespace
}  // namespace scarpix
