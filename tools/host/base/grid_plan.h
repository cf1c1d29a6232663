// The regular grid of TRN and VOL as the tool lays it out, and its nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scarpix::host {

/// The regular grid of TRN and VOL as the tool lays it out from the command
/// line: nodes x0 + i * step, i = 0 .. nx, with nx the span over the step
/// truncated toward zero (single-precision parameters, double arithmetic).
struct GridPlan {
    float x0 = 0;
    float y0 = 0;
    float step = 0;
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::int64_t Nodes() const { return (std::int64_t(nx) + 1) * (std::int64_t(ny) + 1); }
    std::int64_t Cells() const { return std::int64_t(nx) * std::int64_t(ny); }
};

/// A node of a regular grid: column and row counted from 0.
struct NodeIndex {
    std::int64_t column;
    std::int64_t row;
};

/// The node of the grid from (x0, y0) in steps of `step` nearest to (x, y);
/// none when a quotient is no number or beyond what an index holds.
std::optional<NodeIndex> NodeOf(double x0, double y0, double step, double x, double y);

/// The same on a planned grid.
std::optional<NodeIndex> NodeOf(const GridPlan& grid, double x, double y);

/// The grid of the parameters X0 Y0 XE YE STEP as the tool lays it out
/// (geometry/grid_layout.h); none when the tool would refuse them (it then
/// ends with its failure report).
std::optional<GridPlan> PlanGrid(float x0, float y0, float xe, float ye, float step);

/// Same, from the parameter texts of the command line.
std::optional<GridPlan> PlanGrid(const std::vector<std::string>& cornersAndStep);

}  // namespace scarpix::host
