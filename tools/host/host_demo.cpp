/*
 * Runs a fixed chain of scarpix commands on two sample point files and leaves the files of every
 * step and two pictures in one directory. RunDemo goes through the chain once from top to bottom:
 * RunStep runs a command and stores its result, and later steps read files stored by earlier ones,
 * so the order matters. Contour interval and grid steps are derived from the extents of the points
 * by RoundStep, RoundUpTwoDigits and CentredRange. Triangles, contour lines and differences stay
 * in memory until the last picture is drawn. A surface without triangles ends the chain through
 * Fail.
 */
#include "host/host_demo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>

#include "exchange/exchange_file.h"
#include "host/host_files.h"
#include "host/host_rewrite.h"
#include "host/host_run.h"
#include "host/svg_picture.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The labels tell the two surfaces apart once they share a file. This one is also the last
// parameter of VOL, where it names the surface the other is taken from.
const char* const TerrainLabel = "TERRAIN";
const char* const DesignLabel = "DESIGN";
// The step is at least an eighth of the longer side, so at most 8 steps fit into it; CentredRange
// takes one away, and 7 x 7 cells at two triangles each make 98.
constexpr int TrnCellsAcross = 8;   // at most 7 x 7 cells inside: below TRN's 102 triangles
constexpr int VolCellsAcross = 24;  // fine enough to show the cut and fill
constexpr int ContourLevels = 10;

// Starts inside out, so the first point replaces every bound without a special case. For no points
// it stays that way, with a width of minus infinity.
struct Extent {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double minZ = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    double maxZ = -std::numeric_limits<double>::infinity();
};

Extent ExtentOf(const std::vector<Corner<double>>& points) {
    Extent e;
    for (const Corner<double>& p : points) {
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxY = std::max(e.maxY, p.y);
        e.minZ = std::min(e.minZ, p.z);
        e.maxZ = std::max(e.maxZ, p.z);
    }
    return e;
}

// A parameter as the shortest text that reads back as the same number.
std::string Parameter(double value) {
    // to_chars takes no notice of the locale, so the decimal mark is always a point. It writes no
    // closing zero, which is why the string is built up to result.ptr. The shortest form may have
    // an exponent: 0.0001 becomes "1e-04". The 64 characters are ample for any double, so the
    // error code is not looked at.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Drops the labels; `name` serves the messages of the parser.
std::vector<Triangle<double>> Corners(const std::string& bytes, const std::string& name) {
    std::vector<Triangle<double>> corners;
    for (const LabelledTriangle& t : ParseTriangleFile(bytes, name)) corners.push_back(t.corners);
    return corners;
}

// Grid nodes `step` apart, centred between low and high, at least half a
// step inside, so that none sits on the edge of the surface. The end lies
// half a step beyond the last node: the count of cells is truncated from a
// single-precision quotient, which must not lose the last cell to rounding.
struct GridRange {
    // The first node and the upper bound handed to the command; the bound itself is not a node.
    double first;
    double end;
};

// From 0 to 100 with step 13, 7 whole steps fit and one is given up, leaving 6 cells: the nodes
// run from 11 to 89 and the end is 95.5. Giving up one step is what guarantees the margin: with
// step 10 the nodes run from 5 to 95. A side shorter than two steps would give zero or minus one
// cells; the lower limit of 0 then leaves one node in the middle.
GridRange CentredRange(double low, double high, double step) {
    const double width = high - low;
    const double cells = std::max(std::floor(width / step) - 1, 0.0);
    const double first = low + (width - cells * step) / 2;
    return {first, first + (cells + 0.5) * step};
}

// The value rounded up to two significant digits.
double RoundUpTwoDigits(double value) {
    const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1);
    return std::ceil(value / unit) * unit;
}

// Holds references only, so the log and the request must outlive it; RunDemo makes it from its own
// arguments.
struct Step {
    std::ostream& log;
    const DemoRequest& request;
};

enum class Input { Points, Triangles };

// Runs one command of the chain and keeps its result file in the demo folder.
RunOutcome RunStep(const Step& step, const std::string& keyword, std::vector<std::string> parameters, Input input,
                   const fs::path& file, const char* resultFile, const std::string& keptAs) {
    // The conditional below yields the field itself, so the file is assigned to either points or
    // triangles and the other stays empty. No label is set, as the triangle files handed in were
    // labelled by the rewrite before.
    RunRequest run;
    run.keyword = keyword;
    run.parameters = std::move(parameters);
    (input == Input::Points ? run.points : run.triangles) = file;
    run.scarpix = step.request.scarpix;
    run.timeoutSeconds = step.request.timeoutSeconds;
    RunOutcome outcome = RunCommand(run);
    for (const std::string& note : outcome.notes) step.log << "        note: " << note << "\n";
    // The result gets a name of its own for each step: TIN and TRN both deliver TriangleFileName,
    // so copies under that name would overwrite one another.
    WriteFileBytes(step.request.out / keptAs, ResultFile(outcome, resultFile));
    return outcome;
}

// setw widens a short text but never cuts a long one, so a long entry moves the rest of its line
// to the right. It applies to the next item only and is repeated for each column, while std::left
// stays in force.
void Report(std::ostream& log, const std::string& keyword, const std::string& input, const std::string& result,
            const std::string& file) {
    log << "  " << std::left << std::setw(6) << keyword << std::setw(34) << input << "-> " << std::setw(30) << result
        << file << "\n";
}

}  // namespace

double RoundStep(double value) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= value) return factor * power;
    }
    return 10 * power;
}

fs::path RunDemo(const DemoRequest& request, std::ostream& log) {
    const fs::path terrainFile = request.samples / "terrain.xyz";
    const fs::path designFile = request.samples / "design.xyz";
    const fs::path& out = request.out;
    std::error_code error;
    // With the error code argument a failure does not throw, so the message can name the
    // directory. A directory that exists already is no error.
    fs::create_directories(out, error);
    if (error) Fail("cannot make the directory " + out.string() + ": " + error.message());
    const Step step{log, request};
    log << "Scarpix demo on " << terrainFile.string() << " and " << designFile.string() << "\n";

    // TIN on the terrain: the surface every later command works on.
    const std::vector<Corner<double>> terrainPoints =
        ParsePointFile(ReadFileBytes(terrainFile), terrainFile.string());
    // The count comes from the parsed points, so the header record is not in it, and a file that
    // cannot be parsed stops the demo before scarpix is started.
    const RunOutcome tin = RunStep(step, "TIN", {std::to_string(terrainPoints.size())}, Input::Points, terrainFile,
                                   TriangleFileName, "terrain.3df");
    const std::string& tinTriangles = ResultFile(tin, TriangleFileName);
    const std::vector<Triangle<double>> terrain = Corners(tinTriangles, "terrain.3df");
    Report(log, "TIN", std::to_string(terrainPoints.size()) + " points of terrain.xyz",
           std::to_string(terrain.size()) + " triangles", "terrain.3df");
    // Tested after the report, so the log shows the count of 0 before the chain ends.
    if (terrain.empty()) Fail("TIN wrote no triangle for " + terrainFile.string() + ", so the chain stops here");

    // The readers' rewrite: CON, TRN and VOL need a separator after the
    // ninth number; the label makes the terrain the first surface of VOL.
    const std::string labelledTerrain = RewriteTriangleFile(tinTriangles, "terrain.3df", TerrainLabel);
    WriteFileBytes(out / "terrain-readers.3df", labelledTerrain);
    Report(log, "host", std::string("rewrite, label \"") + TerrainLabel + "\"",
           std::to_string(terrain.size()) + " triangles", "terrain-readers.3df");

    // CON: about ten contour levels over the height range.
    const Extent ground = ExtentOf(terrainPoints);
    // Rounding up makes ten the upper target rather than the count: a height range of 37 gives
    // 3.7, so an interval of 5 and seven or eight levels. The lower limit of 1e-3 keeps level
    // ground from passing zero to the logarithm in RoundStep.
    const double interval = RoundStep(std::max(ground.maxZ - ground.minZ, 1e-3) / ContourLevels);
    const std::string triangleCount = std::to_string(terrain.size());
    const RunOutcome con = RunStep(step, "CON", {triangleCount, Parameter(interval)}, Input::Triangles,
                                   out / "terrain-readers.3df", ContourFileName, "contours.3df");
    const auto segments = ParseSegmentFile(ResultFile(con, ContourFileName), "contours.3df");
    Report(log, "CON", "interval " + Parameter(interval), std::to_string(segments.size()) + " contour segments",
           "contours.3df");

    // ENH: each segment as two point records, joined into contour lines.
    std::vector<std::string> segmentPoints = {"CONTOUR SEGMENTS"};
    // Both ends of a segment go out one after the other, so after the header each pair of records
    // is one segment, and n segments make 2n records.
    for (const auto& [a, b] : segments) {
        for (const Corner<double>& end : {a, b}) {
            segmentPoints.push_back(CompactFixed(end.x, 6) + " " + CompactFixed(end.y, 6) + " " +
                                    CompactFixed(end.z, 6));
        }
    }
    WriteFileBytes(out / "contour-segments.xyz", JoinRecords(segmentPoints));
    // Takes off the header record. When there are no segments this is 0, and ENH is given 1 as its
    // count while the log still says 0.
    const std::size_t ends = segmentPoints.size() - 1;
    const RunOutcome enh = RunStep(step, "ENH", {std::to_string(std::max<std::size_t>(ends, 1))}, Input::Points,
                                   out / "contour-segments.xyz", PointFileName, "contour-lines.xyz");
    const auto polylines = ParsePolylineFile(ResultFile(enh, PointFileName), "contour-lines.xyz");
    std::size_t vertices = 0;
    for (const auto& polyline : polylines) vertices += polyline.size();
    Report(log, "ENH", std::to_string(ends) + " segment ends",
           std::to_string(polylines.size()) + " polylines, " + std::to_string(vertices) + " vertices",
           "contour-lines.xyz");

    // TRN: the terrain resampled on a regular grid over its extent.
    const double trnStep =
        RoundUpTwoDigits(std::max({ground.maxX - ground.minX, ground.maxY - ground.minY, 1e-3}) / TrnCellsAcross);
    // Both axes use the one step derived from the longer side. For a terrain of 100 by 40 it is
    // 13, which gives 6 cells across and 2 up, the latter starting 7 inside the edge.
    const GridRange trnX = CentredRange(ground.minX, ground.maxX, trnStep);
    const GridRange trnY = CentredRange(ground.minY, ground.maxY, trnStep);
    const RunOutcome trn =
        RunStep(step, "TRN",
                {triangleCount, Parameter(trnX.first), Parameter(trnY.first), Parameter(trnX.end),
                 Parameter(trnY.end), Parameter(trnStep)},
                Input::Triangles, out / "terrain-readers.3df", TriangleFileName, "terrain-grid.3df");
    // TRN leaves its result under the name its input had, so a text equal to trn.input means that
    // no triangle was written. Without the comparison the terrain's own triangles would be
    // counted, and drawn in the picture below, as if they were the grid.
    const std::string& grid = ResultFile(trn, TriangleFileName);
    Report(log, "TRN", "grid step " + Parameter(trnStep),
           grid == trn.input ? std::string("no triangle") : std::to_string(SplitRecords(grid).size()) + " triangles",
           "terrain-grid.3df");
    Picture gridPicture;
    gridPicture.title = "Scarpix demo: terrain.xyz resampled by TRN on a grid of step " + Parameter(trnStep);
    gridPicture.points = terrainPoints;
    if (grid != trn.input) gridPicture.triangles = Corners(grid, "terrain-grid.3df");
    WriteFileBytes(out / "terrain-grid.svg", RenderSvg(gridPicture));

    // VOL: the design surface, triangulated and labelled, joins the terrain
    // in one triangle file; the terrain comes first, so a positive
    // difference is ground to cut away and a negative one ground to fill.
    const std::vector<Corner<double>> designPoints = ParsePointFile(ReadFileBytes(designFile), designFile.string());
    const RunOutcome designTin = RunStep(step, "TIN", {std::to_string(designPoints.size())}, Input::Points,
                                         designFile, TriangleFileName, "design.3df");
    const std::string& designTriangles = ResultFile(designTin, TriangleFileName);
    const std::size_t designCount = SplitRecords(designTriangles).size();
    Report(log, "TIN", std::to_string(designPoints.size()) + " points of design.xyz",
           std::to_string(designCount) + " triangles", "design.3df");
    if (designCount == 0) Fail("TIN wrote no triangle for " + designFile.string() + ", so the chain stops here");
    // The terrain text already carries its label from the first rewrite, so only the design is
    // rewritten here.
    const std::string surfaces = labelledTerrain + RewriteTriangleFile(designTriangles, "design.3df", DesignLabel);
    WriteFileBytes(out / "surfaces.3df", surfaces);
    Report(log, "host", std::string("rewrite, label \"") + DesignLabel + "\", join",
           std::to_string(terrain.size() + designCount) + " triangles", "surfaces.3df");

    // The grid covers the design's extent and not the terrain's, as the difference needs both
    // surfaces. A pad 60 wide gives 60 / 24 = 2.5, which RoundStep keeps, and so 23 cells starting
    // 1.25 inside the edge.
    const Extent pad = ExtentOf(designPoints);
    const double volStep = RoundStep(std::max({pad.maxX - pad.minX, pad.maxY - pad.minY, 1e-3}) / VolCellsAcross);
    const GridRange volX = CentredRange(pad.minX, pad.maxX, volStep);
    const GridRange volY = CentredRange(pad.minY, pad.maxY, volStep);
    const RunOutcome vol =
        RunStep(step, "VOL",
                {std::to_string(terrain.size() + designCount), Parameter(volX.first), Parameter(volY.first),
                 Parameter(volX.end), Parameter(volY.end), Parameter(volStep), TerrainLabel},
                Input::Triangles, out / "surfaces.3df", PointFileName, "difference.xyz");
    // The command file as the run left it is kept beside the other results.
    WriteFileBytes(out / "vol-command.txt", ResultFile(vol, CommandFileName));
    const std::vector<Corner<double>> differences = ParsePointFile(ResultFile(vol, PointFileName), "difference.xyz");
    Report(log, "VOL", "grid step " + Parameter(volStep) + ", \"" + TerrainLabel + "\" first",
           std::to_string(differences.size()) + " grid points", "difference.xyz");
    log << "        cut (terrain above the design): " << vol.volumes->above
        << "   fill (terrain below): " << vol.volumes->below << "\n";

    // Uses the triangles as TIN made them and not the TRN grid, which has its picture already. The
    // step given to VOL is passed on, so each square is as wide as the grid's spacing.
    Picture picture;
    picture.title = "Scarpix demo: terrain.xyz, its contour lines, and the cut and fill for design.xyz";
    picture.points = terrainPoints;
    picture.triangles = terrain;
    picture.polylines = polylines;
    picture.grid = differences;
    picture.gridStep = volStep;
    picture.volumes = std::pair{vol.volumes->above, vol.volumes->below};
    fs::path svg = out / "demo.svg";
    WriteFileBytes(svg, RenderSvg(picture));
    log << "picture: " << svg.string() << "\n"
        << "(and the TRN grid: " << (out / "terrain-grid.svg").string() << ")\n";
    return svg;
}

}  // namespace scarpix::host
