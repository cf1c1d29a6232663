/*
 * Turns files already read into surfaces, and surfaces into contour lines, DEMs and volumes, all
 * in memory. WholeSurfaceOf must come first: it leaves a mesh with at least one triangle, or
 * fails, and the three jobs after it only read that mesh. Grid jobs settle where the nodes lie,
 * check their count, sample heights into one row-by-row array and then split it into nodes with a
 * value and nodes outside. Steps and intervals travel as a number together with its text, so a
 * result can name what the user wrote. Code after a call of Fail relies on it never returning.
 */
#include "host/jobs/whole_jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/jobs/local_frame.h"
#include "host/survey/contour_lines.h"
#include "host/survey/decimal.h"
#include "host/survey/grid_choice.h"
#include "host/survey/node_sums.h"
#include "host/survey/surface_triangles.h"

namespace scarpix::host {

namespace {

constexpr int ContourLevels = 10;      // levels the chosen interval gives over the heights
constexpr int VolumeCellsAcross = 50;  // cells the chosen step gives over the overlap's longer side

// A surface read as triangles: each made counter-clockwise, duplicates and
// triangles of no area left out, overlaps refused.
void CheckSurfaceTriangles(Surface& surface) {
    const std::vector<Triangle<double>> corners = CornersOf(surface.triangles);
    const survey::CheckedTriangles checked = survey::CheckTriangles(corners);
    if (checked.overlap) {
        const UserTriangle& a = surface.triangles[checked.first];
        const UserTriangle& b = surface.triangles[checked.second];
        Fail(surface.name + ": the triangles of lines " + std::to_string(a.line) + " and " +
             std::to_string(b.line) + " overlap near (" + ShortDecimal(checked.at.x, 3) + ", " +
             ShortDecimal(checked.at.y, 3) + "): a surface's triangles may share edges and corners, never ground");
    }
    // `checked.kept` holds indices into the triangles as read, while `checked.flipped` runs
    // parallel to `kept`, so it is asked with k and not with the triangle's own index.
    std::vector<UserTriangle> kept;
    kept.reserve(checked.kept.size());
    for (std::size_t k = 0; k < checked.kept.size(); ++k) {
        UserTriangle t = std::move(surface.triangles[checked.kept[k]]);
        // The nine texts are three to a corner, so turning the triangle exchanges texts 3 to 5
        // with 6 to 8, just as p2 and p3 change places in the value. Both must be turned, or the
        // written coordinates would belong to other corners than the computed ones.
        if (checked.flipped[k]) {
            const std::array<std::string_view, 9> texts = t.text.Items();
            t.text = TriangleTexts(std::array<std::string_view, 9>{texts[0], texts[1], texts[2], texts[6], texts[7],
                                                                   texts[8], texts[3], texts[4], texts[5]});
            std::swap(t.value.p2, t.value.p3);
        }
        kept.push_back(std::move(t));
    }
    surface.triangles = std::move(kept);
    if (checked.duplicates > 0)
        surface.warnings.push_back(Plural(checked.duplicates, "triangle", "triangles") +
                                   " given twice: the copies left out");
    if (checked.flat > 0)
        surface.warnings.push_back(Plural(checked.flat, "triangle", "triangles") + " of no area left out");
    // Built last, from the kept and turned triangles, so that mesh and list describe the same
    // surface. The list may be empty by now; the caller refuses that.
    surface.mesh = survey::MeshOf(CornersOf(surface.triangles));
}

// Why a triangulation kept no triangle, and the points its lines left out.
void CheckSurveyResult(Surface& surface, const TinOptions& options) {
    // Needs the mesh and `pointCount` in place. An empty mesh is an error, whereas points left out
    // only give a warning.
    if (surface.mesh.triangles.empty()) {
        std::string why = "no triangle is left";
        if (options.maxEdge > 0) why += ": --max-edge " + ShortestText(options.maxEdge) + " removed every triangle";
        if (!options.boundaries.empty()) why += " (or the boundary encloses none)";
        Fail(surface.name + ": " + why + "; nothing written");
    }
    // Without a boundary or a longest edge, points on no triangle are not counted and bring no
    // warning.
    if (!options.boundaries.empty() || options.maxEdge > 0) {
        std::vector<bool> used(surface.pointCount, false);
        for (const auto& t : surface.mesh.triangles) {
            for (const survey::VertexIndex v : t) {
                // The mesh may number vertices past the file's own points; `used` has no place for
                // them, so they are passed over. With 5 points and the triangles (0, 1, 2) and (1,
                // 2, 3), point 4 stays unmarked and one point is reported.
                if (v < used.size()) used[v] = true;
            }
        }
        const std::size_t out = std::size_t(std::count(used.begin(), used.end(), false));
        if (out > 0)
            surface.warnings.push_back(Plural(out, "point", "points") +
                                       " on no triangle left (outside the boundary, beyond --max-edge, or "
                                       "duplicates)");
    }
}

// Only vertices of triangles count, so a point that no triangle uses does not widen the extent.
Extent MeshExtent(const survey::TinMesh& mesh) {
    Extent e;
    for (const auto& t : mesh.triangles) {
        for (const survey::VertexIndex v : t) e.Include(mesh.At(v));
    }
    return e;
}

// The node count, refused beyond what a job can hold.
void CheckNodeCount(const survey::NodeGrid& grid, const std::string& what) {
    // An empty count is treated as too many nodes, with the same message.
    const std::optional<std::int64_t> count = survey::NodeCount(grid);
    if (!count || *count > survey::MaxGridNodes)
        Fail(what + " in steps of " + ShortestText(grid.step) + " would have more than " +
             std::to_string(survey::MaxGridNodes) + " nodes: give a larger --step");
}

// The grid as the summary and the result name it: the corners to the six
// decimals the nodes are written with (a corner computed as 32 less an ulp
// reads 32), and the step.
GridChoice ChoiceOf(const survey::NodeGrid& grid, const std::string& stepText) {
    GridChoice choice;
    // The rounding is for the named area alone; the plan below starts from the unrounded corner.
    const auto corner = [](double value) { return NumberOf(ShortDecimal(value, 6)); };
    choice.grid.area = {corner(grid.x0), corner(grid.y0), corner(survey::NodeX(grid, grid.columns - 1)),
                        corner(survey::NodeY(grid, grid.rows - 1))};
    choice.grid.step = NumberOf(stepText);
    // The plan places the nodes near a round origin, where single precision holds them.
    choice.origin = OriginFor(grid.x0, grid.y0);
    // The origin is taken off in double before narrowing. Near 500000 single precision moves in
    // steps of 1/32, so 500000.26 would lose its decimals, while 0.26 from an origin of 500000
    // keeps them.
    choice.plan.x0 = float(grid.x0 - double(choice.origin.x));
    choice.plan.y0 = float(grid.y0 - double(choice.origin.y));
    choice.plan.step = float(grid.step);
    // The plan counts steps, not nodes: 11 columns give nx = 10.
    choice.plan.nx = std::int32_t(grid.columns - 1);
    choice.plan.ny = std::int32_t(grid.rows - 1);
    return choice;
}

// Nodes are numbered along the row first, from the lower left corner: with 4 columns, k = 9 is
// column 1 of row 2.
Corner<double> NodeAt(const survey::NodeGrid& grid, std::int64_t k, double z) {
    const std::int64_t column = k % grid.columns;
    const std::int64_t row = k / grid.columns;  // whole rows: the division is meant to truncate
    return {survey::NodeX(grid, column), survey::NodeY(grid, row), z};
}

// Nodes from x0 in whole steps up to xe: the count of steps that fit.
std::int64_t NodesAlong(double x0, double xe, double step, const std::string& what) {
    // The tiny factor keeps a last node that rounding would drop: 0.3 / 0.1 comes out just under 3
    // in double, and would floor to 2 steps instead of 3.
    const double steps = std::floor((xe - x0) / step * (1 + 1e-12));
    // Written as a negated comparison so that NaN fails too. It must stand before the cast, which
    // is undefined for a value that does not fit.
    if (!(steps >= 0) || steps > double(survey::MaxGridNodes)) Fail(what + " holds no node, or far too many");
    return std::int64_t(steps) + 1;
}

// The --area as the user wrote it, and what is wrong with it along one axis.
void CheckAreaAxis(const Area& area, const Number& low, const Number& high, double step, const char* axis) {
    const std::string given =
        "--area " + area.x0.text + "," + area.y0.text + "," + area.xe.text + "," + area.ye.text;
    // Equal ends are allowed and give a single node along the axis; NaN is refused.
    if (!(high.value >= low.value))
        Fail(given + ": " + axis + "E " + high.text + " is below " + axis + "0 " + low.text +
             ", so the area holds no node; give the lower left corner first, then the upper right");
    // Tested for each axis apart so that the message can name the axis; the product of the two is
    // left to CheckNodeCount.
    if ((high.value - low.value) / step > double(survey::MaxGridNodes))
        Fail(given + ": from " + low.text + " to " + high.text + " in " + axis + " in steps of " +
             ShortDecimal(step, 6) + " would be more than " + std::to_string(survey::MaxGridNodes) +
             " nodes; give a smaller area or a larger --step");
}

// The first node lies on the area's lower left corner, and the far edge gets nodes only where
// whole steps reach it: 0 to 10 in steps of 3 gives 0, 3, 6 and 9.
survey::NodeGrid AreaGrid(const Area& area, double step) {
    CheckAreaAxis(area, area.x0, area.xe, step, "X");
    CheckAreaAxis(area, area.y0, area.ye, step, "Y");
    survey::NodeGrid grid;
    grid.x0 = area.x0.value;
    grid.y0 = area.y0.value;
    grid.step = step;
    grid.columns = NodesAlong(area.x0.value, area.xe.value, step, "--area");
    grid.rows = NodesAlong(area.y0.value, area.ye.value, step, "--area");
    return grid;
}

// Nodes at the centres of the whole cells that fit in low .. high, the
// cells centred in it, so that they tile the span with less than a step
// left over.
std::pair<double, std::int64_t> TiledNodes(double low, double high, double step) {
    // At least one cell, even where the step is longer than the span: 0 to 10 in steps of 12 gives
    // one node at 5, its cell reaching 1 past each end. In steps of 3 there are 3 cells with 1
    // left over, half of it on each side, so the nodes are 2, 5 and 8.
    const double cells = std::max(std::floor((high - low) / step), 1.0);
    if (cells > double(survey::MaxGridNodes))
        Fail("the overlap in steps of " + ShortestText(step) + " has far too many cells");
    return {low + (high - low - cells * step) / 2 + step / 2, std::int64_t(cells)};
}

}  // namespace

// Takes the file by value and moves its contents out, so large lists are not copied. The options
// matter only for a file of points; the two earlier routes return without looking at them.
Surface WholeSurfaceOf(SurfaceFile file, const TinOptions& options) {
    Surface surface;
    surface.name = file.name;
    surface.part = file.part;
    surface.crs = std::move(file.crs);
    // Tested before the kind: a file that brings a mesh is taken as it is, without the overlap
    // check.
    if (!file.mesh.triangles.empty()) {
        // A raster DEM: its grid's triangles as they are.
        surface.mesh = std::move(file.mesh);
        return surface;
    }
    if (file.kind == UserFileKind::Triangles) {
        surface.triangles = std::move(file.triangles);
        CheckSurfaceTriangles(surface);
        // Asked only after the check, which may have dropped every triangle as flat.
        if (surface.triangles.empty()) Fail(surface.name + " holds no triangle of any area");
        return surface;
    }
    surface.fromPoints = true;
    surface.written = std::move(file.points);
    // Refers to the surface's own list, since `file.points` has just been moved from.
    const PointList& points = surface.written;
    surface.pointCount = points.start.size();
    TriangulateBySurvey(surface, points, options);
    surface.bySurvey = true;
    CheckSurveyResult(surface, options);
    return surface;
}

ContoursJob WholeContours(const Surface& surface, const std::optional<Interval>& interval, unsigned threads) {
    ContoursJob job;
    if (interval) {
        job.interval = *interval;
    } else {
        const Extent e = MeshExtent(surface.mesh);
        // The lower bound of 1e-3 on the height range keeps the interval positive on a level
        // surface. A range of 37 gives 3.7 before rounding.
        job.interval = {
            NumberOf(RoundText(survey::NearestRoundStep(std::max(e.maxZ - e.minZ, 1e-3) / ContourLevels)))};
    }
    // The levels come from the interval's decimal text, not its double, so an interval such as 0.1
    // is not replaced by the nearest binary number.
    return ContoursJobOf(job.interval, survey::ContourLines(surface.mesh, survey::Neighbours(surface.mesh, threads),
                                                            IntervalDecimal(job.interval.dz.text), threads));
}

survey::Decimal IntervalDecimal(const std::string& text) {
    const std::optional<survey::Decimal> dz = survey::ParseDecimal(text);
    // A mantissa of zero or less catches zero and negative intervals, which parse well but give no
    // usable levels.
    if (!dz || dz->mantissa <= 0) Fail("the interval " + text + " is not a positive decimal number");
    return *dz;
}

ContoursJob ContoursJobOf(const Interval& interval, const std::vector<survey::ContourLine>& lines) {
    ContoursJob job;
    job.interval = interval;
    job.polylines.reserve(lines.size());
    for (const survey::ContourLine& line : lines) {
        // A line of n vertices has n - 1 segments. Each line must hold at least one vertex, as the
        // size is unsigned and 0 - 1 would wrap round.
        job.segments += line.vertices.size() - 1;
        job.polylines.push_back(line.vertices);
    }
    return job;
}

std::size_t ContourSegmentEstimate(const Surface& surface, const Interval& interval) {
    const std::optional<survey::Decimal> dz = survey::ParseDecimal(interval.dz.text);
    if (!dz || dz->mantissa <= 0) Fail("the interval " + interval.dz.text + " is not a positive decimal number");
    return survey::EstimateSegments(surface.mesh, *dz);
}

void CheckContourSegments(std::size_t estimate, std::size_t most, const std::string& interval,
                          const std::string& name) {
    // An estimate equal to `most` still passes.
    if (estimate > most)
        Fail("the interval " + interval + " would cut " + std::to_string(estimate) + " contour segments on " +
             name + " (more than " + std::to_string(most) +
             "): give a larger --interval, or --allow-large to run it");
}

ChosenGrid ChooseGrid(const survey::GridPlaces& places, const std::string& name, const std::optional<Area>& area,
                      const std::optional<Number>& step) {
    ChosenGrid chosen;
    if (area) {
        // An area without a step borrows only the step of the default grid; the nodes are still
        // placed from the area's corner.
        const double s = step ? step->value : survey::DefaultNodeGrid(places).step;
        chosen.stepText = step ? step->text : RoundText(s);
        chosen.grid = AreaGrid(*area, s);
    } else if (step) {
        chosen.grid = survey::NodeGridWithStep(places, step->value);
        chosen.stepText = step->text;
    } else {
        chosen.grid = survey::DefaultNodeGrid(places);
        chosen.stepText = ShortestText(chosen.grid.step);
    }
    // Needed after all three cases: AreaGrid limits each axis alone, and two axes within the limit
    // can still multiply to far more.
    CheckNodeCount(chosen.grid, "the grid of " + name);
    return chosen;
}

// The heights must be those of this very grid, in its order, because a node's place is worked out
// from its index alone.
GridJob GridJobOf(const ChosenGrid& chosen, const std::vector<double>& heights) {
    GridJob job;
    job.grid = ChoiceOf(chosen.grid, chosen.stepText);
    for (std::int64_t k = 0; k < std::int64_t(heights.size()); ++k) {
        // NaN marks a node without a height. It goes to `outside` with z = 0 as a filler, so that
        // no NaN reaches the result, and zero there is not a height.
        const double z = heights[std::size_t(k)];
        (std::isnan(z) ? job.outside : job.nodes).push_back(NodeAt(chosen.grid, k, std::isnan(z) ? 0 : z));
    }
    return job;
}

GridJob WholeGrid(const Surface& surface, const std::optional<Area>& area, const std::optional<Number>& step,
                  unsigned threads) {
    // Refused before any grid is chosen, as the choice rests on the mesh's vertices and triangles.
    if (surface.mesh.triangles.empty()) Fail(surface.name + " has no triangle, so there is no grid of it");
    const ChosenGrid chosen = ChooseGrid(survey::PlacesOf(surface.mesh), surface.name, area, step);
    return GridJobOf(chosen, survey::SampleHeights(surface.mesh, chosen.grid, threads));
}

VolumeJob WholeVolume(const Surface& first, const Surface& second, const std::optional<Area>& area,
                      const std::optional<Number>& step, unsigned threads) {
    VolumeJob job;
    const Extent a = MeshExtent(first.mesh);
    const Extent b = MeshExtent(second.mesh);
    // This is the overlap of the two bounding extents, not of the triangles, so surfaces with a
    // gap between them can still pass and merely have nodes outside.
    const double minX = std::max(a.minX, b.minX), maxX = std::min(a.maxX, b.maxX);
    const double minY = std::max(a.minY, b.minY), maxY = std::min(a.maxY, b.maxY);
    // The strict comparison also refuses extents that only touch along an edge. With a given area
    // the test is skipped.
    if (!area && !(minX < maxX && minY < maxY))
        Fail(first.name + " and " + second.name + " do not overlap, so there is no volume between them");
    // The longer side sets the step for both axes: an overlap of 120 by 80 gives 120 / 50 = 2.4
    // before rounding.
    const Number stepNumber =
        step ? *step : NumberOf(RoundText(RoundStep(std::max(maxX - minX, maxY - minY) / VolumeCellsAcross)));
    survey::NodeGrid grid;
    if (area) {
        grid = AreaGrid(*area, stepNumber.value);
    } else {
        grid.step = stepNumber.value;
        std::tie(grid.x0, grid.columns) = TiledNodes(minX, maxX, grid.step);
        std::tie(grid.y0, grid.rows) = TiledNodes(minY, maxY, grid.step);
    }
    CheckNodeCount(grid, "the grid between " + first.name + " and " + second.name);
    job.grid = ChoiceOf(grid, stepNumber.text);
    // Both surfaces are sampled on the same grid, so index k means the same place in each array.
    const std::vector<double> upper = survey::SampleHeights(first.mesh, grid, threads);
    const std::vector<double> lower = survey::SampleHeights(second.mesh, grid, threads);
    const survey::NodeSums sums = survey::SumNodeGrid(upper, lower, grid.step);
    job.sums = {sums.cut, sums.fill, sums.net, sums.cutArea, sums.fillArea, sums.unchangedArea};
    for (std::int64_t k = 0; k < std::int64_t(upper.size()); ++k) {
        // NaN on either side makes the difference NaN, so one test finds the nodes where a surface
        // is lacking. Heights of 12.5 and 10 give +2.5, positive where the first surface is
        // higher.
        const double d = upper[std::size_t(k)] - lower[std::size_t(k)];
        (std::isnan(d) ? job.outside : job.differences).push_back(NodeAt(grid, k, std::isnan(d) ? 0 : d));
    }
    // Works on the triangles of both meshes whole: the area and the step shape the grid sums
    // above, but not the exact volumes.
    job.exact = survey::ExactVolume(first.mesh, survey::TrianglesOf(second.mesh));
    return job;
}

}  // namespace scarpix::host
