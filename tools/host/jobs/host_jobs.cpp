/*
 * Reads user files into surfaces and runs the tool's TIN, CON, ENH, TRN and VOL commands on them.
 * A file becomes a SurfaceFile by its extension, may be moved or reprojected in that form, and
 * SurfaceOf then turns it into a Surface, triangulating points with TIN or with the survey
 * triangulation. The Run functions choose an interval or a grid where none is given, write the
 * exchange text, call the tool and parse what it wrote. Coordinates travel as text beside their
 * values, so the tool can be given the digits the user wrote. A surface can hold its triangles as
 * a list with texts, as an indexed mesh or as both, and several functions depend on which is
 * filled.
 */
#include "host/jobs/host_jobs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "core/capacities.h"
#include "exchange/exchange_file.h"
#include "exchange/free_format_input.h"
#include "host/base/host_text.h"
#include "host/files/host_files.h"
#include "host/files/line_input.h"
#include "host/files/path_checks.h"
#ifdef SCARPIX_HAVE_EXPAT
#include "host/files/landxml.h"
#endif
#ifdef SCARPIX_HAVE_GDAL
#include "host/files/gdal_input.h"
#endif
#include "host/files/raster_input.h"
#include "host/jobs/contour_batches.h"
#include "host/survey/grid_bound.h"
#include "host/survey/node_sums.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// Heads the first surface in VOL's input and is repeated as VOL's last parameter, so both uses
// have to stay the same text.
const char* const FirstLabel = "FIRST";
const char* const SecondLabel = "SECOND";
// The interval is rounded up, so fewer levels may result: heights spanning 37 give 3.7, which
// RoundStep raises to 5.
constexpr int ContourLevels = 10;      // levels the chosen interval gives over the heights
constexpr int VolumeCellsAcross = 50;  // cells the chosen step gives over the longer side

// Enough decimals for multiples of a round step and of its half.
int DecimalsFor(double step) { return std::max(0, int(std::ceil(-std::log10(step)))) + 2; }

// Only describes a run and starts nothing, so RunContours can gather many calls before running
// them side by side.
ToolCall Call(const std::string& keyword, std::vector<std::string> parameters, std::string input,
              const JobSettings& settings) {
    ToolCall call;
    call.keyword = keyword;
    call.parameters = std::move(parameters);
    call.input = std::move(input);
    call.scarpix = settings.scarpix;
    call.timeoutSeconds = settings.timeoutSeconds;
    return call;
}

// Without a trace stream this does nothing, but `what` has been built by then; a caller whose text
// is costly tests the stream itself first.
void Trace(const JobSettings& settings, const RunOutcome& outcome, const std::string& what) {
    if (settings.trace == nullptr) return;
    *settings.trace << "scarpix: " << outcome.commandRecord << " -> " << what << "\n";
}

// Grid nodes on whole multiples of the step, at least half a step inside
// low .. high, so that none sits on the edge of the surface. The end lies
// half a step beyond the last node: the count of cells is truncated from a
// single-precision quotient, which must not lose the last cell to rounding.
// A span narrower than that gets one node in its middle.
std::pair<std::string, std::string> AlignedRange(double low, double high, double step, int decimals) {
    // For 0.3 .. 10.2 and a step of 2: ceil(1.3 / 2) = 1 and floor(9.2 / 2) = 4, so the nodes are
    // 2, 4, 6 and 8 and the end is written as 9.
    double first = std::ceil((low + step / 2) / step);
    double last = std::floor((high - step / 2) / step);
    // With no multiple far enough inside, both ends fall on the multiple nearest the middle: 3.6
    // .. 4.3 at a step of 1 gives the node 4 and the end 4.5.
    if (last < first) first = last = std::round((low + high) / 2 / step);
    return {ShortDecimal(first * step, decimals), ShortDecimal((last + 0.5) * step, decimals)};
}

// Nodes at the centres of the whole cells that fit in low .. high, the cells
// centred in it: VOL counts a cell of one step around each node, so the cells
// cover the area with less than a step left over. End as above.
std::pair<std::string, std::string> TiledRange(double low, double high, double step, int decimals) {
    // For 0 .. 10.6 and a step of 2: 5 cells leave 0.6 over, so the first node is 0.3 + 1 = 1.3,
    // the last 9.3 and the end 10.3. The minimum of one cell serves a span shorter than the step,
    // whose single node then falls in its middle.
    const double cells = std::max(std::floor((high - low) / step), 1.0);
    const double first = low + (high - low - cells * step) / 2 + step / 2;
    return {ShortDecimal(first, decimals), ShortDecimal(first + (cells - 0.5) * step, decimals)};
}

// The value rounded up to two significant digits.
double RoundUpTwoDigits(double value) {
    // The unit is the place of the second digit, so the value must be positive: 1.23 has the unit
    // 0.1 and becomes 1.3.
    const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1);
    return std::ceil(value / unit) * unit;
}

// Where a derived grid puts its nodes: RunResample asks for multiples of the step, RunVolume for
// cell centres, because VOL's volume counts a cell around each node.
enum class Nodes { OnMultiples, CellCentres };

// Settles the grid of a TRN or VOL run. An area the caller gives is used unchanged; otherwise each
// axis gets its own range from the extent. Either way the result must pass PlanGrid, so a returned
// choice has a valid plan.
GridChoice Choose(double minX, double minY, double maxX, double maxY, const std::optional<Area>& area,
                  const Number& step, Nodes nodes) {
    GridChoice choice;
    choice.grid.step = step;
    if (area) {
        choice.grid.area = *area;
    } else {
        const int decimals = DecimalsFor(step.value);
        const auto range = nodes == Nodes::OnMultiples ? AlignedRange : TiledRange;
        const auto [x0, xe] = range(minX, maxX, step.value, decimals);
        const auto [y0, ye] = range(minY, maxY, step.value, decimals);
        // The numbers are made from the rounded texts, so the value and the text of a bound agree.
        choice.grid.area = {NumberOf(x0), NumberOf(y0), NumberOf(xe), NumberOf(ye)};
    }
    // Planned from the same parameter texts the tool is later given, so that the plan describes
    // the grid of the run and not one from unrounded values.
    const std::optional<GridPlan> plan = PlanGrid(choice.grid.Parameters());
    if (!plan) {
        const Area& a = choice.grid.area;
        Fail("the grid from (" + a.x0.text + ", " + a.y0.text + ") to (" + a.xe.text + ", " + a.ye.text +
             ") in steps of " + step.text + " is not one scarpix can lay out");
    }
    choice.plan = *plan;
    return choice;
}

void Append(std::vector<LimitReport>& to, const std::vector<LimitReport>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Expects the extension in lower case with its dot, as the callers pass it. IsTextSurfaceFile uses
// the same list, so an extension added here also stops being read as text.
bool IsGisInput(const std::string& extension) {
    return extension == ".geojson" || extension == ".json" || extension == ".gpkg" || extension == ".shp" ||
           extension == ".dxf";
}

#ifndef SCARPIX_HAVE_EXPAT
// Marked noreturn because it stands in place of a return statement in functions that have to give
// a value.
[[noreturn]] void MissingExpat(const fs::path& file) {
    Fail("cannot read " + InputName(file) +
         " (LandXML): this scarpix-host was built without expat (Debian: "
         "libexpat1-dev)");
}
#endif

#ifndef SCARPIX_HAVE_GDAL
[[noreturn]] void MissingGdal(const fs::path& file) {
    Fail("cannot read " + InputName(file) + ": this scarpix-host was built without GDAL (Debian: libgdal-dev)");
}
#endif

// The corners of lines read from LandXML or a GIS file, without their texts.
template <typename Line>
std::vector<survey::Polyline> LineValues(const std::vector<Line>& lines) {
    std::vector<survey::Polyline> values;
    values.reserve(lines.size());
    for (const Line& line : lines) values.push_back(line.value);
    return values;
}

// A surface without faces is handed on as points, still to be triangulated; one with faces keeps
// its triangles. Breaklines and boundaries are taken in both cases, the boundaries closed into
// rings.
SurfaceFile LandXmlFileOf(const fs::path& file, const std::string& name) {
#ifdef SCARPIX_HAVE_EXPAT
    const LandXmlSurface read = ReadLandXml(ReadInputBytes(file), InputName(file), name);
    SurfaceFile surface;
    surface.name = InputName(file);
    if (read.faces.empty()) {
        surface.kind = UserFileKind::Points;
        surface.points.columns = "XYZ";
        for (std::size_t i = 0; i < read.points.size(); ++i) {
            const SurfacePoint& p = read.points[i];
            // These points have no line number of their own, so their place in the list, counted
            // from 1, serves as one. The id goes in as the fourth text, which PointLabels reads.
            AppendPoint(surface.points, {p.text[0], p.text[1], p.text[2], p.id, {}}, i + 1, surface.name);
        }
    } else {
        surface.kind = UserFileKind::Triangles;
        surface.triangles = SurfaceTriangles(read);
    }
    surface.part = "surface \"" + read.name + "\"";
    surface.breaklines = LineValues(read.breaklines);
    surface.boundaries = ClosedRings(LineValues(read.boundaries));
    return surface;
#else
    (void)name;
    MissingExpat(file);
#endif
}

// Triangles take precedence: once the layer has some, its points and lines are not used. With
// points only, the layer's lines become their breaklines.
SurfaceFile GisFileOf(const fs::path& file, const std::string& layer) {
#ifdef SCARPIX_HAVE_GDAL
    GisInput read = ReadGisLayer(file, layer);
    SurfaceFile surface;
    surface.name = InputName(file);
    if (!read.triangles.empty()) {
        surface.kind = UserFileKind::Triangles;
        surface.triangles = std::move(read.triangles);
    } else if (!read.points.empty()) {
        surface.kind = UserFileKind::Points;
        surface.points = PointListOf(read.points, surface.name);
        surface.breaklines = LineValues(read.lines);
    } else {
        // Lines alone cannot make a surface here, so the message says what they can be given as
        // instead.
        Fail(InputName(file) + " layer \"" + read.layer +
             "\" holds lines only: they are breaklines or a boundary, not a surface");
    }
    surface.part = "layer \"" + read.layer + "\"";
    return surface;
#else
    (void)layer;
    MissingGdal(file);
#endif
}

SurfaceFile LasFileOf(const fs::path& file, const LasClasses& classes) {
    LasPoints read = ReadLasFile(file, classes);
    SurfaceFile surface;
    surface.name = InputName(file);
    surface.kind = UserFileKind::Points;
    surface.points = std::move(read.points);
    surface.part = read.selection;
    surface.crs = std::move(read.crs);
    return surface;
}

// The cells come as a mesh and stay one, with the triangle list left empty; the kind is Triangles
// because nothing remains to be triangulated.
SurfaceFile RasterFileOf(const fs::path& file) {
#ifdef SCARPIX_HAVE_GDAL
    RasterSurface read = ReadRasterDem(file);
    SurfaceFile surface;
    surface.name = InputName(file);
    surface.kind = UserFileKind::Triangles;
    surface.part = "a raster of " + std::to_string(read.columns) + " x " + std::to_string(read.rows) + " cells";
    surface.mesh = std::move(read.mesh);
    surface.crs = std::move(read.crs);
    return surface;
#else
    MissingGdal(file);
#endif
}

// One LandXML surface can hold both kinds of lines, so `use` picks the list. An empty one is an
// error, since the user named this file for those very lines.
std::vector<survey::Polyline> LandXmlLinesOf(const fs::path& file, LineUse use, const std::string& part) {
#ifdef SCARPIX_HAVE_EXPAT
    const LandXmlSurface read = ReadLandXml(ReadInputBytes(file), InputName(file), part);
    std::vector<survey::Polyline> lines =
        LineValues(use == LineUse::Breaklines ? read.breaklines : read.boundaries);
    if (lines.empty())
        Fail(InputName(file) + " surface \"" + read.name + "\" holds no " +
             (use == LineUse::Breaklines ? "breaklines" : "boundaries"));
    return lines;
#else
    (void)use;
    (void)part;
    MissingExpat(file);
#endif
}

// Takes no LineUse, because the layer's lines are returned whichever use they are meant for;
// ReadLinesFile closes them afterwards if they are a boundary.
std::vector<survey::Polyline> GisLinesOf(const fs::path& file, const std::string& part) {
#ifdef SCARPIX_HAVE_GDAL
    const GisInput read = ReadGisLayer(file, part, GisRead::Lines);
    if (read.lines.empty()) Fail(InputName(file) + " layer \"" + read.layer + "\" holds no lines");
    return LineValues(read.lines);
#else
    (void)part;
    MissingGdal(file);
#endif
}

// The largest |coordinate| of the surface's corners, for the single
// precision VOL reads them in.
double Magnitude(const Extent& e) {
    // Both ends of each axis count, as the largest absolute value may belong to a minimum: -500 ..
    // 20 gives 500.
    return std::max({std::fabs(e.minX), std::fabs(e.maxX), std::fabs(e.minY), std::fabs(e.maxY), std::fabs(e.minZ),
                     std::fabs(e.maxZ)});
}

// Gathers points, texts and options into the input of the survey triangulation. Points and texts
// are filled in the same order, so index i means the same point in both. `textsRead` is handed
// through and may be empty.
survey::SurveyTin TriangulatedSurvey(const PointList& points, const TinOptions& options,
                                     const std::function<void()>& textsRead) {
    survey::SurveyInput input;
    input.points.reserve(points.start.size());
    for (std::size_t i = 0; i < points.start.size(); ++i) input.points.push_back(PointValue(points, i));
    // The triangulation decides on the values as written.
    input.texts.reserve(points.start.size());
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        const std::array<std::string_view, 5> texts = PointTexts(points, i);
        input.texts.push_back({texts[0], texts[1]});
    }
    input.breaklines = options.breaklines;
    input.boundaries = options.boundaries;
    input.maxEdge = options.maxEdge;
    input.frame = options.frame;
    input.keepAll = options.keepAll;
    return survey::TriangulateSurvey(std::move(input), textsRead);
}

// The nine texts of a triangle of the survey's triangulation: a point's as
// the user wrote them (views into the list), a height a line gave and a
// vertex a line made the shortest that read back as its value (kept in
// `made`, whose strings never move).
std::array<std::string_view, 9> TriangleTextsOf(const Surface& surface, std::size_t t,
                                                std::deque<std::string>& made) {
    // Stores the new text in `made` and returns a view of it. A deque leaves its elements in place
    // when it grows at the end, which a vector of strings would not, so earlier views stay valid.
    const auto shortest = [&made](double value) {
        return std::string_view(made.emplace_back(ShortestText(value)));
    };
    std::array<std::string_view, 9> texts;
    const survey::TinMesh& mesh = surface.mesh;
    for (std::size_t k = 0; k < 3; ++k) {
        const survey::VertexIndex v = mesh.triangles[t][k];
        // A vertex beyond the list counts as None. That also covers an empty list, the case when
        // the texts were not kept, and every coordinate is then made from its value.
        const WrittenTexts kind = v < surface.writtenTexts.size() ? surface.writtenTexts[v] : WrittenTexts::None;
        if (kind == WrittenTexts::None) {
            texts[3 * k] = shortest(mesh.x[v]);
            texts[3 * k + 1] = shortest(mesh.y[v]);
        } else {
            // The vertex number serves directly as the index into the written points; this holds
            // because the triangulation puts the points first and in order.
            const std::array<std::string_view, 5> written = PointTexts(surface.written, v);
            texts[3 * k] = written[0];
            texts[3 * k + 1] = written[1];
            if (kind == WrittenTexts::All) texts[3 * k + 2] = written[2];
        }
        // Covers both None and Place, so a survey point whose height came from a line keeps its
        // written x and y but gets a made height.
        if (kind != WrittenTexts::All) texts[3 * k + 2] = shortest(mesh.z[v]);
    }
    return texts;
}

}  // namespace

// Fills the mesh, marks and warnings of a surface from its points. Without keepTexts the callback
// empties surface.written, which in SurfaceOf is the very list `points` refers to, so neither may
// be read for texts afterwards. The list of triangles with texts is not made here; UserTrianglesOf
// does that.
void TriangulateBySurvey(Surface& surface, const PointList& points, const TinOptions& options) {
    if (!survey::HaveSurveyTriangulation()) Fail(survey::MissingSurveyTriangulation());
    // The list's texts are freed where nothing gives them after the triangulation; its columns stay.
    const auto freeTexts = [&written = surface.written] {
        // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
        // capacity.
        std::string().swap(written.text);
        std::vector<std::uint32_t>().swap(written.start);
        std::vector<std::uint32_t>().swap(written.line);
    };
    survey::SurveyTin tin =
        TriangulatedSurvey(points, options, options.keepTexts ? std::function<void()>() : freeTexts);
    if (!tin.ok) Fail(surface.name + ": " + tin.error);
    // NoVertex is reserved as the mark for no vertex, so the indices in use have to stay below it.
    if (tin.vertices.size() >= std::size_t(survey::NoVertex)) Fail(surface.name + ": too many vertices");
    for (const survey::SurveyWarning& warning : tin.warnings) surface.warnings.push_back(warning.text);
    // UserTrianglesOf and TinFileBlocks choose by this flag, so it has to be set before either is
    // called.
    surface.bySurvey = true;
    survey::TinMesh& mesh = surface.mesh;
    mesh.x.reserve(tin.vertices.size());
    mesh.y.reserve(tin.vertices.size());
    mesh.z.reserve(tin.vertices.size());
    if (options.keepTexts) surface.writtenTexts.reserve(tin.vertices.size());
    for (const survey::TinVertex& v : tin.vertices) {
        mesh.x.push_back(v.at.x);
        mesh.y.push_back(v.at.y);
        // The entries run parallel to the mesh's vertices. All keeps the three written texts,
        // Place only x and y, and None nothing, as for a vertex that is no survey point.
        mesh.z.push_back(v.at.z);
        // A point's texts are its own: the first vertices are the points, in order.
        if (options.keepTexts)
            surface.writtenTexts.push_back(v.kind == survey::VertexKind::Survey         ? WrittenTexts::All
                                           : v.kind == survey::VertexKind::SurveyOnLine ? WrittenTexts::Place
                                                                                        : WrittenTexts::None);
    }
    // The mesh holds the coordinates by now, so the vertex list is released rather than kept until
    // the function returns.
    std::vector<survey::TinVertex>().swap(tin.vertices);
    mesh.triangles = std::move(tin.triangles);
    surface.marks = std::move(tin.marks);
}

// Makes the triangles `first` up to `first + count` of the mesh, with texts and values, so a large
// mesh can be worked through in parts. The range is cut at the end of the mesh: of 5000 triangles,
// 4096 from number 4096 gives the last 904.
std::vector<UserTriangle> UserTrianglesOf(const Surface& surface, std::size_t first, std::size_t count) {
    std::vector<UserTriangle> triangles;
    const std::size_t end = std::min(surface.mesh.triangles.size(), first + count);
    // The sizes are unsigned, so a start beyond the end has to be tested before subtracting;
    // otherwise the difference would wrap to a huge number.
    triangles.reserve(end > first ? end - first : 0);
    std::deque<std::string> made;
    const survey::TinMesh& mesh = surface.mesh;
    for (std::size_t t = first; t < end; ++t) {
        UserTriangle u;
        if (surface.bySurvey) {
            u.text = TriangleTexts(TriangleTextsOf(surface, t, made));
        } else {
            // A raster's corners: the shortest texts of their values.
            std::array<std::string, 9> texts;
            for (std::size_t k = 0; k < 3; ++k) {
                const survey::VertexIndex v = mesh.triangles[t][k];
                texts[3 * k] = ShortestText(mesh.x[v]);
                texts[3 * k + 1] = ShortestText(mesh.y[v]);
                texts[3 * k + 2] = ShortestText(mesh.z[v]);
            }
            u.text = TriangleTexts(texts);
        }
        const std::array<survey::VertexIndex, 3>& c = mesh.triangles[t];
        u.value = {mesh.At(c[0]), mesh.At(c[1]), mesh.At(c[2])};
        // A triangle made here has no line in a user's file, so its number in the mesh, counted
        // from 1, is given instead.
        u.line = t + 1;
        triangles.push_back(std::move(u));
        // Emptied after each triangle, so it holds nine strings at the most however long the mesh
        // is.
        made.clear();
    }
    return triangles;
}

// For positive values, as DecimalsFor takes their logarithm: 0.25 gives 1 + 2 = 3 decimals, enough
// for its half, 0.125, as well.
std::string RoundText(double value) { return ShortDecimal(value, DecimalsFor(value)); }

GridVolumes SumNodes(const std::vector<Corner<double>>& differences, double step) {
    // Compensated, so that small differences are not lost against a large running total on a grid
    // of many nodes.
    survey::CompensatedSum cut, fill;
    std::size_t cutNodes = 0, fillNodes = 0;
    for (const Corner<double>& node : differences) {
        // A difference of exactly zero counts with the cut: it adds no volume, but its cell goes
        // into cutArea.
        if (node.z >= 0) {
            cut.Add(node.z);
            ++cutNodes;
        } else {
            fill.Add(-node.z);
            ++fillNodes;
        }
    }
    const double cell = step * step;
    GridVolumes sums;
    sums.cut = cell * cut.Total();
    sums.fill = cell * fill.Total();
    sums.net = sums.cut - sums.fill;
    sums.cutArea = cell * double(cutNodes);
    sums.fillArea = cell * double(fillNodes);
    return sums;
}

// Marks the grid nodes that were written and returns the others. A written point that matches no
// node, or one outside the grid, is passed over.
std::vector<Corner<double>> MissingNodes(const GridPlan& grid, const std::vector<Corner<double>>& written) {
    std::vector<bool> present(std::size_t(grid.Nodes()), false);
    // The plan counts cells, and a row has one node more than it has cells. The flat index runs
    // row by row: with nx = 3 there are 4 columns, so k = 6 is column 2 of row 1.
    const std::size_t columns = std::size_t(grid.nx) + 1;
    for (const Corner<double>& node : written) {
        const std::optional<NodeIndex> at = NodeOf(grid, node.x, node.y);
        if (at && at->column >= 0 && at->column <= grid.nx && at->row >= 0 && at->row <= grid.ny)
            present[std::size_t(at->row) * columns + std::size_t(at->column)] = true;
    }
    std::vector<Corner<double>> missing;
    for (std::size_t k = 0; k < present.size(); ++k) {
        if (present[k]) continue;
        const std::size_t column = k % columns;
        const std::size_t row = k / columns;  // whole rows: the division is meant to truncate
        // The place is computed in double from the plan; the height of 0 only fills the field, as
        // no difference exists there.
        missing.push_back({double(grid.x0) + double(column) * double(grid.step),
                           double(grid.y0) + double(row) * double(grid.step), 0});
    }
    return missing;
}

// Reads the corners again from their texts instead of using the stored values, since those may
// have been read in single precision. It goes through the triangle list alone, so that list has to
// be filled.
survey::ExactVolumes ExactVolumeOf(const Surface& first, const Surface& second) {
    const auto exact = [](const Surface& surface) {
        std::vector<Triangle<double>> corners;
        for (const UserTriangle& t : surface.triangles) {
            const auto v = [&](std::size_t i) { return NumberOf(std::string(t.text[i])).value; };
            corners.push_back({{v(0), v(1), v(2)}, {v(3), v(4), v(5)}, {v(6), v(7), v(8)}});
        }
        return corners;
    };
    return survey::ExactVolume(exact(first), exact(second));
}

double GridBoundOf(const Surface& first, const Surface& second, const VolumeJob& job,
                   const survey::ExactVolumes& exact) {
    const std::vector<Triangle<double>> a = CornersOf(first), b = CornersOf(second);
    // A node's difference: six decimals written, and the single precision VOL
    // reads the corners in and samples each surface with; a slope of the
    // difference moves it by the rounding of x and y too.
    constexpr double unit = 1.0 / 16777216.0;  // 2^-24
    // One magnitude serves both surfaces, the larger of the two, because a difference carries the
    // rounding of each.
    const double magnitude = std::max(Magnitude(ExtentOf(first)), Magnitude(ExtentOf(second)));
    // With a magnitude of 1000, a largest difference of 10 and a gradient of 0.5, the terms are
    // 0.0000005, about 0.00048 and about 0.00006, together roughly 0.00054. The first is half of
    // the sixth decimal.
    const double nodeError =
        5e-7 + 4 * unit * (2 * magnitude + exact.maxDifference) + 2 * unit * magnitude * exact.maxGradient;
    return survey::GridBound(exact, survey::BoundTerms(a, b, exact), double(job.grid.plan.step), false, nodeError);
}

// The smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below the value: 0.37 has
// the power 0.1 and gives 0.5. The value has to be positive for the logarithm.
double RoundStep(double value) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= value) return factor * power;
    }
    // Reached only if rounding in the logarithm leaves the value just above ten times the power.
    return 10 * power;
}

namespace {

// A directory, a pipe or a device named as an input, said as what it is.
void RequireRegularInput(const fs::path& file, const char* wanted) {
    // A lone "-" is not looked up as a path, so it skips the check.
    if (file == "-") return;
    const std::string what = NotRegularFile(file);
    if (!what.empty()) Fail(file.string() + ": " + what + "; give " + wanted);
}

}  // namespace

// Text is whatever no other reader claims, including a file without an extension. A new binary
// format has to be excluded here as well as added to ReadSurfaceFile, or it would be read as text.
bool IsTextSurfaceFile(const fs::path& file) {
    const std::string extension = Lower(file.extension().string());
    return extension != ".xml" && extension != ".las" && extension != ".laz" && !IsRasterDemName(file) &&
           !IsGisInput(extension);
}

// Picks the reader by extension, the text formats first. Nothing is triangulated yet, so a caller
// can still move or reproject the result before SurfaceOf.
SurfaceFile ReadSurfaceFile(const fs::path& file, Precision precision, const SurfaceSource& source) {
    RequireRegularInput(file, "a file of points or triangles (text, LAS, a raster, GIS or LandXML)");
    if (IsTextSurfaceFile(file)) {
        // Refused rather than ignored, so a user who names a part learns that a text file has
        // none.
        if (!source.layer.empty() || !source.surface.empty())
            Fail("--layer and --surface name a part of a GIS or LandXML file; " + InputName(file) + " is neither");
        return SurfaceFileOf(ReadInputBytes(file), InputName(file), precision, source.reading);
    }
    const std::string extension = Lower(file.extension().string());
    if (extension == ".xml") return LandXmlFileOf(file, source.surface);
    if (extension == ".las" || extension == ".laz") return LasFileOf(file, source.classes);
    if (IsRasterDemName(file)) return RasterFileOf(file);
    // Only the GIS extensions are left here: the text test has turned away what is unknown, and
    // the lines above have taken the rest.
    return GisFileOf(file, source.layer);
}

Surface LoadSurface(const fs::path& file, Precision precision, const JobSettings& settings,
                    const SurfaceSource& source) {
    return SurfaceOf(ReadSurfaceFile(file, precision, source), {}, settings);
}

// For bytes already in memory; the text readers are used whatever extension the name has.
Surface SurfaceOf(const std::string& bytes, const std::string& name, Precision precision,
                  const JobSettings& settings, const PointReading& reading) {
    return SurfaceOf(SurfaceFileOf(bytes, name, precision, reading), {}, settings);
}

SurfaceFile SurfaceFileOf(const std::string& bytes, const std::string& name, Precision precision,
                          const PointReading& reading) {
    SurfaceFile file;
    file.name = name;
    file.kind = KindOfUserFile(bytes, name, reading);
    if (file.kind == UserFileKind::Triangles) {
        file.triangles = ReadUserTriangles(bytes, name, precision);
    } else {
        // Points are read in double whatever `precision` says; it applies to triangles only.
        file.points = ReadPointList(bytes, name, Precision::Double, reading);
    }
    return file;
}

// The lines are shifted by the same origin as the points and triangles, so they keep their place
// relative to them.
void MoveToLocal(SurfaceFile& file, const LocalOrigin& origin) {
    MoveToLocal(file.points, origin);
    MoveToLocal(file.triangles, origin);
    MoveToLocal(file.breaklines, origin);
    MoveToLocal(file.boundaries, origin);
}

namespace {

// The shortest text that reads back as the value, in fixed notation.
std::string ExactText(double value) {
    // Fixed notation needs up to 309 digits for the largest doubles and some 330 characters for
    // the smallest, so the buffer holds every finite value and the result needs no test.
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

}  // namespace

void Reproject(std::vector<survey::Polyline>& lines, const Reprojection& reprojection, const std::string& name) {
    for (survey::Polyline& line : lines) {
        for (Corner<double>& vertex : line) vertex = reprojection(vertex, name);
    }
}

// Builds a new list, because the new x and y texts differ in length from the old ones in the
// shared text. The height and the last two texts are passed on as written, and each point keeps
// its line number.
void Reproject(PointList& points, const Reprojection& reprojection, const std::string& name) {
    PointList moved;
    moved.columns = points.columns;
    moved.decimalComma = points.decimalComma;
    // An estimate that spares regrowth: the old text and eight more characters a point. Longer
    // coordinates still fit, as the string grows.
    moved.text.reserve(points.text.size() + points.start.size() * 8);
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        const std::array<std::string_view, 5> texts = PointTexts(points, i);
        const std::size_t line = points.line[i];
        const Corner<double> at = reprojection(PointValue(points, i), name + " line " + std::to_string(line));
        const std::string x = ExactText(at.x), y = ExactText(at.y);
        AppendPoint(moved, {x, y, texts[2], texts[3], texts[4]}, line, name);
    }
    points = std::move(moved);
}

// Changes values and texts together, since some later steps read the values (ExtentOf) and others
// the texts (ExactVolumeOf). The lines go through the same reprojection, so they still fit the
// points.
void Reproject(SurfaceFile& file, const Reprojection& reprojection, const std::string& crs) {
    Reproject(file.points, reprojection, file.name);
    for (UserTriangle& triangle : file.triangles) {
        // Views of the old texts, used for the heights below; the new texts are therefore gathered
        // apart and assigned last.
        const std::array<std::string_view, 9> items = triangle.text.Items();
        std::array<std::string, 9> texts;
        Corner<double>* corners[] = {&triangle.value.p1, &triangle.value.p2, &triangle.value.p3};
        for (std::size_t c = 0; c < 3; ++c) {
            *corners[c] = reprojection(*corners[c], file.name + " line " + std::to_string(triangle.line));
            texts[3 * c] = ExactText(corners[c]->x);
            texts[3 * c + 1] = ExactText(corners[c]->y);
            texts[3 * c + 2] = std::string(items[3 * c + 2]);
        }
        triangle.text = TriangleTexts(texts);
    }
    Reproject(file.breaklines, reprojection, file.name);
    Reproject(file.boundaries, reprojection, file.name);
    // Goes by vertex and not by triangle, so a corner that several triangles share is moved
    // exactly once. Only x and y are replaced; the height stays.
    for (std::size_t v = 0; v < file.mesh.Vertices(); ++v) {
        const Corner<double> at = reprojection(file.mesh.At(survey::VertexIndex(v)), file.name);
        file.mesh.x[v] = at.x;
        file.mesh.y[v] = at.y;
    }
    file.crs = crs;
}

std::vector<survey::Polyline> ReadLinesFile(const fs::path& file, LineUse use, const std::string& part) {
    RequireRegularInput(file, "a file of lines (text, GIS or LandXML)");
    const std::string extension = Lower(file.extension().string());
    std::vector<survey::Polyline> lines;
    if (extension == ".xml") {
        lines = LandXmlLinesOf(file, use, part);
    } else if (IsGisInput(extension)) {
        // The same call for breaklines and boundaries; `part` names the layer.
        lines = GisLinesOf(file, part);
    } else if (!part.empty()) {
        // A text file has no parts, so a part given for one is an error and not passed over.
        Fail("--" + std::string(use == LineUse::Breaklines ? "breaklines" : "boundary") +
             "-layer names a layer of a GIS file or a surface of a LandXML file; " + InputName(file) +
             " is neither");
    } else {
        lines = ReadLineFile(ReadInputBytes(file), InputName(file));
    }
    // A boundary has to enclose an area and is closed into rings; breaklines are returned as read,
    // open ones included.
    return use == LineUse::Boundary ? ClosedRings(std::move(lines)) : lines;
}

// Hands the surface's triangle file to `put` in one or more pieces, to be joined in the order they
// come. A mesh without triangles leads to no call at all.
void TinFileBlocks(const Surface& surface, const BlockSink& put) {
    // Made when asked for: a job that only reads the triangles never pays
    // for it. A TIN kept as a mesh is written a block of triangles at a time.
    if (surface.triangles.empty()) {
        // Limits how many triangles have their texts in memory at once; 10000 triangles go out as
        // 4096, 4096 and 1808.
        constexpr std::size_t Block = 4096;
        for (std::size_t first = 0; first < surface.mesh.triangles.size(); first += Block)
            put(TriangleExchangeFile(UserTrianglesOf(surface, first, Block), surface.name, std::nullopt));
        return;
    }
    // A surface triangulated by TIN passes on the text TIN wrote, unchanged; one by the survey has
    // no such text, so it is made from the triangle list.
    if (!surface.bySurvey) return put(surface.tinFile);
    put(TriangleExchangeFile(surface.triangles, surface.name, std::nullopt));
}

std::string TinFileOf(const Surface& surface) {
    std::string file;
    TinFileBlocks(surface, [&file](std::string_view block) { file.append(block); });
    return file;
}

// One or the other and not their sum, because a surface from the survey triangulation holds the
// same triangles in both forms.
std::size_t TriangleCount(const Surface& surface) {
    return surface.triangles.empty() ? surface.mesh.triangles.size() : surface.triangles.size();
}

// Joins the fourth and fifth text of each point, with a space only when both are there: "P1" and
// "edge" give "P1 edge". The labels match the points by index, so a point without one keeps an
// empty entry.
std::vector<std::string> PointLabels(const PointList& points) {
    std::vector<std::string> labels;
    bool labelled = false;
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        const std::array<std::string_view, 5> texts = PointTexts(points, i);
        std::string label(texts[3]);
        if (!texts[3].empty() && !texts[4].empty()) label += ' ';
        label += texts[4];
        labelled = labelled || !label.empty();
        labels.push_back(std::move(label));
    }
    // With no label at all the list is returned empty, so a caller can tell by its size whether
    // there is anything to show.
    if (!labelled) labels.clear();
    return labels;
}

// Triangles from the file are moved over without a run of the tool. Points go to the survey
// triangulation or to TIN; both ways fill the triangle list, which the CON, TRN and VOL runs read.
Surface SurfaceOf(SurfaceFile file, const TinOptions& options, const JobSettings& settings) {
    Surface surface;
    surface.name = file.name;
    surface.part = file.part;
    if (file.kind == UserFileKind::Triangles) {
        surface.triangles = std::move(file.triangles);
        return surface;
    }
    surface.fromPoints = true;
    surface.written = std::move(file.points);
    // Refers to the list in its new place, as file.points has been moved from. The survey
    // triangulation may empty this list, so the count and the values are taken before it runs.
    const PointList& points = surface.written;
    const std::size_t count = points.start.size();
    surface.pointCount = count;
    surface.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) surface.points.push_back(PointValue(points, i));
    // The TIN run is given points and nothing else, so lines call for the survey triangulation
    // just as too many points do. This steers the automatic choice only; a method the caller names
    // is followed.
    const bool beyondTin = count > std::size_t(TinPointCapacity) || options.HasLines();
    if (options.method == TinMethod::Survey || (options.method == TinMethod::Automatic && beyondTin)) {
        TriangulateBySurvey(surface, points, options);
        // The runs of the tool take the triangles with their texts.
        surface.triangles = UserTrianglesOf(surface, 0, surface.mesh.triangles.size());
        if (settings.progress != nullptr) settings.progress->Points(count);
        return surface;
    }
    surface.limits = TinInputLimits(points, surface.name);
    const RunOutcome tin = CallTool(Call("TIN", {std::to_string(count)}, PointExchangeFile(points), settings));
    // Kept as TIN wrote it, because TinFileBlocks gives out this text.
    surface.tinFile = ResultFile(tin, TriangleFileName);
    surface.triangles = ReadUserTriangles(surface.tinFile, "TIN's triangles of " + surface.name, Precision::Double);
    Trace(settings, tin, std::to_string(surface.triangles.size()) + " triangles");
    if (settings.progress != nullptr) settings.progress->Points(count);
    return surface;
}

void Extent::Include(const Corner<double>& c) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
    minZ = std::min(minZ, c.z);
    maxZ = std::max(maxZ, c.z);
}

// Goes over the triangle list and not the mesh; a surface with an empty list gives the Extent as
// it was constructed.
Extent ExtentOf(const Surface& surface) {
    Extent e;
    for (const UserTriangle& t : surface.triangles) {
        for (const Corner<double>& c : {t.value.p1, t.value.p2, t.value.p3}) e.Include(c);
    }
    return e;
}

// Takes the list when there is one and the mesh otherwise, so it also serves a surface that is
// kept only as a mesh.
std::vector<Triangle<double>> CornersOf(const Surface& surface) {
    if (surface.triangles.empty()) return survey::TrianglesOf(surface.mesh);
    return CornersOf(surface.triangles);
}

// Runs CON on as many batches as its capacity asks for, joins their segments into one text and
// gives them all to ENH in a single run, so that a line crossing from one batch to another can
// still be joined.
ContoursJob RunContours(const Surface& surface, const std::optional<Interval>& interval,
                        const JobSettings& settings) {
    ContoursJob job;
    if (interval) {
        job.interval = *interval;
    } else {
        const Extent e = ExtentOf(surface);
        // The floor of 1e-3 gives a flat surface a positive interval; the text is rounded first
        // and the value read from it, so CON is given the number the job reports.
        job.interval = {NumberOf(RoundText(RoundStep(std::max(e.maxZ - e.minZ, 1e-3) / ContourLevels)))};
    }
    // Triangles that cut no level are left out: they add no segment.
    std::vector<ToolCall> calls;
    for (const std::vector<UserTriangle>& part :
         ContourBatches(surface.triangles, job.interval.dz.text, std::size_t(ContourTriangleCapacity), true)) {
        calls.push_back(Call("CON", {std::to_string(part.size()), job.interval.dz.text},
                             TriangleExchangeFile(part, surface.name, std::nullopt), settings));
    }
    ProgressRuns progress(settings.progress.get(), "CON");
    for (const RunOutcome& con : RunSideBySide(std::move(calls), settings.workers, &progress)) {
        const std::string& segments = ResultFile(con, ContourFileName);
        job.contourFile += segments;
        ++job.runs;
        // Counting the segments is a pass of its own, made only when traced.
        if (settings.trace != nullptr)
            Trace(settings, con, std::to_string(SplitRecords(segments).size()) + " segments");
    }
    if (settings.progress) settings.progress->Finish();
    // Each segment as two point records, the numbers as CON wrote them.
    std::string points = "CONTOUR SEGMENTS\r\n";
    const std::vector<std::string> records = SplitRecords(job.contourFile);
    job.segments = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A segment is six numbers, x, y and z of each end. They are parsed to check them, but the
        // texts are passed on, so ends that CON wrote alike stay alike for ENH.
        const RecordNumbers ends =
            ReadRecordNumbers(records[i], 6, "segment " + std::to_string(i + 1) + " of CON", Precision::Double);
        points += ends.text[0] + " " + ends.text[1] + " " + ends.text[2] + "\r\n" + ends.text[3] + " " +
                  ends.text[4] + " " + ends.text[5] + "\r\n";
    }
    // With no segment there is nothing to join, so ENH is not run and the polylines stay empty.
    if (job.segments == 0) return job;
    // ENH counts points, hence two for each segment.
    const RunOutcome enh = CallTool(Call("ENH", {std::to_string(2 * job.segments)}, std::move(points), settings));
    job.polylineFile = ResultFile(enh, PointFileName);
    job.polylines = ParsePolylineFile(job.polylineFile, "ENH's polylines");
    Trace(settings, enh, std::to_string(job.polylines.size()) + " polylines");
    return job;
}

// Compares two surfaces on one grid over their overlap or a given area. The order matters: the
// difference is the first less the second, so swapping them turns cut into fill.
VolumeJob RunVolume(const Surface& first, const Surface& second, const std::optional<Area>& area,
                    const std::optional<Number>& step, const JobSettings& settings) {
    VolumeJob job;
    const Extent a = ExtentOf(first);
    const Extent b = ExtentOf(second);
    // The overlap runs from the larger minimum to the smaller maximum: 0 .. 100 and 60 .. 150
    // share 60 .. 100.
    const double minX = std::max(a.minX, b.minX), maxX = std::min(a.maxX, b.maxX);
    const double minY = std::max(a.minY, b.minY), maxY = std::min(a.maxY, b.maxY);
    // The comparison is strict, so surfaces that only touch along an edge count as apart.
    if (!area && !(minX < maxX && minY < maxY)) {
        Fail(first.name + " and " + second.name + " do not overlap, so there is no volume between them");
    }
    // Rounded up, so at most 50 cells: a longer side of 180 gives 3.6, a step of 5 and 36 cells.
    const Number stepNumber =
        step ? *step : NumberOf(RoundText(RoundStep(std::max(maxX - minX, maxY - minY) / VolumeCellsAcross)));
    job.grid = Choose(minX, minY, maxX, maxY, area, stepNumber, Nodes::CellCentres);

    const std::size_t n = first.triangles.size() + second.triangles.size();
    std::vector<std::string> parameters = {std::to_string(n)};
    const std::vector<std::string> grid = job.grid.grid.Parameters();
    parameters.insert(parameters.end(), grid.begin(), grid.end());
    parameters.push_back(FirstLabel);
    // VOL reads heights in single precision, and only their differences count:
    // taken from a whole metre below both surfaces they keep their millimetres.
    const std::int64_t heights = HeightOffsetFor(std::min(a.minZ, b.minZ));
    // Both surfaces must be written with the same height offset; it then drops out of their
    // difference.
    std::string input = TriangleExchangeFile(first.triangles, first.name, std::string(FirstLabel), heights);
    input += TriangleExchangeFile(second.triangles, second.name, std::string(SecondLabel), heights);
    job.run = CallTool(Call("VOL", parameters, std::move(input), settings));
    Trace(settings, job.run, "written back: " + job.run.writtenBack);
    job.differences = ParsePointFile(ResultFile(job.run, PointFileName), "VOL's grid");

    // These figures come from VOL's own statement, while the sums below are added up here from the
    // nodes it wrote.
    const StatedVolumes stated = StateVolumes(job.run.volumes->above, job.run.volumes->below);
    job.cut = stated.cut;
    job.fill = stated.fill;
    job.net = stated.net;
    job.sums = SumNodes(job.differences, double(job.grid.plan.step));
    job.outside = MissingNodes(job.grid.plan, job.differences);
    return job;
}

// Resamples a surface on a regular grid. Without a step it searches for a fine one whose cells
// still fit the number of triangles TRN writes.
ResampleJob RunResample(const Surface& surface, const std::optional<Area>& area, const std::optional<Number>& step,
                        const JobSettings& settings) {
    ResampleJob job;
    const Extent e = ExtentOf(surface);
    Number stepNumber;
    if (step) {
        stepNumber = *step;
    } else {
        // As fine as the triangles TRN writes allow: two a cell.
        const std::int64_t fitting = TrnMostTrianglesWritten / 2;
        // Start below the step that gives that many cells over the whole
        // extent: the centred grid keeps half a step clear of each edge.
        double value = RoundUpTwoDigits(std::max(
            0.7 * std::sqrt(std::max(e.maxX - e.minX, 1e-3) * std::max(e.maxY - e.minY, 1e-3) / double(fitting)),
            1e-3));
        // Each turn adds five percent and rounds up to two digits, so the step grows every time
        // and the cells become fewer: 1.3 becomes 1.365 and then 1.4.
        for (;;) {
            stepNumber = NumberOf(RoundText(value));
            if (Choose(e.minX, e.minY, e.maxX, e.maxY, area, stepNumber, Nodes::OnMultiples).plan.Cells() <=
                fitting)
                break;
            value = RoundUpTwoDigits(value * 1.05);
        }
    }
    job.grid = Choose(e.minX, e.minY, e.maxX, e.maxY, area, stepNumber, Nodes::OnMultiples);
    std::vector<std::string> parameters = {std::to_string(surface.triangles.size())};
    const std::vector<std::string> grid = job.grid.grid.Parameters();
    parameters.insert(parameters.end(), grid.begin(), grid.end());
    const RunOutcome trn = CallTool(
        Call("TRN", parameters, TriangleExchangeFile(surface.triangles, surface.name, std::nullopt), settings));
    // TRN can end without a triangle, and that is a valid outcome: the run is asked first, and the
    // file and the list stay empty.
    if (!TrnWroteNothing(trn)) {
        job.triangleFile = ResultFile(trn, TriangleFileName);
        job.triangles = TrianglesOf(job.triangleFile, "TRN's triangles");
    }
    Trace(settings, trn, std::to_string(job.triangles.size()) + " triangles");
    Append(job.limits, TrnOutputLimits(job.grid.plan, job.triangles));
    // The limit TRN reports on its console is judged against the corners it was given, so this one
    // needs the input surface and not the result.
    if (auto report = TrnRejectedLimit(trn.console, CornersOf(surface))) job.limits.push_back(std::move(*report));
    return job;
}

// Neighbouring triangles share corners, so each node is kept once, at the first corner that names
// it, and the nodes come in the order the triangles do. A corner that matches no node is left out.
std::vector<Corner<double>> GridNodes(const GridPlan& grid, const std::vector<Triangle<double>>& triangles) {
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    std::vector<Corner<double>> nodes;
    for (const Triangle<double>& t : triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
            const std::optional<NodeIndex> at = NodeOf(grid, c.x, c.y);
            if (at && seen.insert({at->row, at->column}).second) nodes.push_back(c);
        }
    }
    return nodes;
}

}  // namespace scarpix::host
