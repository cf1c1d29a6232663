// The grid node nearest a point: rounded to the nearest index, and none for
// a quotient no index can hold (no number, infinite, or too large).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "host/jobs/host_limits.h"

namespace scarpix::host {
namespace {

TEST(GridNode, IsTheNearestOrNone) {
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    const struct {
        double x0, y0, step, x, y;
        std::optional<std::pair<std::int64_t, std::int64_t>> node;
    } cases[] = {
        {0, 0, 1, 0, 0, std::pair<std::int64_t, std::int64_t>{0, 0}},
        {10, 20, 2.5, 17.4, 19.9, std::pair<std::int64_t, std::int64_t>{3, 0}},
        {10, 20, 2.5, 8.0, 12.4, std::pair<std::int64_t, std::int64_t>{-1, -3}},
        {0, 0, 0.1, 1e15, 0, std::pair<std::int64_t, std::int64_t>{10000000000000000, 0}},
        {0, 0, 1, Nan, 0, std::nullopt},
        {0, 0, 1, 0, Infinity, std::nullopt},
        {0, 0, 1, -Infinity, 0, std::nullopt},
        {0, 0, 0, 1, 1, std::nullopt},
        {0, 0, 1e-300, 1e300, 0, std::nullopt},
        {0, 0, 1, 0, -1e19, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<NodeIndex> node = NodeOf(c.x0, c.y0, c.step, c.x, c.y);
        // Once both sides agree on having a node, the skip below passes over only the cases that
        // expect none.
        ASSERT_EQ(node.has_value(), c.node.has_value()) << c.x << " " << c.y << " " << c.step;
        if (!node) continue;
        EXPECT_EQ(node->column, c.node->first) << c.x;
        EXPECT_EQ(node->row, c.node->second) << c.y;
    }
    const GridPlan grid{100.0f, 200.0f, 0.5f, 10, 10};
    // The GridPlan form must round alike: 2.26 / 0.5 = 4.52 gives column 5, and -0.24 / 0.5 =
    // -0.48 gives row 0.
    const std::optional<NodeIndex> planned = NodeOf(grid, 102.26, 199.76);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->column, 5);
    EXPECT_EQ(planned->row, 0);
}

}  // namespace
}  // namespace scarpix::host
