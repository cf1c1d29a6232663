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
#include "host/jobs/local_frame.h"
#include "host/jobs/pictures.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The surface as the summary names it, with the column order its points
// were read in: a file read in the wrong order shows here.
std::string SurfaceText(const Surface& surface) {
    std::string made;
    if (surface.fromPoints) {
        made = std::string(surface.bySurvey ? "CGAL constrained Delaunay" : "TIN") + " of " +
               Plural(surface.pointCount, "point", "points");
        if (!surface.breaklines.empty())
            made += ", " + Plural(surface.breaklines.size(), "breakline", "breaklines");
        if (!surface.boundaryRings.empty())
            made += ", " + Plural(surface.boundaryRings.size(), "boundary ring", "boundary rings");
        made += ": ";
    }
    return surface.name + (surface.part.empty() ? std::string() : " " + surface.part) + " (" + made +
           Plural(surface.triangles.size(), "triangle", "triangles") + ")" +
           (surface.written.columns.empty() ? std::string() : ", columns " + surface.written.columns);
}

// The grid at the user's coordinates.
std::string GridText(const Grid& grid, const LocalOrigin& origin) {
    const Area& a = grid.area;
    return "from (" + Moved(a.x0.text, origin.x, 1) + ", " + Moved(a.y0.text, origin.y, 1) + ") to (" +
           Moved(a.xe.text, origin.x, 1) + ", " + Moved(a.ye.text, origin.y, 1) + "), step " + grid.step.text;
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

// The surfaces of a whole job in the local frame, and the grid's area there.
struct JobInputs {
    std::vector<Surface> surfaces;
    LocalOrigin origin;
    std::optional<Area> area;
};

void Include(Extent& extent, const SurfaceFile& file) {
    for (std::size_t i = 0; i < file.points.start.size(); ++i) extent.Include(PointValue(file.points, i));
    for (const UserTriangle& t : file.triangles) {
        for (const Corner<double>& c : {t.value.p1, t.value.p2, t.value.p3}) extent.Include(c);
    }
}

void IncludeLines(Extent& extent, const std::vector<survey::Polyline>& lines) {
    for (const survey::Polyline& line : lines) {
        for (const Corner<double>& c : line) extent.Include(c);
    }
}

// A point file's own lines join the options' for its triangulation: its
// breaklines after those of --breaklines (the first line's height wins
// where lines cross), its boundary unless --boundary gives one. A file of
// triangles keeps its faces; the tool's TIN takes no lines.
void AddOwnLines(TinOptions& options, const SurfaceFile& file, const Console& console) {
    if (file.kind != UserFileKind::Points || (file.breaklines.empty() && file.boundaries.empty())) return;
    if (options.method == TinMethod::Tool) {
        console.err << "scarpix-host: warning: " << file.name << ": "
                    << Plural(file.breaklines.size(), "breakline", "breaklines") << " and "
                    << Plural(file.boundaries.size(), "boundary ring", "boundary rings")
                    << " left out: --tin tool triangulates the points alone\n";
        return;
    }
    options.breaklines.insert(options.breaklines.end(), file.breaklines.begin(), file.breaklines.end());
    if (options.boundaries.empty()) options.boundaries = file.boundaries;
}

// Reads the positional files (the first gets the lines of the options, each
// its own), chooses the local origin from all of them, and triangulates in
// the local frame.
JobInputs LoadJob(const Arguments& parsed, Precision precision, const Console& console, const JobSettings& settings,
                  bool pointsOnly = false) {
    std::vector<SurfaceFile> files;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        files.push_back(ReadSurfaceFile(parsed.positional[i], precision, SourceFor(parsed, i == 1)));
        if (pointsOnly && files.back().kind != UserFileKind::Points)
            Fail(files.back().name + " holds triangles; tin triangulates a point file");
    }
    TinOptions tin = TinOptionsFor(parsed);
    Extent extent;
    for (const SurfaceFile& file : files) {
        Include(extent, file);
        IncludeLines(extent, file.breaklines);
        IncludeLines(extent, file.boundaries);
    }
    IncludeLines(extent, tin.breaklines);
    IncludeLines(extent, tin.boundaries);
    JobInputs job;
    job.origin = OriginFor(extent.minX, extent.minY);
    if (console.verbose && !IsZero(job.origin)) Say(console, "local origin: " + OriginText(job.origin));
    MoveToLocal(tin.breaklines, job.origin);
    MoveToLocal(tin.boundaries, job.origin);
    if (const std::optional<Area> area = AreaOption(parsed)) job.area = MoveToLocal(*area, job.origin);
    for (std::size_t i = 0; i < files.size(); ++i) {
        MoveToLocal(files[i], job.origin);
        TinOptions options;
        options.method = tin.method;
        if (i == 0) options = tin;
        AddOwnLines(options, files[i], console);
        job.surfaces.push_back(SurfaceOf(std::move(files[i]), options, settings));
        if (job.surfaces.back().bySurvey) {
            job.surfaces.back().breaklines = options.breaklines;
            job.surfaces.back().boundaryRings = options.boundaries;
        }
        for (const std::string& warning : job.surfaces.back().warnings)
            console.err << "scarpix-host: warning: " << job.surfaces.back().name << ": " << warning << "\n";
    }
    return job;
}

void DeliverBack(JobResult result, const LocalOrigin& origin, const Output& output) {
    MoveBack(result, origin);
    Deliver(result, output);
}

void DrawBack(const Drawing& drawing, Picture picture, const LocalOrigin& origin, const Console& console) {
    MoveBack(picture, origin);
    WriteDrawing(drawing, std::move(picture), console);
}

// Cut, fill and net to three decimals, the areas of cut and fill beside.
void SayVolumes(const Console& console, double cut, double fill, double cutArea, double fillArea) {
    if (console.quiet) return;
    const StatedVolumes stated = StateSums(cut, fill);
    const std::string &c = stated.cut, &f = stated.fill, &n = stated.net;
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
    SourceFor(parsed);
    const Output output = OutputFor(parsed, ResultShape::Triangles, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const JobInputs inputs = LoadJob(parsed, Precision::Double, console, settings, true);
    const Surface& surface = inputs.surfaces[0];
    Say(console, "tin: " + SurfaceText(surface));
    if (Refused(console, surface.limits)) return HostFailed;
    DeliverBack(ResultOf(surface), inputs.origin, output);
    if (drawing.Wanted()) DrawBack(drawing, PictureOf(surface), inputs.origin, console);
    return Finish(console, surface.limits);
}

int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours");
    SourceFor(parsed);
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
    const JobInputs inputs = LoadJob(parsed, Precision::Double, console, settings);
    const Surface& surface = inputs.surfaces[0];
    const ContoursJob job =
        RunContours(surface, interval ? std::optional<Interval>(Interval{*interval}) : std::nullopt, settings);
    std::size_t vertices = 0;
    for (const auto& line : job.polylines) vertices += line.size();
    Say(console, "contours: " + SurfaceText(surface) + ", interval " + job.interval.dz.text + ": " +
                     Plural(job.runs, "run", "runs") + " of CON, " + Plural(job.segments, "segment", "segments") +
                     ", joined by ENH into " + Plural(job.polylines.size(), "line", "lines") + " (" +
                     Plural(vertices, "vertex", "vertices") + ")");
    const Limits limits = Joined(surface.limits, job.limits);
    if (Refused(console, limits)) return HostFailed;
    DeliverBack(ResultOf(job), inputs.origin, output);
    DeliverBack(SegmentsOf(job), inputs.origin, segments);
    if (drawing.Wanted()) DrawBack(drawing, PictureOf(surface, job), inputs.origin, console);
    return Finish(console, limits);
}

int VolumeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "volume");
    SourceFor(parsed);
    if (parsed.positional[0] == "-" && parsed.positional[1] == "-")
        BadUsage("only one surface can come from standard input");
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    AreaOption(parsed);
    const Method method = MethodOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    const Drawing drawing = DrawingFor(parsed);
    if (interval && !drawing.Wanted())
        BadUsage("--interval goes with --svg FILE or --png FILE: the contours of the drawing");
    const JobSettings settings = SettingsFor(parsed, console);
    const JobInputs inputs = LoadJob(parsed, Precision::Single, console, settings);
    const Surface& first = inputs.surfaces[0];
    const Surface& second = inputs.surfaces[1];
    const VolumeJob job = RunVolume(first, second, inputs.area, step, settings);
    Say(console, "volume: " + SurfaceText(first) + " against " + SurfaceText(second));
    Say(console, "grid: " + GridText(job.grid.grid, inputs.origin) + ": " + std::to_string(job.grid.plan.Nodes()) +
                     " nodes, " + std::to_string(job.differences.size()) + " on both surfaces");
    Say(console, "nodes outside a surface: " + std::to_string(job.outside.size()) + " (counted in no volume)");
    SayMethod(console, method, first, second, job);
    SayToolVolumes(console, job);
    const Limits limits = Joined(Joined(first.limits, second.limits), job.limits);
    if (Refused(console, Joined(first.limits, second.limits))) return HostFailed;
    DeliverBack(ResultOf(job), inputs.origin, output);
    if (drawing.Wanted()) {
        std::optional<ContoursJob> contours;
        if (interval) contours = RunContours(first, Interval{*interval}, settings);
        DrawBack(drawing, PictureOf(first, second, job, contours ? &*contours : nullptr), inputs.origin, console);
    }
    return Finish(console, limits);
}

int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid");
    SourceFor(parsed);
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    AreaOption(parsed);
    const Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const Drawing drawing = DrawingFor(parsed);
    const JobSettings settings = SettingsFor(parsed, console);
    const JobInputs inputs = LoadJob(parsed, Precision::Single, console, settings);
    const Surface& surface = inputs.surfaces[0];
    const GridJob job = RunGrid(surface, inputs.area, step, settings);
    Say(console, "grid: " + SurfaceText(surface) + " on the grid " + GridText(job.grid.grid, inputs.origin) + ": " +
                     Plural(std::size_t(job.grid.plan.Nodes()), "node", "nodes") + ", " +
                     std::to_string(job.nodes.size()) + " with a height (one VOL run against the level " +
                     ShortDecimal(job.level, 3) + ")");
    Say(console, "nodes outside the surface: " + std::to_string(job.outside.size()));
    const Limits limits = Joined(surface.limits, job.limits);
    if (Refused(console, limits)) return HostFailed;
    DeliverBack(ResultOf(job), inputs.origin, output);
    if (drawing.Wanted()) DrawBack(drawing, PictureOf(surface, job), inputs.origin, console);
    return Finish(console, limits);
}

}  // namespace scarpix::host
