// What the tool's fixed limits leave out of a run, said in one line each.
// The capacities are the tool's own (core/capacities.h); the host only
// compares them with what it handed over and what came back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/triangle.h"
#include "host/user_input.h"

namespace scarpix::host {

/// One limit that dropped input or output.
struct LimitReport {
    std::string keyword;  // the command whose limit it is
    std::string text;     // one line: what was used and what was left out
    /// Where the loss lies, for a picture to mark: the points, triangle
    /// corners or grid nodes left out (may be empty when unknown).
    std::vector<Corner<double>> where;
};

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

/// What TIN's limits leave out of the points of a user's file: the points
/// beyond those it reads, and the repeated places.
std::vector<LimitReport> TinInputLimits(const std::vector<UserPoint>& points, const std::string& name);

/// TIN reads the first 100 points; `lines` gives each point's line in `name`.
std::optional<LimitReport> TinPointLimit(const std::vector<Corner<double>>& points,
                                         const std::vector<std::size_t>& lines, const std::string& name);

/// TIN keeps one point of each place (equal x and y) among those it reads.
std::optional<LimitReport> TinDuplicateLimit(const std::vector<Corner<double>>& points);

/// CON contours the first 101 triangles of its file.
std::optional<LimitReport> ConTriangleLimit(const std::vector<Triangle<double>>& triangles);

/// TRN and VOL read N + 10 triangles.
std::optional<LimitReport> SlotLimit(const std::string& keyword, std::int32_t n,
                                     const std::vector<Triangle<double>>& triangles);

/// TRN's triangles left out of its output: cells beyond its 102 triangles,
/// and cells with a corner outside the surface before that.
std::vector<LimitReport> TrnOutputLimits(const GridPlan& grid, const std::vector<Triangle<double>>& written);

/// The triangles TRN announced on its console as left out (clockwise,
/// collinear or with coinciding corners), numbered as in its input.
std::optional<LimitReport> TrnRejectedLimit(const std::string& console,
                                            const std::vector<Triangle<double>>& triangles);

/// VOL's grid nodes where either surface has no height: they count in
/// neither volume and are not written.
std::optional<LimitReport> VolNodeLimit(const GridPlan& grid, const std::vector<Corner<double>>& written);

}  // namespace scarpix::host
