#include "geometry/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/run_end.h"

namespace scarpix {

namespace {

constexpr std::int32_t LargestNumber = std::numeric_limits<std::int32_t>::max();

// Truncates a column or row count toward zero. The count plus one, the
// number of nodes, must itself be a valid number.
std::int32_t NodeSpan(double span, const char* axis) {
    if (!(span > -1.0)) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      std::string("the grid ends a step or more below its start in ") + axis);
    }
    if (!(span < double(LargestNumber))) {
        ReportFailure(FailureKind::InvalidParameter, {}, std::string("the grid has too many nodes in ") + axis);
    }
    return static_cast<std::int32_t>(span);
}

}  // namespace

GridLayout LayOutGrid(float x0, float y0, float xe, float ye, float gridStep) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(xe) || !std::isfinite(ye)) {
        ReportFailure(FailureKind::InvalidParameter, {}, "a grid corner is not a finite number");
    }
    if (!(gridStep > 0.0f) || !std::isfinite(gridStep)) {
        ReportFailure(FailureKind::InvalidParameter, {}, "the grid step is not a positive number");
    }
    const double perStep = 1.0 / double(gridStep);
    GridLayout grid{x0, y0, gridStep, 0, 0};
    grid.nx = NodeSpan((double(xe) - double(x0)) * perStep, "x");
    grid.ny = NodeSpan((double(ye) - double(y0)) * perStep, "y");
    return grid;
}

void RequireStorage(std::uint64_t count, std::uint64_t bytesEach, std::uint64_t physicalMemory) {
    // Asked before the allocation, so that a request no machine of this kind
    // can meet is the same failure in every build, the sanitizers' included.
    const std::uint64_t addressSpace = std::numeric_limits<std::ptrdiff_t>::max();
    const std::uint64_t available = physicalMemory == 0 ? addressSpace : std::min(addressSpace, physicalMemory);
    if (count > available / bytesEach) {
        ReportFailure(FailureKind::OutOfMemory, {},
                      "the grid needs " + std::to_string(count) + " values of " + std::to_string(bytesEach) +
                          " bytes, more than this machine can hold");
    }
}

std::size_t GridNodeCount(const GridLayout& grid, std::uint64_t physicalMemory) {
    const std::uint64_t nodes = (std::uint64_t(grid.nx) + 1) * (std::uint64_t(grid.ny) + 1);
    RequireStorage(nodes, sizeof(float), physicalMemory);
    return static_cast<std::size_t>(nodes);
}

}  // namespace scarpix
