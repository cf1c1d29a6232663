// The commands that are no whole job: one run of scarpix as given, the
// rewrite of a triangle file, a drawing of files, and the demo.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/cli/options.h"
#include "host/files/host_files.h"
#include "host/files/host_rewrite.h"
#include "host/files/user_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/host_demo.h"
#include "host/jobs/host_run.h"
#include "host/process/host_process.h"
#include "host/process/png_render.h"

#ifndef SCARPIX_SAMPLES_DIR
// Used when the build defines no path; being relative, it is then looked up from the current
// directory.
#define SCARPIX_SAMPLES_DIR "samples"
#endif
#ifndef SCARPIX_SAMPLES_INSTALL_DIR
// Joined to the install prefix below, so it has to stay relative: an absolute path on the right of
// the path's / operator would replace the prefix.
#define SCARPIX_SAMPLES_INSTALL_DIR "share/scarpix/samples"
#endif

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The samples: installed beside the program (PREFIX/bin/scarpix-host and
// PREFIX/share/scarpix/samples), else those of the source tree it was built from.
fs::path DefaultSamples() {
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, so a system without /proc
    // falls through to the source tree's samples.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // The first parent_path drops the program's name and the second its directory:
        // /usr/bin/scarpix-host gives /usr, then /usr/share/scarpix/samples.
        fs::path installed = self.parent_path().parent_path() / SCARPIX_SAMPLES_INSTALL_DIR;
        // One known sample file stands for the whole set, so an empty or absent directory is
        // passed over.
        if (fs::is_regular_file(installed / "terrain.xyz", error)) return installed;
    }
    return SCARPIX_SAMPLES_DIR;
}

}  // namespace

// Fills a RunRequest from the arguments, checks it, and only then starts scarpix; the exit code
// comes from Finish, which gets the limits the run reported.
int RunHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    // Must come first and must not return: the lines below take positional[0] and begin() + 1,
    // which need at least one element.
    if (parsed.positional.empty()) BadUsage("run needs a keyword: run KEYWORD [PARAMS...]");
    RunRequest request;
    request.keyword = parsed.positional[0];
    request.parameters.assign(parsed.positional.begin() + 1, parsed.positional.end());
    request.points = PathOption(parsed, "points");
    request.triangles = PathOption(parsed, "triangles");
    if (parsed.Has("label")) request.label = parsed.Option("label");
    request.outDir = PathOption(parsed, "out");
    request.keepExchange = parsed.Has("keep");
    request.timeoutSeconds = TimeoutOption(parsed);
    // What the checks throw is reported as bad usage here, before the output is settled or scarpix
    // is run.
    try {
        CheckParameters(request.keyword, request.parameters);
        CheckInputOptions(request);
        if (request.label) CheckLabel(*request.label);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    // Settled before the run, so whatever it rejects stops the command without scarpix having
    // started.
    const Output output = OutputFor(parsed, ShapeOf(request.keyword), console);
    request.scarpix = ScarpixOption(parsed);
    const RunOutcome outcome = RunCommand(request);
    if (console.verbose) {
        for (const std::string& note : outcome.notes) console.out << "note: " << note << "\n";
        console.out << "scarpix: " << outcome.commandRecord << " -> written back: " << outcome.writtenBack << "\n";
    }
    if (!console.quiet) console.out << RunSummary(request, outcome);
    // Without an output file the summary is the only result, and with --quiet as well not even
    // that is printed.
    if (!output.file.empty()) Deliver(ResultOf(request, outcome), output);
    return Finish(console, outcome.limits);
}

// Reads, converts and then writes a triangle file within this program, without running scarpix.
int RewriteHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 2, "rewrite");
    // Stays empty without --label, so that a label not given can be told from one given as an
    // empty text.
    std::optional<std::string> label;
    if (parsed.Has("label")) {
        label = parsed.Option("label");
        try {
            CheckLabel(*label);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    const fs::path in = parsed.positional[0];
    // The whole result is in memory before the output is opened, so a failure in reading or
    // converting leaves an existing output file as it was.
    const std::string rewritten = RewriteTriangleFile(ReadInputBytes(in), InputName(in), label);
    WriteFileBytes(parsed.positional[1], rewritten);
    out << SplitRecords(rewritten).size() << " triangles written to " << parsed.positional[1]
        << " in the readers' form\n";
    return HostSucceeded;
}

// Gathers the given files into one Picture and renders it once; each file option fills its own
// part, so they combine freely in one drawing.
int SvgHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 1, "svg");
    // The title, date, units and index as for the drawings of the jobs.
    const Drawing drawing = DrawingFor(parsed, true);
    Picture picture;
    picture.title = drawing.title.value_or("Scarpix");
    picture.date = drawing.date;
    picture.units = drawing.units;
    picture.indexEvery = drawing.indexEvery;
    if (const std::optional<Number> interval = NumberOption(parsed, "interval", true)) {
        picture.contourInterval = interval->value;
    }
    if (parsed.Has("grid-step")) {
        const std::string text = parsed.Option("grid-step");
        char* end = nullptr;
        picture.gridStep = std::strtod(text.c_str(), &end);
        // The end pointer must reach the end of the text, so "2.5m" is refused at the m. The
        // negated comparison also refuses NaN, which compares false with everything, and isfinite
        // refuses "inf" and overflows such as 1e999.
        if (text.empty() || *end != '\0' || !(picture.gridStep > 0) || !std::isfinite(picture.gridStep)) {
            BadUsage("--grid-step needs a positive number, not \"" + text + "\"");
        }
    }
    if (parsed.Has("volumes")) {
        std::istringstream words(parsed.Option("volumes"));
        std::string above, below, extra;
        // Exactly two words pass: "120.5 -80.25" gives above 120.5 and below -80.25, while one
        // word or three are refused. They go on as text, with no number check here.
        if (!(words >> above >> below) || (words >> extra)) {
            BadUsage("--volumes needs the two volumes in one argument, for instance --volumes \"120.5 -80.25\"");
        }
        picture.volumes = StateVolumes(above, below);
    }
    // Set by the file options only: a title, grid step or volumes alone do not make a drawing.
    bool anything = false;
    // An empty path means the option was not given; the same test guards each file below.
    if (const fs::path file = PathOption(parsed, "points"); !file.empty()) {
        const PointList points = ReadPointList(ReadFileBytes(file), file.string(), Precision::Double);
        for (std::size_t i = 0; i < points.start.size(); ++i) picture.points.push_back(PointValue(points, i));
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
    if (parsed.Has("png")) {
        // The SVG is already on disk by now, so it remains if the rendering fails.
        WriteFileBytes(parsed.Option("png"), RenderPng(svg, parsed.Option("png")));
        out << "rendered: " << parsed.Option("png") << "\n";
    }
    return HostSucceeded;
}

int DemoHandler(const Arguments& parsed, std::ostream& out, std::ostream& /*err*/) {
    ExpectPositional(parsed, 0, "demo");
    DemoRequest request;
    request.samples = parsed.Has("samples") ? PathOption(parsed, "samples") : DefaultSamples();
    request.timeoutSeconds = TimeoutOption(parsed);
    request.scarpix = ScarpixOption(parsed);
    try {
        // Read before the temporary directory is made, so a bad date leaves no empty directory
        // behind.
        request.date = DateOption(parsed);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    request.units = parsed.Has("units") ? parsed.Option("units") : "m";
    // Only its presence counts here, whereas the svg command takes the option's value as the file
    // to write.
    request.png = parsed.Has("png");
    if (parsed.Has("out")) {
        request.out = PathOption(parsed, "out");
    } else {
        std::string pattern = (TemporaryDirectory() / "scarpix-demo-XXXXXX").string();
        // mkdtemp replaces the six X in place with a unique suffix and creates the directory. The
        // length does not change, so pattern then holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a directory for the demo; give one with --out DIR");
        request.out = pattern;
    }
    RunDemo(request, out);
    return HostSucceeded;
}

}  // namespace scarpix::host
