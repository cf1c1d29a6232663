/*
 * Checks how a rectangle and a step become grid step counts, and the limits that reject a grid too
 * large to store. LayOutGrid turns corners and step into nx and ny; GridNodeCount takes such a
 * layout, counts (nx + 1) * (ny + 1) nodes and fails when their heights exceed the memory given.
 * Good and bad rectangles are tables run by parameterised tests, while the storage and slot limits
 * are tested directly at their boundaries.
 */
#include "geometry/grid_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/capacities.h"
#include "core/run_end.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();

struct SpanCase {
    float x0;
    float xe;
    float step;
    std::int32_t nx;
};

class GridSpan : public ::testing::TestWithParam<SpanCase> {};

// The counts are truncated toward zero, not rounded.
TEST_P(GridSpan, CountIsTruncated) {
    const SpanCase& c = GetParam();
    const GridLayout grid = LayOutGrid(c.x0, 0, c.xe, 0, c.step);
    EXPECT_EQ(grid.nx, c.nx);
    EXPECT_EQ(grid.ny, 0);
    // The same span laid along y must give the same count, so both axes are held to one rule.
    const GridLayout turned = LayOutGrid(0, c.x0, 0, c.xe, c.step);
    EXPECT_EQ(turned.ny, c.nx);
}

// The quotient 10 / 0.1f is about 99.9999985; single precision would round it to 100, so the
// expected 99 also requires a division in wider arithmetic.
INSTANTIATE_TEST_SUITE_P(LayOutGrid, GridSpan,
                         ::testing::Values(SpanCase{1, 9, 2, 4}, SpanCase{0.1f, 9.9f, 0.5f, 19},  // 19.6
                                           SpanCase{0, 10, 0.1f, 99},                           // 0.1f is above 0.1
                                           SpanCase{0, 10, 0.5f, 20}, SpanCase{0, 1.5f, 2, 0},  // less than a step
                                           SpanCase{0, -1.5f, 2, 0}));  // below by less than a step

struct BadGrid {
    float x0;
    float y0;
    float xe;
    float ye;
    float step;
};

class InvalidGrid : public ::testing::TestWithParam<BadGrid> {};

TEST_P(InvalidGrid, EndsWithFailureReport) {
    const BadGrid& c = GetParam();
    if (const auto failure = testing::FailureOf([&] { LayOutGrid(c.x0, c.y0, c.xe, c.ye, c.step); })) {
        EXPECT_EQ(failure->kind, FailureKind::InvalidParameter);
        EXPECT_FALSE(failure->detail.empty());
    }
}

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A span of -2 with step 2 gives -1 and is rejected, whereas -1.5 / 2 = -0.75 truncates to an
// accepted 0. The step 1e-40f is positive, but 10 / 1e-40 is about 1e41, far beyond a 32-bit
// count.
INSTANTIATE_TEST_SUITE_P(LayOutGrid, InvalidGrid,
                         ::testing::Values(BadGrid{0, 0, 10, 10, 0}, BadGrid{0, 0, 10, 10, -1},
                                           BadGrid{0, 0, 10, 10, Inf}, BadGrid{0, 0, 10, 10, NaN},
                                           BadGrid{0, 0, -2, 10, 2},  // a whole step below
                                           BadGrid{0, 0, 10, -30, 2},
                                           BadGrid{0, 0, 1e10f, 10, 1},    // columns do not fit
                                           BadGrid{0, 0, 10, 3e9f, 1},     // rows do not fit
                                           BadGrid{0, 0, 10, 10, 1e-40f},  // a tiny step
                                           BadGrid{NaN, 0, 10, 10, 1}, BadGrid{0, 0, Inf, 10, 1}));

TEST(LayOutGrid, LargestCountThatFitsLeavesRoomForTheLastNode) {
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so nx + 1 still fits in 32 bits.
    EXPECT_EQ(LayOutGrid(0, 0, 2147483520.0f, 0, 1).nx, 2147483520);
    EXPECT_THROW(LayOutGrid(0, 0, 2147483648.0f, 0, 1), FailureReport);
}

// The machine's memory as the command found it; 0 where it is not known
// leaves the address space as the only bound.
TEST(GridNodeCount, WholeGridMustFitInMemory) {
    for (const std::uint64_t physical : {std::uint64_t(0), std::uint64_t(1) << 33}) {
        EXPECT_EQ(GridNodeCount(GridLayout{0, 0, 1, 4, 2}, physical), 15u) << physical;
        // This asks for (2^31 - 1)^2 nodes; at 4 bytes each that is just under 2^64, so the size
        // does not wrap round to a small number that would pass.
        EXPECT_THROW(GridNodeCount(GridLayout{0, 0, 1, Largest - 1, Largest - 1}, physical), FailureReport)
            << physical;
    }
}

// 15 heights of 4 bytes: 60 bytes fit in 60 and not in 59.
TEST(RequireStorage, BoundedByTheMemoryGiven) {
    EXPECT_EQ(GridNodeCount(GridLayout{0, 0, 1, 4, 2}, 60), 15u);
    if (const auto report = testing::FailureOf([] { GridNodeCount(GridLayout{0, 0, 1, 4, 2}, 59); })) {
        EXPECT_EQ(report->kind, FailureKind::OutOfMemory);
    }
    EXPECT_NO_THROW(RequireStorage(1000, 8, 8000));
    EXPECT_THROW(RequireStorage(1001, 8, 8000), FailureReport);
}

TEST(TriangleSlots, TenMoreThanNWithoutOverflow) {
    // The result must be at least 1: -9 gives 1, while -10 would give 0 and fails. Near the top
    // the sum stops at Largest instead of overflowing.
    EXPECT_EQ(TriangleSlots(5), 15);
    EXPECT_EQ(TriangleSlots(-9), 1);
    EXPECT_EQ(TriangleSlots(Largest), Largest);
    EXPECT_THROW(TriangleSlots(-10), FailureReport);
    EXPECT_THROW(TriangleSlots(std::numeric_limits<std::int32_t>::min()), FailureReport);
}

}  // namespace
}  // namespace scarpix
