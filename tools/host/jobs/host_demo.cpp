/*
 * Runs a fixed chain of jobs on two sample files, writing each result into one output directory
 * and a line about it to the log. The terrain is triangulated once and then feeds the contours,
 * the resampled grid and the volume; the design is loaded just before the volume, the first step
 * to need it. Steps run in order and a failure leaves by exception, so the files written before it
 * stay on disk. Both drawings are kept as SVG text until the end, where the optional PNGs are
 * rendered from that same text.
 */
#include "host/jobs/host_demo.h"

#include <algorithm>
#include <iomanip>
#include <limits>

#include "exchange/exchange_file.h"
#include "host/base/host_text.h"
#include "host/drawing/svg_picture.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/pictures.h"
#include "host/process/host_process.h"
#include "host/process/png_render.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// An upper limit on the cells, since RoundStep rounds the step up: a longer side of 100 gives 100
// / 24 = 4.17, hence a step of 5 and 20 cells.
constexpr int VolCellsAcross = 24;  // fine enough to show the cut and fill

// Each setw holds for one output only, so every padded column sets its own; std::left stays set on
// the caller's stream. A text longer than its column is not cut, it pushes the rest to the right.
void Report(std::ostream& log, const std::string& keyword, const std::string& input, const std::string& result,
            const std::string& file) {
    log << "  " << std::left << std::setw(6) << keyword << std::setw(34) << input << "-> " << std::setw(30)
        << result << file << "\n";
}

// Indented to sit beneath a step's line, so it has to follow the Report of that step. An empty
// list writes nothing.
void ReportLimits(std::ostream& log, const std::vector<LimitReport>& limits) {
    for (const LimitReport& limit : limits) log << "        limit: " << limit.text << "\n";
}

}  // namespace

fs::path RunDemo(const DemoRequest& request, std::ostream& log) {
    const fs::path terrainFile = request.samples / "terrain.xyz";
    const fs::path designFile = request.samples / "design.xyz";
    const fs::path& out = request.out;
    std::error_code error;
    // The overload with an error code does not throw, so a failure can be reported with the path;
    // a directory that exists already is no error.
    fs::create_directories(out, error);
    if (error) Fail("cannot make the directory " + out.string() + ": " + error.message());
    JobSettings settings;
    settings.scarpix = request.scarpix;
    settings.timeoutSeconds = request.timeoutSeconds;
    // Comes before the first sample is read, so a failure here leaves no result file behind.
    RequireScarpix(settings.scarpix);
    log << "Scarpix demo on " << terrainFile.string() << " and " << designFile.string() << "\n";

    // TIN on the terrain: the surface every later command works on.
    const Surface terrain = LoadSurface(terrainFile, Precision::Single, settings);
    WriteFileBytes(out / "terrain.3df", TinFileOf(terrain));
    Report(log, "TIN", std::to_string(terrain.pointCount) + " points of terrain.xyz",
           std::to_string(terrain.triangles.size()) + " triangles", "terrain.3df");
    ReportLimits(log, terrain.limits);

    // CON on batches its capacity takes, ENH on all segments at once.
    const ContoursJob contours = RunContours(terrain, std::nullopt, settings);
    WriteFileBytes(out / "contours.3df", contours.contourFile);
    WriteFileBytes(out / "contour-lines.xyz", contours.polylineFile);
    Report(log, "CON", "interval " + contours.interval.dz.text + ", " + std::to_string(contours.runs) + " run(s)",
           std::to_string(contours.segments) + " contour segments", "contours.3df");
    std::size_t vertices = 0;
    for (const auto& polyline : contours.polylines) vertices += polyline.size();
    Report(log, "ENH", std::to_string(2 * contours.segments) + " segment ends",
           std::to_string(contours.polylines.size()) + " polylines, " + std::to_string(vertices) + " vertices",
           "contour-lines.xyz");

    // TRN: the terrain resampled on a regular grid over its extent.
    const ResampleJob grid = RunResample(terrain, std::nullopt, std::nullopt, settings);
    // Written even when TRN gave no triangle: RunResample then leaves this text empty, and the log
    // line says so.
    WriteFileBytes(out / "terrain-grid.3df", grid.triangleFile);
    Report(
        log, "TRN", "grid step " + grid.grid.grid.step.text,
        grid.triangles.empty() ? std::string("no triangle") : std::to_string(grid.triangles.size()) + " triangles",
        "terrain-grid.3df");
    ReportLimits(log, grid.limits);
    Picture gridPicture = PictureOf(terrain, grid);
    gridPicture.title = "Scarpix demo: terrain.xyz resampled by TRN on a grid of step " + grid.grid.grid.step.text;
    gridPicture.date = request.date;
    gridPicture.units = request.units;
    // Held in a variable because the PNG branch at the end renders this text again.
    const std::string gridSvg = RenderSvg(gridPicture);
    WriteFileBytes(out / "terrain-grid.svg", gridSvg);

    // VOL: the design surface joins the terrain; the terrain comes first, so
    // a positive difference is ground to cut away and a negative one ground
    // to fill.
    const Surface design = LoadSurface(designFile, Precision::Single, settings);
    WriteFileBytes(out / "design.3df", TinFileOf(design));
    Report(log, "TIN", std::to_string(design.pointCount) + " points of design.xyz",
           std::to_string(design.triangles.size()) + " triangles", "design.3df");
    // The step follows the design's own extent, not its overlap with the terrain. The floor of
    // 1e-3 keeps the value positive for the logarithm in RoundStep.
    const Extent e = ExtentOf(design);
    const Number volStep =
        NumberOf(ShortestText(RoundStep(std::max({e.maxX - e.minX, e.maxY - e.minY, 1e-3}) / VolCellsAcross)));
    const VolumeJob volume = RunVolume(terrain, design, std::nullopt, volStep, settings);
    WriteFileBytes(out / "difference.xyz", ResultFile(volume.run, PointFileName));
    WriteFileBytes(out / "vol-command.txt", ResultFile(volume.run, CommandFileName));
    Report(log, "VOL", "grid step " + volStep.text + ", terrain first",
           std::to_string(volume.differences.size()) + " grid points", "difference.xyz");
    ReportLimits(log, volume.limits);
    // The volumes as the drawing states them: summed from VOL's nodes.
    const StatedVolumes stated = StateSums(volume.sums.cut, volume.sums.fill);
    // These figures come from the sums over the grid nodes, not from the cut and fill that
    // RunVolume takes from VOL's own statement.
    log << "        cut (terrain above the design): " << stated.cut << "   fill (terrain below): " << stated.fill
        << "   net: " << stated.net << "\n";

    Picture picture = PictureOf(terrain, design, volume, &contours);
    picture.title = "Scarpix demo: terrain.xyz, its contour lines, and the cut and fill for design.xyz";
    picture.date = request.date;
    picture.units = request.units;
    fs::path svg = out / "demo.svg";
    const std::string demoSvg = RenderSvg(picture);
    WriteFileBytes(svg, demoSvg);
    // Reached after both SVG files are on disk, so a failing renderer costs the PNGs only.
    if (request.png) {
        WriteFileBytes(out / "demo.png", RenderPng(demoSvg, out / "demo.png"));
        WriteFileBytes(out / "terrain-grid.png", RenderPng(gridSvg, out / "terrain-grid.png"));
        log << "rendered: " << (out / "demo.png").string() << "\n";
    }
    log << "picture: " << svg.string() << "\n"
        << "(and the TRN grid: " << (out / "terrain-grid.svg").string() << ")\n";
    return svg;
}

}  // namespace scarpix::host
