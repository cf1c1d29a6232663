/*
 * Turns two lists of heights into cut and fill volumes and areas in one pass, keeping rises and
 * drops in separate compensated sums and scaling by the cell's area only at the end.
 */
#include "host/survey/node_sums.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace scarpix::host::survey {

NodeSums SumNodeGrid(const std::vector<double>& first, const std::vector<double>& second, double step) {
    NodeSums sums;
    CompensatedSum above;
    CompensatedSum below;
    std::int64_t cutCells = 0;
    std::int64_t fillCells = 0;
    std::int64_t unchangedCells = 0;
    const std::size_t both = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < both; ++i) {
        const double d = first[i] - second[i];
        // Must come first: NaN fails both comparisons below and would otherwise count as unchanged
        // ground.
        if (std::isnan(d)) {
            ++sums.outside;
        } else if (d > 0) {
            above.Add(d);
            ++cutCells;
        } else if (d < 0) {
            below.Add(-d);
            ++fillCells;
        } else {
            ++unchangedCells;
        }
    }
    // Nodes past the shorter list's end: lengths 5 and 3 add 2.
    sums.outside += static_cast<std::int64_t>(std::max(first.size(), second.size()) - both);
    sums.nodes = cutCells + fillCells + unchangedCells;
    const double cell = step * step;
    sums.cut = above.Total() * cell;
    sums.fill = below.Total() * cell;
    sums.net = sums.cut - sums.fill;
    sums.cutArea = static_cast<double>(cutCells) * cell;
    sums.fillArea = static_cast<double>(fillCells) * cell;
    sums.unchangedArea = static_cast<double>(unchangedCells) * cell;
    return sums;
}

}  // namespace scarpix::host::survey
