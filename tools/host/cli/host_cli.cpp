#include "host/cli/host_cli.h"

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

struct UsageError {
    std::string message;
};

[[noreturn]] void BadUsage(std::string message) { throw UsageError{std::move(message)}; }

std::string CommandHelp(const std::string& name);
std::filesystem::path DefaultSamples();

struct OptionRule {
    const char* name;
    bool takesValue;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

// The one-letter forms of some options.
struct ShortOption {
    const char* letter;
    const char* name;
    bool takesValue;
};

constexpr ShortOption ShortOptions[] = {{"-h", "help", false},
                                        {"-o", "output", true},
                                        {"-v", "verbose", false},
                                        {"-q", "quiet", false}};

// Options are "--name VALUE", "--name=VALUE" or one of the short forms;
// anything else, a negative number and "-" included, is positional, and so is
// everything after "--".
Arguments ParseArguments(const std::vector<std::string>& arguments, std::size_t first,
                         const std::vector<OptionRule>& allowed, const std::string& subcommand) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            const ShortOption* brief = nullptr;
            for (const ShortOption& candidate : ShortOptions) {
                if (!optionsEnded && argument == candidate.letter) brief = &candidate;
            }
            const bool letter =
                argument.size() >= 2 && argument[0] == '-' &&
                ((argument[1] >= 'a' && argument[1] <= 'z') || (argument[1] >= 'A' && argument[1] <= 'Z'));
            if (brief == nullptr && letter && !optionsEnded) {
                BadUsage("unknown option " + argument + " for " + subcommand);
            } else if (brief == nullptr) {
                parsed.positional.push_back(argument);
            } else if (std::string(brief->name) == "help") {
                parsed.help = true;
            } else {
                bool known = false;
                for (const OptionRule& candidate : allowed)
                    known = known || brief->name == std::string(candidate.name);
                if (!known) BadUsage("unknown option " + argument + " for " + subcommand);
                if (parsed.options.count(brief->name) != 0) BadUsage(argument + " is given twice");
                if (!brief->takesValue) {
                    parsed.options[brief->name] = "";
                } else if (i + 1 < arguments.size()) {
                    parsed.options[brief->name] = arguments[++i];
                } else {
                    BadUsage(argument + " needs a value");
                }
            }
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            parsed.help = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : allowed) {
            if (name == candidate.name) rule = &candidate;
        }
        if (rule == nullptr) BadUsage("unknown option --" + name + " for " + subcommand);
        if (parsed.options.count(name) != 0) BadUsage("--" + name + " is given twice");
        if (!rule->takesValue) {
            if (equals != std::string::npos) BadUsage("--" + name + " takes no value");
            parsed.options[name] = "";
        } else if (equals != std::string::npos) {
            parsed.options[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            parsed.options[name] = arguments[++i];
        } else {
            BadUsage("--" + name + " needs a value");
        }
    }
    return parsed;
}

std::string Option(const Arguments& parsed, const std::string& name) {
    const auto found = parsed.options.find(name);
    return found == parsed.options.end() ? std::string() : found->second;
}

bool Has(const Arguments& parsed, const std::string& name) { return parsed.options.count(name) != 0; }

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

void ExpectPositional(const Arguments& parsed, std::size_t count, const std::string& usage) {
    if (parsed.positional.size() != count) BadUsage("expected " + usage);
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

constexpr OptionRule CommonOptions[] = {{"scarpix", true}, {"timeout", true}, {"strict", false}, {"verbose", false},
                                        {"quiet", false},  {"crs", true},     {"output", true}};

std::vector<OptionRule> WithCommon(std::initializer_list<OptionRule> own) {
    std::vector<OptionRule> rules(own);
    rules.insert(rules.end(), std::begin(CommonOptions), std::end(CommonOptions));
    return rules;
}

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

constexpr OptionRule DrawingOptions[] = {{"svg", true},  {"png", true},   {"title", true},
                                         {"date", true}, {"units", true}, {"index", true}};

std::vector<OptionRule> WithDrawing(std::vector<OptionRule> rules) {
    rules.insert(rules.end(), std::begin(DrawingOptions), std::end(DrawingOptions));
    return rules;
}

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

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Arguments parsed = ParseArguments(
        arguments, 1,
        WithCommon({{"points", true}, {"triangles", true}, {"label", true}, {"out", true}, {"keep", false}}),
        "run");
    if (parsed.help) {
        out << CommandHelp("run");
        return HostSucceeded;
    }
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

int Tin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Arguments parsed = ParseArguments(arguments, 1, WithDrawing(WithCommon({})), "tin");
    if (parsed.help) {
        out << CommandHelp("tin");
        return HostSucceeded;
    }
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "tin POINTS [-o FILE]");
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

int Contours(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Arguments parsed =
        ParseArguments(arguments, 1, WithDrawing(WithCommon({{"interval", true}, {"segments", true}})), "contours");
    if (parsed.help) {
        out << CommandHelp("contours");
        return HostSucceeded;
    }
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours SURFACE [--interval DZ] [-o FILE]");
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

int Volume(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Arguments parsed = ParseArguments(
        arguments, 1, WithDrawing(WithCommon({{"step", true}, {"area", true}, {"interval", true}})), "volume");
    if (parsed.help) {
        out << CommandHelp("volume");
        return HostSucceeded;
    }
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "volume FIRST SECOND [--step S] [--area X0,Y0,XE,YE] [-o FILE]");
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

int Grid(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Arguments parsed =
        ParseArguments(arguments, 1, WithDrawing(WithCommon({{"step", true}, {"area", true}})), "grid");
    if (parsed.help) {
        out << CommandHelp("grid");
        return HostSucceeded;
    }
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid SURFACE [--step S] [--area X0,Y0,XE,YE] [-o FILE]");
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

int Rewrite(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1, {{"label", true}}, "rewrite");
    if (parsed.help) {
        out << CommandHelp("rewrite");
        return HostSucceeded;
    }
    ExpectPositional(parsed, 2, "rewrite IN OUT [--label TEXT]");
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

int Svg(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1,
                                            {{"points", true},
                                             {"triangles", true},
                                             {"contours", true},
                                             {"polylines", true},
                                             {"grid", true},
                                             {"grid-step", true},
                                             {"volumes", true},
                                             {"title", true},
                                             {"design", true},
                                             {"date", true},
                                             {"units", true},
                                             {"index", true},
                                             {"interval", true},
                                             {"png", true}},
                                            "svg");
    if (parsed.help) {
        out << CommandHelp("svg");
        return HostSucceeded;
    }
    ExpectPositional(parsed, 1, "svg OUT.svg [files...]");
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

int Demo(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1,
                                            {{"out", true},
                                             {"samples", true},
                                             {"scarpix", true},
                                             {"timeout", true},
                                             {"date", true},
                                             {"units", true},
                                             {"png", false}},
                                            "demo");
    if (parsed.help) {
        out << CommandHelp("demo");
        return HostSucceeded;
    }
    ExpectPositional(parsed, 0, "demo [--out DIR] [--samples DIR] [--scarpix PATH]");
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

struct CommandText {
    const char* name;
    const char* usage;
    std::string text;
};

const char* const CommonText = R"help(  -o FILE             the result file; its extension picks the format: .gpkg
                      (GeoPackage), .geojson or .json, .shp (Shapefile), .dxf,
                      .tif (GeoTIFF, for grids); any other name, or "-" for
                      standard output, gets the exchange form as scarpix wrote it
  --crs CRS           the coordinate system written into the file where the
                      format holds one (EPSG:25832, a WKT or a PROJ string)
  --strict            exit 1 when a limit of scarpix left input or output out
  -v, -q              say more (every run of scarpix), or only the limits
  --scarpix PATH      the scarpix to run (default: the one beside scarpix-host)
  --timeout SECONDS   stop a run of scarpix that takes longer (default 60)
)help";

const char* const DrawingText =
    R"help(  --svg FILE          a drawing of the results: map frame with coordinate ticks,
                      scale bar and north arrow, the surface tinted by height
                      with its legend, labelled contours (every fifth heavier),
                      the cut and fill, a title block, and a mark and a note
                      wherever a limit of scarpix left something out
  --png FILE          the drawing rendered by rsvg-convert (librsvg2-bin)
  --title TEXT        the drawing's title
  --date YYYY-MM-DD   the date in its title block (default: SOURCE_DATE_EPOCH,
                      else today)
  --units UNIT        the unit of the coordinates (m), for labels and volumes
  --index N           every Nth contour interval drawn heavier (default 5)
)help";

const std::vector<CommandText>& Commands() {
    static const std::vector<CommandText> commands = {
        {"run", "run KEYWORD [PARAMS...] (--points F | --triangles F) [options]",
         std::string(R"help(One run of scarpix. The command file gets the record "KEYWORD PARAMS... 0";
a parameter holding blanks (a VOL label) is quoted for you. The keywords:
)help") + KeywordUsage() +
             R"help(  --points FILE       the point file, put in as SCARPIX.XYZ (TIN, ENH): x y z a
                      line, blanks or commas between them, LF or CR LF line ends,
                      an optional header line (one naming x, y and z picks
                      those columns of a CSV file); "-" is standard input
  --triangles FILE    the triangle file, put in as SCARPIX.3DF in the readers'
                      form (CON, VOL, TRN): nine numbers a line, a header naming
                      x1 .. z3 (and label), or records as TIN and TRN write them
  --label TEXT        label every triangle of --triangles with TEXT
  --out DIR           copy the result file and the written-back SCXCMD into DIR
  --keep              keep the exchange directory and print its path
)help" + CommonText +
             R"help(  The numbers reach scarpix as written, never re-printed. Prints what the run
  wrote (records, and the two volumes of VOL) and, on standard error, a line
  for every limit of scarpix that left input or output out.
)help"},
        {"tin", "tin POINTS [-o FILE] [--svg FILE]",
         std::string(R"help(Triangulates a point file (TIN; N counted). -o takes the triangles: the
exchange form as TIN wrote it, or 3D polygons.
)help") + CommonText +
             DrawingText},
        {"contours", "contours SURFACE [--interval DZ] [-o FILE] [--segments FILE] [--svg FILE]",
         std::string(R"help(Contour lines of a surface: a point file (triangulated by TIN first) or a
triangle file. CON runs on batches of 101 triangles, its capacity, so no
triangle is left out and the segments are those of one run over all; ENH joins
them at once into lines. -o takes the lines: the exchange form as ENH wrote
it, or 3D lines with an "elevation" attribute (DXF: the height as z only).
  --interval DZ       the contour interval (default: a round one, about ten levels)
  --segments FILE     also the contour segments, as CON wrote them or as lines
)help") + CommonText +
             DrawingText},
        {"volume", "volume FIRST SECOND [--step S] [--area X0,Y0,XE,YE] [-o FILE] [--svg FILE]",
         std::string(R"help(Cut and fill between two surfaces (point or triangle files; the first
named first): both are labelled and joined for VOL. Cut is the volume where
the first surface lies above the second, fill where it lies below, both
positive; net = cut - fill. -o takes the grid of differences (first minus
second): the exchange form as VOL wrote it, a GeoTIFF, or 3D points.
  --step S            the grid step (default: about 50 cells over the longer side)
  --area X0,Y0,XE,YE  the grid: nodes from X0,Y0 in steps up to XE,YE (default:
                      the cells around the nodes tile the overlap of the surfaces)
  --interval DZ       with --svg or --png: contour lines of the first surface
)help") + CommonText +
             DrawingText},
        {"grid", "grid SURFACE [--step S] [--area X0,Y0,XE,YE] [-o FILE] [--svg FILE]",
         std::string(R"help(Resamples a surface on a regular grid (TRN; N counted). -o takes the grid:
the triangles as TRN wrote them, a GeoTIFF of the nodes, or 3D points.
  --step S            the grid step (default: as fine as TRN's 102 triangles allow)
  --area X0,Y0,XE,YE  the grid: nodes from X0,Y0 in steps up to XE,YE (default:
                      nodes on multiples of the step, half a step inside the surface)
)help") + CommonText +
             DrawingText},
        {"rewrite", "rewrite IN OUT [--label TEXT]",
         R"help(Writes the triangle file IN (as TIN and TRN write it, ")" right after the
ninth number, already in the readers' form, or as a person has it) to OUT in
the form CON, VOL and TRN read: "(", the nine numbers as written, separated by
blanks, a blank, the label in double quotes if there is one, ")".
  --label TEXT        label every triangle (at most 30 characters, no double
                      quote); without it each triangle keeps the label it has
)help"},
        {"svg",
         "svg OUT.svg [--points F] [--triangles F] [--contours F] [--polylines F] [--grid F] [--design F] "
         "[--grid-step S] [--volumes \"P N\"] [--title TEXT] [--png F]",
         R"help(Draws files as one SVG picture, scaled to fit, y up.
  --points FILE       a point file: dots
  --triangles FILE    a triangle file, any form: triangles tinted by height
  --contours FILE     a contour file as CON writes it: segments
  --polylines FILE    a point file as ENH writes it: polylines
  --grid FILE         a point file as VOL writes it: a square per grid point,
                      red where the first surface is above the second (cut),
                      blue where it is below (fill)
  --grid-step S       the side of those squares (default: the grid's spacing)
  --design FILE       the second surface of VOL (a triangle file): its outline,
                      and the grid squares drawn only where it lies
  --volumes "P N"     the two volumes of VOL as it wrote them: the title block
                      states cut, fill (positive) and net with their areas
  --interval DZ       the contour interval, for the heavier index contours
  --title TEXT        the title (default "Scarpix")
  --date, --units, --index   as for the drawings of the jobs
  --png FILE          also render it as PNG (rsvg-convert)
)help"},
        {"demo", "demo [--out DIR] [--samples DIR] [--scarpix PATH] [--timeout S]",
         R"help(The whole chain on the sample terrain: TIN on terrain.xyz, CON, ENH on the
contour segments, TRN, TIN on design.xyz, VOL between the two surfaces, and the
pictures demo.svg and terrain-grid.svg. Every file of the chain is kept.
  --out DIR           where the files go (default: a fresh directory in /tmp)
  --samples DIR       where terrain.xyz and design.xyz are (default: the
                      installed samples, else those of the source tree)
  --png               also render the drawings as PNG (rsvg-convert)
  --date YYYY-MM-DD   the date in the drawings (default: SOURCE_DATE_EPOCH,
                      else today)
  --units UNIT        the unit of the sample coordinates (default m)
  --scarpix PATH      as for run
  --timeout SECONDS   as for run, for each step
)help"},
    };
    return commands;
}

const char* const ExitCodes = R"help(Exit codes: 0 done; 1 the work failed (scarpix reported a failure or ended
without its completion flag, an input file is not what the command needs, or
--strict and a limit left something out); 2 the arguments are wrong.
)help";

std::string CommandHelp(const std::string& name) {
    for (const CommandText& command : Commands()) {
        if (name == command.name) {
            return std::string("Usage: scarpix-host ") + command.usage + "\n\n" + command.text + "\n" + ExitCodes;
        }
    }
    return HelpText();
}

std::string VersionText() {
    return std::string("scarpix-host ") + SCARPIX_VERSION + "\nexports: " + GisLibraryDescription() + "\n";
}

}  // namespace

std::string HelpText() {
    std::string text = R"help(scarpix-host: a reference host for scarpix. It drives scarpix the way a drawing
application does: it writes the command file and the data into a fresh exchange
directory, starts scarpix with TEMP pointing there, waits, checks the exit code
and the completion flag, and reads the results back. The whole jobs (tin,
contours, volume, grid) chain the runs and count every N themselves.

Usage:
)help";
    for (const CommandText& command : Commands()) text += std::string("  scarpix-host ") + command.usage + "\n";
    text += "  scarpix-host COMMAND --help\n  scarpix-host --version\n";
    for (const CommandText& command : Commands()) text += std::string("\n") + command.name + ": " + command.text;
    return text + "\n" + ExitCodes;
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
        if (command == "run") return Run(arguments, out, err);
        if (command == "tin") return Tin(arguments, out, err);
        if (command == "contours") return Contours(arguments, out, err);
        if (command == "volume") return Volume(arguments, out, err);
        if (command == "grid") return Grid(arguments, out, err);
        if (command == "rewrite") return Rewrite(arguments, out);
        if (command == "svg") return Svg(arguments, out);
        if (command == "demo") return Demo(arguments, out);
        BadUsage("unknown command \"" + command + "\"");
    } catch (const UsageError& error) {
        err << "scarpix-host: " << error.message << "\n"
            << "Usage: scarpix-host run|tin|contours|volume|grid|rewrite|svg|demo ...; see scarpix-host --help\n";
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
