/*
 * Turns grid parameters into a GridPlan and points into node indices. The text form of PlanGrid
 * reads five numbers and hands them to the float form, which leaves the arithmetic to LayOutGrid;
 * a report from ReportOf in either one means no plan.
 */
#include "host/base/grid_plan.h"

#include <cmath>

#include "core/run_end.h"
#include "exchange/free_format_input.h"
#include "geometry/grid_layout.h"
#include "host/base/tool_reports.h"

namespace scarpix::host {

std::optional<NodeIndex> NodeOf(double x0, double y0, double step, double x, double y) {
    const double column = std::round((x - x0) / step);
    const double row = std::round((y - y0) / step);
    // Well inside the range of the index, so that neighbours stay in it too.
    constexpr double Largest = 0x1p62;
    // Negated so that NaN is refused too, as when the step is 0 and x equals x0. The bound also
    // keeps both casts within 64 bits.
    if (!(std::abs(column) < Largest && std::abs(row) < Largest)) return std::nullopt;
    return NodeIndex{static_cast<std::int64_t>(column), static_cast<std::int64_t>(row)};
}

// The index is not held against nx and ny: a point outside the grid gets a node outside it,
// possibly a negative one.
std::optional<NodeIndex> NodeOf(const GridPlan& grid, double x, double y) {
    return NodeOf(double(grid.x0), double(grid.y0), double(grid.step), x, y);
}

std::optional<GridPlan> PlanGrid(float x0, float y0, float xe, float ye, float step) {
    GridLayout layout{};
    if (ReportOf([&] { layout = LayOutGrid(x0, y0, xe, ye, step); })) return std::nullopt;
    return GridPlan{layout.x0, layout.y0, layout.gridStep, layout.nx, layout.ny};
}

std::optional<GridPlan> PlanGrid(const std::vector<std::string>& cornersAndStep) {
    if (cornersAndStep.size() != 5) return std::nullopt;
    float values[5] = {};
    for (std::size_t i = 0; i < 5; ++i) {
        ReadOutcome outcome = ReadOutcome::EndOfInput;
        if (ReportOf([&] { outcome = ReadFreeFormat(cornersAndStep[i], {&values[i]}, ""); }) ||
            outcome != ReadOutcome::Complete) {
            return std::nullopt;
        }
    }
    return PlanGrid(values[0], values[1], values[2], values[3], values[4]);
}

}  // namespace scarpix::host
