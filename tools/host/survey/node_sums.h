// The grid method's volumes from the heights of two surfaces sampled at the
// same nodes: each node the centre of a cell of step², its difference
// standing for the cell's.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace scarpix::host::survey {

/// Neumaier's sum: the running sum and the rounding each addition lost, so
/// that the order and the count of the terms cost nothing at the digits a
/// volume is stated to.
struct CompensatedSum {
    double sum = 0;
    double lost = 0;
    void Add(double value) {
        const double next = sum + value;
        lost += std::fabs(sum) >= std::fabs(value) ? (sum - next) + value : (value - next) + sum;
        sum = next;
    }
    double Total() const { return sum + lost; }
};

/// Cut where the first surface is above, fill (positive) where it is below,
/// net = cut - fill; the plan areas of cut, of fill and of unchanged ground
/// (a difference of exactly 0), over the nodes where both have heights.
struct NodeSums {
    double cut = 0;
    double fill = 0;
    double net = 0;
    double cutArea = 0;
    double fillArea = 0;
    double unchangedArea = 0;
    std::int64_t nodes = 0;    // the nodes where both surfaces have heights
    std::int64_t outside = 0;  // the nodes where one surface (or both) has none
};

/// The sums over heights sampled at one grid's nodes (NaN: no height; a
/// node past the end of the shorter list has none), each node a cell of
/// step². Compensated (Neumaier) sums, so neither the order nor the count
/// of the nodes loses digits; the areas are counts of cells times step².
NodeSums SumNodeGrid(const std::vector<double>& first, const std::vector<double>& second, double step);

}  // namespace scarpix::host::survey
