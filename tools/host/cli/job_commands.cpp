// The whole jobs: tin, contours, volume and grid. Each reads its options,
// runs its job, says what it did, delivers the result and draws it.
#include <algorithm>

#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/cli/options.h"
#include "host/files/dxf_writer.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/pictures.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The surface as the summary names it, with the column order its points
// were read in: a file read in the wrong order shows here.
std::string SurfaceText(const Surface& surface) {
    return surface.name + (surface.part.empty() ? std::string() : " " + surface.part) + " (" +
           (surface.fromPoints ? "TIN of " + Plural(surface.pointCount, "point", "points") + ": " : std::string()) +
           Plural(surface.triangles.size(), "triangle", "triangles") + ")" +
           (surface.columns.empty() ? std::string() : ", columns " + surface.columns);
}

std::string GridText(const Grid& grid) {
    const Area& a = grid.area;
    return "from (" + a.x0.text + ", " + a.y0.text + ") to (" + a.xe.text + ", " + a.ye.text + "), step " +
           grid.step.text;
}

Limits Joined(Limits limits, const Limits& more) {
    limits.insert(limits.end(), more.begin(), more.end());
    return limits;
}

void SayVolumes(const Console& console, const VolumeJob& job) {
    if (console.quiet) return;
    const std::size_t width = std::max({job.cut.size(), job.fill.size(), job.net.size()});
    const auto line = [&](const char* name, const std::string& value, const char* meaning) {
        console.out << name << std::string(width - std::min(width, value.size()) + 1, ' ') << value << "   "
                    << meaning << "\n";
    };
    line("cut ", job.cut, "(the first surface above the second)");
    line("fill", job.fill, "(the first surface below the second)");
    line("net ", job.net, "(cut - fill)");
}

// Two layer names CAD accepts, checked before any work.
DxfLayers DxfLayersOption(const std::string& text) {
    const std::size_t comma = text.find(',');
    DxfLayers layers;
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        BadUsage("--dxf-layers needs two layer names, LINES,INDEX, not \"" + text + "\"");
    layers.contour = text.substr(0, comma);
    layers.contourIndex = text.substr(comma + 1);
    try {
        WriteDxf({{{0, false, {}}, {0, true, {}}}, {}, {}, layers});
    } catch (const HostError& error) {
        BadUsage("--dxf-layers: " + error.message);
    }
    return layers;
}

}  // namespace

int TinHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "tin");
    const Output output = OutputFor(parsed, ResultShape::Triangles, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const fs::path input = parsed.positional[0];
    const Surface surface = LoadSurface(input, Precision::Double, settings, SourceFor(parsed));
    if (!surface.fromPoints) Fail(InputName(input) + " holds triangles; tin triangulates a point file");
    Say(console, "tin: " + SurfaceText(surface));
    if (Refuses(console, surface.limits)) return Finish(console, surface.limits);
    Deliver(ResultOf(surface), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface), console);
    return Finish(console, surface.limits);
}

int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours");
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    Output output = OutputFor(parsed, ResultShape::Lines, console);
    if (parsed.Has("dxf-layers")) output.dxfLayers = DxfLayersOption(parsed.Option("dxf-layers"));
    Output segments = output;
    segments.file = PathOption(parsed, "segments");
    // Both to one GeoPackage: two layers, the first one kept.
    if (segments.file == output.file) segments.overwriteFile = false;
    if (!segments.file.empty()) {
        try {
            CheckExport(segments.file, ResultShape::Lines, segments.crs);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Double, settings, SourceFor(parsed));
    const ContoursJob job =
        RunContours(surface, interval ? std::optional<Interval>(Interval{*interval}) : std::nullopt, settings);
    std::size_t vertices = 0;
    for (const auto& line : job.polylines) vertices += line.size();
    Say(console, "contours: " + SurfaceText(surface) + ", interval " + job.interval.dz.text + ": " +
                     Plural(job.runs, "run", "runs") + " of CON, " + Plural(job.segments, "segment", "segments") +
                     ", joined by ENH into " + Plural(job.polylines.size(), "line", "lines") + " (" +
                     Plural(vertices, "vertex", "vertices") + ")");
    if (Refuses(console, Joined(surface.limits, job.limits)))
        return Finish(console, Joined(surface.limits, job.limits));
    Deliver(ResultOf(job), output);
    Deliver(SegmentsOf(job), segments);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface, job), console);
    return Finish(console, Joined(surface.limits, job.limits));
}

int VolumeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "volume");
    if (parsed.positional[0] == "-" && parsed.positional[1] == "-")
        BadUsage("only one surface can come from standard input");
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    const std::optional<Area> area = AreaOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    const Drawing drawing = DrawingFor(parsed);
    if (interval && !drawing.Wanted())
        BadUsage("--interval goes with --svg FILE or --png FILE: the contours of the drawing");
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface first = LoadSurface(parsed.positional[0], Precision::Single, settings, SourceFor(parsed));
    const Surface second = LoadSurface(parsed.positional[1], Precision::Single, settings, SourceFor(parsed, true));
    const VolumeJob job = RunVolume(first, second, area, step, settings);
    Say(console, "volume: " + SurfaceText(first) + " against " + SurfaceText(second));
    Say(console, "grid: " + GridText(job.grid.grid) + ": " + std::to_string(job.grid.plan.Nodes()) + " nodes, " +
                     std::to_string(job.differences.size()) + " on both surfaces");
    SayVolumes(console, job);
    const Limits limits = Joined(Joined(first.limits, second.limits), job.limits);
    if (Refuses(console, limits)) return Finish(console, limits);
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) {
        std::optional<ContoursJob> contours;
        if (interval) contours = RunContours(first, Interval{*interval}, settings);
        WriteDrawing(drawing, PictureOf(first, second, job, contours ? &*contours : nullptr), console);
    }
    return Finish(console, limits);
}

int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid");
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    const std::optional<Area> area = AreaOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Single, settings, SourceFor(parsed));
    const GridJob job = RunGrid(surface, area, step, settings);
    Say(console, "grid: " + SurfaceText(surface) + " on the grid " + GridText(job.grid.grid) + ": " +
                     Plural(std::size_t(job.grid.plan.Cells()), "cell", "cells") + ", " +
                     Plural(job.triangles.size(), "triangle", "triangles") + " written");
    if (Refuses(console, Joined(surface.limits, job.limits)))
        return Finish(console, Joined(surface.limits, job.limits));
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface, job), console);
    return Finish(console, Joined(surface.limits, job.limits));
}

}  // namespace scarpix::host
