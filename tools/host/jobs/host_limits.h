// What the tool's fixed limits leave out of a run, said in one line each.
// The capacities are the tool's own (core/capacities.h); the host only
// compares them with what it handed over and what came back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/triangle.h"
#include "host/base/grid_plan.h"
#include "host/base/limit_report.h"
#include "host/files/user_input.h"

namespace scarpix::host {

/// What TIN's limits leave out of the points of a user's file: the points
/// beyond those it reads, and the repeated places.
std::vector<LimitReport> TinInputLimits(const PointList& points, const std::string& name);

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
