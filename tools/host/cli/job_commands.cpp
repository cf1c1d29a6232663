// The whole jobs: tin, contours, volume and grid. Each reads its options,
// runs its job, says what it did, delivers the result and draws it.
#include <algorithm>

#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/cli/options.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/pictures.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

std::string SurfaceText(const Surface& surface) {
    return surface.name + " (" +
           (surface.fromPoints ? "TIN of " + Plural(surface.pointCount, "point", "points") + ": " : std::string()) +
           Plural(surface.triangles.size(), "triangle", "triangles") + ")";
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

enum class Method { Grid, Exact, Both };

Method MethodOption(const Arguments& parsed) {
    if (!parsed.Has("method")) return Method::Grid;
    const std::string& name = parsed.Option("method");
    if (name == "grid") return Method::Grid;
    if (name == "exact") return Method::Exact;
    if (name == "both") return Method::Both;
    BadUsage("--method takes grid, exact or both, not \"" + name + "\"");
}

// Cut, fill and net to three decimals, the areas of cut and fill beside.
void SayVolumes(const Console& console, double cut, double fill, double cutArea, double fillArea) {
    if (console.quiet) return;
    const std::string c = FixedDecimal(cut, 3), f = FixedDecimal(fill, 3), n = FixedDecimal(cut - fill, 3);
    const std::size_t width = std::max({c.size(), f.size(), n.size()});
    const auto line = [&](const char* name, const std::string& value, const std::string& meaning) {
        console.out << name << std::string(width - std::min(width, value.size()) + 1, ' ') << value << "   "
                    << meaning << "\n";
    };
    line("cut ", c, "(the first surface above the second), over " + FixedDecimal(cutArea, 3));
    line("fill", f, "(the first surface below the second), over " + FixedDecimal(fillArea, 3));
    line("net ", n, "(cut - fill)");
}

// VOL's own single-precision volumes, as the tool wrote them.
void SayToolVolumes(const Console& console, const VolumeJob& job) {
    if (console.quiet || !console.verbose) return;
    console.out << "VOL's own volumes (single precision):\n";
    const std::size_t width = std::max({job.cut.size(), job.fill.size(), job.net.size()});
    const auto line = [&](const char* name, const std::string& value, const char* meaning) {
        console.out << name << std::string(width - std::min(width, value.size()) + 1, ' ') << value << "   "
                    << meaning << "\n";
    };
    line("cut ", job.cut, "(the first surface above the second)");
    line("fill", job.fill, "(the first surface below the second)");
    line("net ", job.net, "(cut - fill)");
}

// The volumes by the method asked for; with both, their difference and the
// bound the grid method keeps.
void SayMethod(const Console& console, Method method, const Surface& first, const Surface& second,
               const VolumeJob& job) {
    const GridVolumes& grid = job.sums;
    if (method != Method::Exact) {
        if (method == Method::Both) Say(console, "grid method (sums over the nodes):");
        SayVolumes(console, grid.cut, grid.fill, grid.cutArea, grid.fillArea);
    }
    if (method == Method::Grid) return;
    const survey::ExactVolumes exact = ExactVolumeOf(first, second);
    if (method == Method::Both) Say(console, "exact method (the overlay of the two surfaces' triangles):");
    SayVolumes(console, exact.cut, exact.fill, exact.cutArea, exact.fillArea);
    if (method != Method::Both) return;
    Say(console, "grid - exact: cut " + FixedDecimal(grid.cut - exact.cut, 3) + ", fill " +
                     FixedDecimal(grid.fill - exact.fill, 3) + ", net " + FixedDecimal(grid.net - exact.net, 3) +
                     "; the grid method's bound at step " + job.grid.grid.step.text + ": " +
                     FixedDecimal(GridBoundOf(first, second, job, exact), 3));
}

}  // namespace

int TinHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "tin");
    const Output output = OutputFor(parsed, ResultShape::Triangles, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const fs::path input = parsed.positional[0];
    const std::string bytes = ReadInputBytes(input);
    if (KindOfUserFile(bytes, InputName(input)) != UserFileKind::Points) {
        Fail(InputName(input) + " holds triangles; tin triangulates a point file");
    }
    const Surface surface = SurfaceOf(bytes, InputName(input), Precision::Double, settings);
    Say(console, "tin: " + SurfaceText(surface));
    Deliver(ResultOf(surface), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface), console);
    return Finish(console, surface.limits);
}

int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours");
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    const Output output = OutputFor(parsed, ResultShape::Lines, console);
    Output segments = output;
    segments.file = PathOption(parsed, "segments");
    if (!segments.file.empty()) {
        try {
            CheckExport(segments.file, ResultShape::Lines, segments.crs);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Double, settings);
    const ContoursJob job =
        RunContours(surface, interval ? std::optional<Interval>(Interval{*interval}) : std::nullopt, settings);
    std::size_t vertices = 0;
    for (const auto& line : job.polylines) vertices += line.size();
    Say(console, "contours: " + SurfaceText(surface) + ", interval " + job.interval.dz.text + ": " +
                     Plural(job.runs, "run", "runs") + " of CON, " + Plural(job.segments, "segment", "segments") +
                     ", joined by ENH into " + Plural(job.polylines.size(), "line", "lines") + " (" +
                     Plural(vertices, "vertex", "vertices") + ")");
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
    const Method method = MethodOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    const Drawing drawing = DrawingFor(parsed);
    if (interval && !drawing.Wanted())
        BadUsage("--interval goes with --svg FILE or --png FILE: the contours of the drawing");
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface first = LoadSurface(parsed.positional[0], Precision::Single, settings);
    const Surface second = LoadSurface(parsed.positional[1], Precision::Single, settings);
    const VolumeJob job = RunVolume(first, second, area, step, settings);
    Say(console, "volume: " + SurfaceText(first) + " against " + SurfaceText(second));
    Say(console, "grid: " + GridText(job.grid.grid) + ": " + std::to_string(job.grid.plan.Nodes()) + " nodes, " +
                     std::to_string(job.differences.size()) + " on both surfaces");
    Say(console, "nodes outside a surface: " + std::to_string(job.outside.size()) + " (counted in no volume)");
    SayMethod(console, method, first, second, job);
    SayToolVolumes(console, job);
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) {
        std::optional<ContoursJob> contours;
        if (interval) contours = RunContours(first, Interval{*interval}, settings);
        WriteDrawing(drawing, PictureOf(first, second, job, contours ? &*contours : nullptr), console);
    }
    return Finish(console, Joined(Joined(first.limits, second.limits), job.limits));
}

int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid");
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    const std::optional<Area> area = AreaOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Single, settings);
    const GridJob job = RunGrid(surface, area, step, settings);
    Say(console, "grid: " + SurfaceText(surface) + " on the grid " + GridText(job.grid.grid) + ": " +
                     Plural(std::size_t(job.grid.plan.Nodes()), "node", "nodes") + ", " +
                     std::to_string(job.nodes.size()) + " with a height (one VOL run against the level " +
                     ShortDecimal(job.level, 3) + ")");
    Say(console, "nodes outside the surface: " + std::to_string(job.outside.size()));
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface, job), console);
    return Finish(console, Joined(surface.limits, job.limits));
}

}  // namespace scarpix::host
