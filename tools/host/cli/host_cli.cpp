#include "host/cli/host_cli.h"

#include "host/cli/arguments.h"
#include "host/cli/handlers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/free_format_input.h"
#include "host/base/host_text.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/files/host_rewrite.h"
#include "host/files/user_input.h"
#include "host/jobs/host_demo.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/host_run.h"
#include "host/process/host_process.h"
#include "host/svg_picture.h"

#ifndef SCARPIX_SAMPLES_DIR
#define SCARPIX_SAMPLES_DIR "samples"
#endif
#ifndef SCARPIX_SAMPLES_INSTALL_DIR
#define SCARPIX_SAMPLES_INSTALL_DIR "share/scarpix/samples"
#endif
#ifndef SCARPIX_VERSION
#define SCARPIX_VERSION "unknown"
#endif

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

std::filesystem::path DefaultSamples();

std::string Option(const Arguments& parsed, const std::string& name) { return parsed.Option(name); }

bool Has(const Arguments& parsed, const std::string& name) { return parsed.Has(name); }

fs::path PathOption(const Arguments& parsed, const std::string& name) {
    if (Has(parsed, name) && Option(parsed, name).empty())
        BadUsage("--" + name + " needs a file or directory name");
    return Option(parsed, name);
}

int TimeoutOption(const Arguments& parsed) {
    if (!Has(parsed, "timeout")) return 60;
    const std::string text = Option(parsed, "timeout");
    char* end = nullptr;
    const long seconds = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || seconds < 1 || seconds > 86400) {
        BadUsage("--timeout needs a whole number of seconds from 1 to 86400, not \"" + text + "\"");
    }
    return int(seconds);
}

// The scarpix to run; empty when there is none beside scarpix-host, which
// the run reports once the inputs have been checked.
fs::path ScarpixOption(const Arguments& parsed) {
    if (Has(parsed, "scarpix")) return PathOption(parsed, "scarpix");
    return ScarpixBesideHost();
}

void ExpectPositional(const Arguments& parsed, std::size_t count, const char* command) {
    if (parsed.positional.size() != count) BadUsage("expected " + FindCommand(command)->usage);
}

// Where the messages of a command go, and how much of them.
struct Console {
    std::ostream& out;  // the summary: standard output, or standard error when that carries a result
    std::ostream& err;
    std::ostream& result;  // standard output, for a result written with "-o -"
    bool quiet = false;
    bool verbose = false;
    bool strict = false;
};

Console ConsoleFor(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    if (Has(parsed, "quiet") && Has(parsed, "verbose")) BadUsage("-q and -v exclude each other");
    // A result written to standard output leaves it to the result alone.
    const bool resultOnStdout = Option(parsed, "output") == "-";
    return {resultOnStdout ? err : out, err, out, Has(parsed, "quiet"), Has(parsed, "verbose"),
            Has(parsed, "strict")};
}

JobSettings SettingsFor(const Arguments& parsed, const Console& console) {
    JobSettings settings;
    settings.scarpix = ScarpixOption(parsed);
    settings.timeoutSeconds = TimeoutOption(parsed);
    if (console.verbose) settings.trace = &console.out;
    RequireScarpix(settings.scarpix);
    return settings;
}

// The result file named by -o, checked before any work is done.
fs::path OutputOption(const Arguments& parsed, ResultShape shape) {
    if (!Has(parsed, "output")) {
        if (Has(parsed, "crs")) BadUsage("--crs goes with -o FILE, the file that is to hold it");
        return {};
    }
    fs::path file = Option(parsed, "output");
    if (file.empty()) BadUsage("-o needs a file name");
    try {
        CheckExport(file, shape, Option(parsed, "crs"));
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    return file;
}

std::optional<std::string> NumberOption(const Arguments& parsed, const std::string& name, bool positive) {
    if (!Has(parsed, name)) return std::nullopt;
    const std::string text = Option(parsed, name);
    float value = 0;
    if (!IsUserNumber(text, Precision::Single)) BadUsage("--" + name + " needs a number, not \"" + text + "\"");
    ReadFreeFormat(text, {&value}, "");
    if (positive && !(value > 0)) BadUsage("--" + name + " needs a positive number, not \"" + text + "\"");
    return text;
}

std::optional<GridArea> AreaOption(const Arguments& parsed) {
    if (!Has(parsed, "area")) return std::nullopt;
    std::string text = Option(parsed, "area");
    for (char& c : text) {
        if (c == ',') c = ' ';
    }
    std::istringstream words(text);
    GridArea area;
    std::string extra;
    if (!(words >> area.x0 >> area.y0 >> area.xe >> area.ye) || (words >> extra)) {
        BadUsage("--area needs four numbers X0,Y0,XE,YE (the lower left and upper right corners)");
    }
    for (const std::string* value : {&area.x0, &area.y0, &area.xe, &area.ye}) {
        if (!IsUserNumber(*value, Precision::Single)) BadUsage("--area: \"" + *value + "\" is not a number");
    }
    return area;
}

void WriteResult(const fs::path& file, const std::string& bytes, std::ostream& out) {
    if (file == "-") {
        out << bytes;
        out.flush();
    } else {
        WriteFileBytes(file, bytes);
    }
}

// The limit lines and, under --strict, the exit code they give.
int Finish(const Console& console, const std::vector<LimitReport>& limits) {
    for (const LimitReport& limit : limits) console.err << "scarpix-host: limit: " << limit.text << "\n";
    if (console.strict && !limits.empty()) {
        console.err << "scarpix-host: --strict: " << Plural(limits.size(), "limit", "limits")
                    << " of scarpix left input or output out\n";
        return HostFailed;
    }
    return HostSucceeded;
}

void Say(const Console& console, const std::string& line) {
    if (!console.quiet) console.out << line << "\n";
}

void SayWritten(const Console& console, const fs::path& file, const std::string& what) {
    if (file.empty() || file == "-") return;
    Say(console, "written: " + file.string() + " (" + FormatName(FormatOfPath(file)) + ", " + what + ")");
}

std::string SurfaceText(const Surface& surface) {
    return surface.name + " (" +
           (surface.fromPoints ? "TIN of " + Plural(surface.pointCount, "point", "points") + ": " : std::string()) +
           Plural(surface.triangles.size(), "triangle", "triangles") + ")";
}

std::vector<std::vector<Corner<double>>> SegmentLines(const std::string& contourFile) {
    std::vector<std::vector<Corner<double>>> lines;
    for (const auto& [a, b] : ParseSegmentFile(contourFile, "CON's segments")) lines.push_back({a, b});
    return lines;
}

void WriteLines(const fs::path& file, const std::string& exchange,
                const std::vector<std::vector<Corner<double>>>& lines, const Arguments& parsed, const char* layer,
                const Console& console) {
    if (file.empty()) return;
    if (FormatOfPath(file) == OutputFormat::Exchange) {
        WriteResult(file, exchange, console.result);
    } else {
        ExportLines(file, lines, {Option(parsed, "crs"), layer});
    }
}

// The drawing a whole job can make of its results.
struct Drawing {
    fs::path svg;
    fs::path png;
    Picture picture;
    bool Wanted() const { return !svg.empty() || !png.empty(); }
};

Drawing DrawingFor(const Arguments& parsed, const std::string& title, bool always = false) {
    Drawing drawing;
    drawing.svg = PathOption(parsed, "svg");
    drawing.png = PathOption(parsed, "png");
    if (!drawing.Wanted() && !always) {
        for (const char* name : {"title", "date", "units", "index"}) {
            if (Has(parsed, name)) BadUsage(std::string("--") + name + " goes with --svg FILE or --png FILE");
        }
        return drawing;
    }
    if (!drawing.png.empty() && FindProgram("rsvg-convert").empty()) {
        BadUsage("--png needs rsvg-convert (Debian: librsvg2-bin); --svg writes the drawing without it");
    }
    Picture& picture = drawing.picture;
    picture.title = Has(parsed, "title") ? Option(parsed, "title") : title;
    try {
        picture.date = DrawingDate(Option(parsed, "date"));
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    picture.units = Option(parsed, "units");
    if (Has(parsed, "index")) {
        const std::string text = Option(parsed, "index");
        char* end = nullptr;
        const long every = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || every < 1 || every > 100) {
            BadUsage("--index needs a whole number from 1 to 100, not \"" + text + "\"");
        }
        picture.indexEvery = int(every);
    }
    return drawing;
}

std::string FileName(const std::string& name) {
    return name == "standard input" ? name : fs::path(name).filename().string();
}

void WriteDrawing(const Drawing& drawing, const Console& console) {
    if (!drawing.Wanted()) return;
    const std::string svg = RenderSvg(drawing.picture);
    if (!drawing.svg.empty()) {
        WriteFileBytes(drawing.svg, svg);
        Say(console, "drawing: " + drawing.svg.string());
    }
    if (!drawing.png.empty()) {
        RenderPng(svg, drawing.png);
        Say(console, "drawing: " + drawing.png.string());
    }
}

// The samples: installed beside the program (PREFIX/bin/scarpix-host and
// PREFIX/share/scarpix/samples), else those of the source tree it was built from.
fs::path DefaultSamples() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path installed = self.parent_path().parent_path() / SCARPIX_SAMPLES_INSTALL_DIR;
        if (fs::is_regular_file(installed / "terrain.xyz", error)) return installed;
    }
    return SCARPIX_SAMPLES_DIR;
}

std::string VersionText() {
    return std::string("scarpix-host ") + SCARPIX_VERSION + "\nexports: " + GisLibraryDescription() + "\n";
}

}  // namespace

int RunHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    if (parsed.positional.empty()) BadUsage("run needs a keyword: run KEYWORD [PARAMS...]");
    RunRequest request;
    request.keyword = parsed.positional[0];
    request.parameters.assign(parsed.positional.begin() + 1, parsed.positional.end());
    request.points = PathOption(parsed, "points");
    request.triangles = PathOption(parsed, "triangles");
    if (Has(parsed, "label")) request.label = Option(parsed, "label");
    request.outDir = PathOption(parsed, "out");
    request.keepExchange = Has(parsed, "keep");
    request.timeoutSeconds = TimeoutOption(parsed);
    ResultShape shape = ResultShape::Nodes;
    try {
        CheckParameters(request.keyword, request.parameters);
        CheckInputOptions(request);
        if (request.label) CheckLabel(*request.label);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    if (request.keyword == "TIN") shape = ResultShape::Triangles;
    if (request.keyword == "CON" || request.keyword == "ENH") shape = ResultShape::Lines;
    const fs::path output = OutputOption(parsed, shape);
    request.scarpix = ScarpixOption(parsed);
    const RunOutcome outcome = RunCommand(request);
    if (console.verbose) {
        for (const std::string& note : outcome.notes) console.out << "note: " << note << "\n";
        console.out << "scarpix: " << outcome.commandRecord << " -> written back: " << outcome.writtenBack << "\n";
    }
    if (!console.quiet) console.out << RunSummary(request, outcome);

    if (!output.empty()) {
        const std::string& result = ResultFile(outcome, ResultFileName(request.keyword));
        const ExportOptions options{Option(parsed, "crs"), "scarpix"};
        const OutputFormat format = FormatOfPath(output);
        std::string what = "the result file " + std::string(ResultFileName(request.keyword));
        if (format == OutputFormat::Exchange) {
            WriteResult(output, result, console.result);
        } else if (request.keyword == "TIN") {
            const std::vector<Triangle<double>> triangles = TrianglesOf(result, "TIN's triangles");
            ExportTriangles(output, triangles, {options.crs, "tin"});
            what = Plural(triangles.size(), "triangle", "triangles");
        } else if (request.keyword == "CON") {
            const auto lines = SegmentLines(result);
            ExportLines(output, lines, {options.crs, "contour_segments"});
            what = Plural(lines.size(), "segment", "segments");
        } else if (request.keyword == "ENH") {
            const auto lines = ParsePolylineFile(result, "ENH's polylines");
            ExportLines(output, lines, {options.crs, "polylines"});
            what = Plural(lines.size(), "line", "lines");
        } else {
            const std::optional<GridPlan> grid =
                PlanGrid(std::vector<std::string>(request.parameters.begin() + 1, request.parameters.begin() + 6));
            std::vector<Corner<double>> nodes;
            if (request.keyword == "VOL") {
                nodes = ParsePointFile(result, "VOL's grid");
            } else if (!TrnWroteNothing(outcome)) {
                nodes = GridNodes(*grid, TrianglesOf(result, "TRN's triangles"));
            }
            const std::int64_t empty =
                ExportNodes(output, *grid, nodes, request.keyword == "VOL" ? "difference" : "elevation",
                            {options.crs, request.keyword == "VOL" ? "difference" : "grid"});
            what = Plural(nodes.size(), "grid node", "grid nodes") +
                   (empty > 0 ? ", " + std::to_string(empty) + " without a value are NoData" : std::string());
        }
        SayWritten(console, output, what);
    }
    return Finish(console, outcome.limits);
}

int TinHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "tin");
    const fs::path output = OutputOption(parsed, ResultShape::Triangles);
    DrawingFor(parsed, "");
    const JobSettings settings = SettingsFor(parsed, console);
    const fs::path input = parsed.positional[0];
    const std::string bytes = ReadInputBytes(input);
    if (KindOfUserFile(bytes, InputName(input)) != UserFileKind::Points) {
        Fail(InputName(input) + " holds triangles; tin triangulates a point file");
    }
    const Surface surface = SurfaceOf(bytes, InputName(input), Precision::Double, settings);
    Say(console, "tin: " + SurfaceText(surface));
    if (!output.empty()) {
        if (FormatOfPath(output) == OutputFormat::Exchange) {
            WriteResult(output, surface.tinFile, console.result);
        } else {
            ExportTriangles(output, CornersOf(surface), {Option(parsed, "crs"), "tin"});
        }
        SayWritten(console, output, Plural(surface.triangles.size(), "triangle", "triangles"));
    }
    Drawing drawing = DrawingFor(parsed, "Triangulation of " + FileName(surface.name));
    drawing.picture.files = {FileName(surface.name)};
    drawing.picture.points = surface.points;
    drawing.picture.triangles = CornersOf(surface);
    drawing.picture.limits = surface.limits;
    WriteDrawing(drawing, console);
    return Finish(console, surface.limits);
}

int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours");
    const std::optional<std::string> interval = NumberOption(parsed, "interval", true);
    const fs::path output = OutputOption(parsed, ResultShape::Lines);
    const fs::path segmentsFile = PathOption(parsed, "segments");
    if (!segmentsFile.empty()) {
        try {
            CheckExport(segmentsFile, ResultShape::Lines, Option(parsed, "crs"));
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    Drawing drawing = DrawingFor(parsed, "");
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Double, settings);
    const ContoursJob job = RunContours(surface, interval, settings);
    std::size_t vertices = 0;
    for (const auto& line : job.polylines) vertices += line.size();
    Say(console, "contours: " + SurfaceText(surface) + ", interval " + job.interval + ": " +
                     Plural(job.runs, "run", "runs") + " of CON, " + Plural(job.segments, "segment", "segments") +
                     ", joined by ENH into " + Plural(job.polylines.size(), "line", "lines") + " (" +
                     Plural(vertices, "vertex", "vertices") + ")");
    WriteLines(output, job.polylineFile.empty() ? std::string("\r\n") : job.polylineFile, job.polylines, parsed,
               "contours", console);
    SayWritten(console, output, Plural(job.polylines.size(), "contour line", "contour lines"));
    if (!segmentsFile.empty()) {
        WriteLines(segmentsFile, job.contourFile, SegmentLines(job.contourFile), parsed, "contour_segments",
                   console);
        SayWritten(console, segmentsFile, Plural(job.segments, "contour segment", "contour segments"));
    }
    if (drawing.Wanted()) {
        Picture& picture = drawing.picture;
        if (!Has(parsed, "title")) picture.title = "Contour lines of " + FileName(surface.name);
        picture.files = {FileName(surface.name)};
        picture.points = surface.points;
        picture.triangles = CornersOf(surface);
        picture.polylines = job.polylines;
        ReadFreeFormat(job.interval, {&picture.contourInterval}, "");
        picture.limits = job.limits;
        WriteDrawing(drawing, console);
    }
    return Finish(console, job.limits);
}

int VolumeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "volume");
    if (parsed.positional[0] == "-" && parsed.positional[1] == "-")
        BadUsage("only one surface can come from standard input");
    const std::optional<std::string> step = NumberOption(parsed, "step", true);
    const std::optional<GridArea> area = AreaOption(parsed);
    const fs::path output = OutputOption(parsed, ResultShape::Nodes);
    const std::optional<std::string> interval = NumberOption(parsed, "interval", true);
    Drawing drawing = DrawingFor(parsed, "");
    if (interval && !drawing.Wanted())
        BadUsage("--interval goes with --svg FILE or --png FILE: the contours of the drawing");
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface first = LoadSurface(parsed.positional[0], Precision::Single, settings);
    const Surface second = LoadSurface(parsed.positional[1], Precision::Single, settings);
    const VolumeJob job = RunVolume(first, second, area, step, settings);
    const GridChoice& grid = job.grid;
    Say(console, "volume: " + SurfaceText(first) + " against " + SurfaceText(second));
    Say(console, "grid: from (" + grid.parameters[0] + ", " + grid.parameters[1] + ") to (" + grid.parameters[2] +
                     ", " + grid.parameters[3] + "), step " + grid.parameters[4] + ": " +
                     std::to_string(grid.plan.Nodes()) + " nodes, " + std::to_string(job.differences.size()) +
                     " on both surfaces");
    if (!console.quiet) {
        const std::size_t width = std::max({job.cut.size(), job.fill.size(), job.net.size()});
        const auto line = [&](const char* name, const std::string& value, const char* meaning) {
            console.out << name << std::string(width - std::min(width, value.size()) + 1, ' ') << value << "   "
                        << meaning << "\n";
        };
        line("cut ", job.cut, "(the first surface above the second)");
        line("fill", job.fill, "(the first surface below the second)");
        line("net ", job.net, "(cut - fill)");
    }
    if (!output.empty()) {
        if (FormatOfPath(output) == OutputFormat::Exchange) {
            WriteResult(output, ResultFile(job.run, PointFileName), console.result);
            SayWritten(console, output, Plural(job.differences.size(), "grid node", "grid nodes"));
        } else {
            const std::int64_t empty = ExportNodes(output, grid.plan, job.differences, "difference",
                                                   {Option(parsed, "crs"), "difference"});
            SayWritten(
                console, output,
                Plural(job.differences.size(), "grid node", "grid nodes") +
                    (empty > 0 ? ", " + std::to_string(empty) + " without a value are NoData" : std::string()));
        }
    }
    std::vector<LimitReport> limits = job.limits;
    if (drawing.Wanted()) {
        Picture& picture = drawing.picture;
        if (!Has(parsed, "title")) {
            picture.title = "Cut and fill: " + FileName(first.name) + " against " + FileName(second.name);
        }
        picture.files = {FileName(first.name) + " (first surface)", FileName(second.name) + " (second surface)"};
        picture.points = first.points;
        picture.triangles = CornersOf(first);
        picture.design = CornersOf(second);
        picture.grid = job.differences;
        picture.gridStep = double(grid.plan.step);
        picture.volumes = std::pair{job.run.volumes->above, job.run.volumes->below};
        if (interval) {
            const ContoursJob contours = RunContours(first, interval, settings);
            picture.polylines = contours.polylines;
            ReadFreeFormat(contours.interval, {&picture.contourInterval}, "");
        }
        picture.limits = limits;
        WriteDrawing(drawing, console);
    }
    return Finish(console, limits);
}

int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid");
    const std::optional<std::string> step = NumberOption(parsed, "step", true);
    const std::optional<GridArea> area = AreaOption(parsed);
    const fs::path output = OutputOption(parsed, ResultShape::Nodes);
    Drawing drawing = DrawingFor(parsed, "");
    const JobSettings settings = SettingsFor(parsed, console);
    const Surface surface = LoadSurface(parsed.positional[0], Precision::Single, settings);
    const GridJob job = RunGrid(surface, area, step, settings);
    const GridChoice& grid = job.grid;
    Say(console, "grid: " + SurfaceText(surface) + " on the grid from (" + grid.parameters[0] + ", " +
                     grid.parameters[1] + ") to (" + grid.parameters[2] + ", " + grid.parameters[3] + "), step " +
                     grid.parameters[4] + ": " + Plural(std::size_t(grid.plan.Cells()), "cell", "cells") + ", " +
                     Plural(job.triangles.size(), "triangle", "triangles") + " written");
    if (!output.empty()) {
        const std::vector<Corner<double>> nodes = GridNodes(grid.plan, job.triangles);
        if (FormatOfPath(output) == OutputFormat::Exchange) {
            WriteResult(output, job.triangleFile, console.result);
            SayWritten(console, output, Plural(job.triangles.size(), "triangle", "triangles"));
        } else {
            const std::int64_t empty =
                ExportNodes(output, grid.plan, nodes, "elevation", {Option(parsed, "crs"), "grid"});
            SayWritten(
                console, output,
                Plural(nodes.size(), "grid node", "grid nodes") +
                    (empty > 0 ? ", " + std::to_string(empty) + " without a value are NoData" : std::string()));
        }
    }
    if (drawing.Wanted()) {
        Picture& picture = drawing.picture;
        if (!Has(parsed, "title"))
            picture.title = "Grid of " + FileName(surface.name) + ", step " + grid.parameters[4];
        picture.files = {FileName(surface.name)};
        picture.points = surface.points;
        picture.triangles = job.triangles;
        picture.limits = job.limits;
        WriteDrawing(drawing, console);
    }
    return Finish(console, job.limits);
}

int RewriteHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 2, "rewrite");
    std::optional<std::string> label;
    if (Has(parsed, "label")) {
        label = Option(parsed, "label");
        try {
            CheckLabel(*label);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    const fs::path in = parsed.positional[0];
    const std::string rewritten = RewriteTriangleFile(ReadInputBytes(in), InputName(in), label);
    WriteFileBytes(parsed.positional[1], rewritten);
    out << SplitRecords(rewritten).size() << " triangles written to " << parsed.positional[1]
        << " in the readers' form\n";
    return HostSucceeded;
}

int SvgHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 1, "svg");
    // The title, date, units and index as for the drawings of the jobs.
    Picture picture = DrawingFor(parsed, "Scarpix", true).picture;
    if (const std::optional<std::string> interval = NumberOption(parsed, "interval", true)) {
        ReadFreeFormat(*interval, {&picture.contourInterval}, "");
    }
    if (Has(parsed, "grid-step")) {
        const std::string text = Option(parsed, "grid-step");
        char* end = nullptr;
        picture.gridStep = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(picture.gridStep > 0) || !std::isfinite(picture.gridStep)) {
            BadUsage("--grid-step needs a positive number, not \"" + text + "\"");
        }
    }
    if (Has(parsed, "volumes")) {
        std::istringstream words(Option(parsed, "volumes"));
        std::string above, below, extra;
        if (!(words >> above >> below) || (words >> extra)) {
            BadUsage("--volumes needs the two volumes in one argument, for instance --volumes \"120.5 -80.25\"");
        }
        picture.volumes = std::pair{above, below};
    }
    bool anything = false;
    if (const fs::path file = PathOption(parsed, "points"); !file.empty()) {
        for (const UserPoint& p : ReadUserPoints(ReadFileBytes(file), file.string(), Precision::Double)) {
            picture.points.push_back(p.value);
        }
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "triangles"); !file.empty()) {
        for (const UserTriangle& t : ReadUserTriangles(ReadFileBytes(file), file.string(), Precision::Double)) {
            picture.triangles.push_back(t.value);
        }
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "contours"); !file.empty()) {
        picture.segments = ParseSegmentFile(ReadFileBytes(file), file.string());
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "polylines"); !file.empty()) {
        picture.polylines = ParsePolylineFile(ReadFileBytes(file), file.string());
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "grid"); !file.empty()) {
        picture.grid = ParsePointFile(ReadFileBytes(file), file.string());
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "design"); !file.empty()) {
        for (const UserTriangle& t : ReadUserTriangles(ReadFileBytes(file), file.string(), Precision::Double)) {
            picture.design.push_back(t.value);
        }
        anything = true;
    }
    if (!anything)
        BadUsage("svg needs at least one file to draw: --points, --triangles, --contours, --polylines or --grid");
    const std::string svg = RenderSvg(picture);
    WriteFileBytes(parsed.positional[0], svg);
    out << "picture written to " << parsed.positional[0] << "\n";
    if (Has(parsed, "png")) {
        RenderPng(svg, Option(parsed, "png"));
        out << "rendered: " << Option(parsed, "png") << "\n";
    }
    return HostSucceeded;
}

int DemoHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 0, "demo");
    DemoRequest request;
    request.samples = Has(parsed, "samples") ? PathOption(parsed, "samples") : DefaultSamples();
    request.timeoutSeconds = TimeoutOption(parsed);
    request.scarpix = ScarpixOption(parsed);
    try {
        request.date = DrawingDate(Option(parsed, "date"));
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    request.units = Has(parsed, "units") ? Option(parsed, "units") : "m";
    request.png = Has(parsed, "png");
    if (Has(parsed, "out")) {
        request.out = PathOption(parsed, "out");
    } else {
        std::string pattern = (fs::temp_directory_path() / "scarpix-demo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a directory for the demo; give one with --out DIR");
        request.out = pattern;
    }
    RunDemo(request, out);
    return HostSucceeded;
}

int HostMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        if (arguments.empty()) BadUsage("no command given");
        const std::string& command = arguments[0];
        if (command == "--help" || command == "-h" || command == "help") {
            out << HelpText();
            return HostSucceeded;
        }
        if (command == "--version") {
            out << VersionText();
            return HostSucceeded;
        }
        if (const CommandRow* row = FindCommand(command)) {
            const Arguments parsed = ParseArguments(arguments, *row);
            if (parsed.help) {
                out << CommandHelp(*row);
                return HostSucceeded;
            }
            return row->handler(parsed, out, err);
        }
        BadUsage("unknown command \"" + command + "\"");
    } catch (const UsageError& error) {
        err << "scarpix-host: " << error.message << "\n"
            << "Usage: scarpix-host " << CommandNames() << " ...; see scarpix-host --help\n";
        return HostBadUsage;
    } catch (const HostError& error) {
        err << "scarpix-host: " << error.message << "\n";
        return HostFailed;
    } catch (const FailureReport& failure) {
        err << "scarpix-host: cannot read a number in " << failure.file << "\n";
        return HostFailed;
    } catch (const std::exception& error) {
        err << "scarpix-host: " << error.what() << "\n";
        return HostFailed;
    }
}

}  // namespace scarpix::host
