// The whole jobs on the host's own engine, in this process: a surface's
// triangulation decided exactly on the numbers as the user wrote them,
// contour lines traced across the edges they cross, DEMs sampled on the
// TIN in double precision, the exact volumes between two surfaces. No
// exchange directory, no child process and no text between the stages: the
// results are put into text only when they are delivered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/jobs/host_jobs.h"
#include "host/survey/contour_lines.h"
#include "host/survey/grid_choice.h"
#include "host/survey/sample_grid.h"

namespace scarpix::host {

/// The surface of a file as read: a point file triangulated by the engine
/// with the options' lines (whatever its size), a file of triangles checked
/// as it comes (each made counter-clockwise, exact duplicates and triangles
/// of no area left out with a warning, overlapping triangles refused with
/// the place). A surface left with no triangle is a HostError saying why.
Surface WholeSurfaceOf(SurfaceFile file, const TinOptions& options);

/// Contour lines at every multiple of the interval (without one, a round
/// interval giving about ten levels): each crossing computed once on its
/// edge, a height on a level as if a hair above it, the lines traced across
/// the edges they cross, so that closed contours close exactly.
ContoursJob WholeContours(const Surface& surface, const std::optional<Interval>& interval, unsigned threads);

/// The job of contour lines at the interval, as ContourLines gives them.
ContoursJob ContoursJobOf(const Interval& interval, const std::vector<survey::ContourLine>& lines);

/// A contour interval's text as the engine takes it; a HostError where it
/// is not a positive decimal number.
survey::Decimal IntervalDecimal(const std::string& text);

/// The contour segments the interval would make on the surface, counted
/// before any line is built: a job can refuse an interval far too fine.
std::size_t ContourSegmentEstimate(const Surface& surface, const Interval& interval);

/// The contour segments a job makes unless the user asks for more
/// (--allow-large): beyond them an interval is far finer than one can mean.
inline constexpr std::size_t MostContourSegments = 100'000'000;

/// A HostError naming the interval, the estimate, the surface and
/// --allow-large when the estimate is beyond `most`.
void CheckContourSegments(std::size_t estimate, std::size_t most, const std::string& interval,
                          const std::string& name);

/// A DEM of the surface: its heights at the nodes of a grid, sampled on the
/// TIN in double precision; a node inside or on the TIN always has one.
/// Without an area the nodes cover the surface's extent: a gridded surface's
/// own points are nodes (its outer ring kept), else the step is near the
/// mean spacing of the points.
GridJob WholeGrid(const Surface& surface, const std::optional<Area>& area, const std::optional<Number>& step,
                  unsigned threads);

/// The grid a DEM is sampled on and its step as the result names it.
struct ChosenGrid {
    survey::NodeGrid grid;
    std::string stepText;
};

/// The grid WholeGrid samples a surface on, from the places of its vertices
/// and its triangles' area; a grid beyond what a job can hold is a HostError
/// naming the surface.
ChosenGrid ChooseGrid(const survey::GridPlaces& places, const std::string& name, const std::optional<Area>& area,
                      const std::optional<Number>& step);

/// The DEM of the heights sampled at every node of the grid, row by row (NaN: outside).
GridJob GridJobOf(const ChosenGrid& chosen, const std::vector<double>& heights);

/// The volumes between two surfaces: the exact ones from the overlay of
/// their triangles, and the grid method's sums over the nodes of the grid
/// (the cells one around each node, tiling the overlap without an area;
/// about 50 cells across it without a step), the difference first less
/// second at each node where both have a height.
VolumeJob WholeVolume(const Surface& first, const Surface& second, const std::optional<Area>& area,
                      const std::optional<Number>& step, unsigned threads);

}  // namespace scarpix::host
