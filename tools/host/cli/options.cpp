/*
 * Turns parsed arguments into the settings a job runs on and checks them before the work starts.
 * The command handlers call these functions one after another. A wrong option ends in BadUsage,
 * and a HostError from a check borrowed from the file code is mostly caught and reworded as a
 * usage error, so that it counts as a mistake in the arguments. An option that was not given reads
 * as empty text, which many functions here take as not asked for. The later functions move
 * coordinates into the CRS of --to, keep outputs apart from inputs, and write the drawings.
 */
#include "host/cli/options.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "host/base/host_text.h"
#include "host/cli/host_cli.h"
#include "host/files/dxf_writer.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/files/path_checks.h"
#include "host/files/reprojection.h"
#include "host/files/safe_write.h"
#include "host/files/user_input.h"
#include "host/jobs/contour_batches.h"
#include "host/jobs/pictures.h"
#include "host/process/host_process.h"
#include "host/process/png_render.h"

namespace scarpix::host {

namespace fs = std::filesystem;

namespace {

// A whole number from `low` to `high`, or a UsageError saying `wanted`.
int WholeNumber(const std::string& text, long low, long high, const std::string& wanted) {
    // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
    // refused. Empty text leaves end on the terminator and needs its own test. A number too big
    // for long comes back as the largest long, which lies above the limits used here and is
    // refused by the range test.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) BadUsage(wanted + ", not \"" + text + "\"");
    return int(value);
}

}  // namespace

// The first stream takes the summary and the third the result. With -o - the summary moves to err
// while the result keeps out, so a program reading the output gets no summary lines mixed in.
Console ConsoleFor(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    if (parsed.Has("quiet") && parsed.Has("verbose")) BadUsage("-q and -v exclude each other");
    // A result written to standard output leaves it to the result alone.
    const bool resultOnStdout = parsed.Option("output") == "-";
    return {resultOnStdout ? err : out, err, out, parsed.Has("quiet"), parsed.Has("verbose"),
            parsed.Has("allow-limits")};
}

// For progress and summary lines only: -q drops them. Warnings and limits are written to
// console.err directly and are still seen.
void Say(const Console& console, const std::string& line) {
    if (!console.quiet) console.out << line << "\n";
}

// Reports each limit even under -q, and still returns success: a limit listed here does not fail
// the run.
int Finish(const Console& console, const Limits& limits) {
    for (const LimitReport& limit : limits) console.err << "scarpix-host: limit: " << limit.text << "\n";
    return HostSucceeded;
}

// Collects what the options say about the TIN, reading the line files on the way. Without
// --max-edge the maxEdge of TinOptions keeps its default.
TinOptions TinOptionsFor(const Arguments& parsed) {
    TinOptions options;
    options.method = TinMethod::Survey;
    // Runs ahead of both reads, so that --boundary-layer without --boundary is refused before a
    // large breaklines file is loaded.
    for (const char* name : {"breaklines", "boundary"}) {
        const std::string option(name);
        if (parsed.Has(option + "-layer") && !parsed.Has(option))
            BadUsage("--" + option + "-layer goes with --" + option + " FILE, a GIS or LandXML file");
    }
    if (parsed.Has("breaklines")) {
        options.breaklines =
            ReadLinesFile(PathOption(parsed, "breaklines"), LineUse::Breaklines, parsed.Option("breaklines-layer"));
    }
    if (parsed.Has("boundary")) {
        options.boundaries =
            ReadLinesFile(PathOption(parsed, "boundary"), LineUse::Boundary, parsed.Option("boundary-layer"));
    }
    if (const std::optional<Number> edge = NumberOption(parsed, "max-edge", true)) options.maxEdge = edge->value;
    return options;
}

// The two kinds of lines combine differently. Breaklines add up, those of the options first and
// then the file's own; a boundary from --boundary replaces the file's, which is used only when
// none was given. A file that does not hold points is left alone.
void AddOwnLines(TinOptions& options, const SurfaceFile& file) {
    if (file.kind != UserFileKind::Points) return;
    options.breaklines.insert(options.breaklines.end(), file.breaklines.begin(), file.breaklines.end());
    if (options.boundaries.empty()) options.boundaries = file.boundaries;
}

// The command must be a name in the command table, since the row found is dereferenced without a
// test.
void ExpectPositional(const Arguments& parsed, std::size_t count, const char* command) {
    if (parsed.positional.size() != count) BadUsage("expected " + FindCommand(command)->usage);
}

// Gives an empty path for an option that is absent, and callers test for that instead of asking
// Has first.
fs::path PathOption(const Arguments& parsed, const std::string& name) { return parsed.Option(name); }

// Seconds; 60 unless the option is given. Zero is refused, so it cannot serve to mean no timeout.
int TimeoutOption(const Arguments& parsed) {
    if (!parsed.Has("timeout")) return 60;
    return WholeNumber(parsed.Option("timeout"), 1, 86400,
                       "--timeout needs a whole number of seconds from 1 to 86400");
}

// Empty when there is no scarpix beside scarpix-host, which the run reports
// once the inputs have been checked.
fs::path ScarpixOption(const Arguments& parsed) {
    if (parsed.Has("scarpix")) return PathOption(parsed, "scarpix");
    return ScarpixBesideHost();
}

// Hands DrawingDate all three sources: the option, SOURCE_DATE_EPOCH, by which builds fix their
// dates to be reproducible, and the clock. A HostError from here is turned into a usage error by
// DrawingFor.
std::string DateOption(const Arguments& parsed) {
    return DrawingDate(parsed.Option("date"), EnvironmentValue("SOURCE_DATE_EPOCH"), SecondsNow());
}

// The default is the number of cores, held to the same 256 that the option allows: a machine with
// 384 cores gets 256 threads.
unsigned ThreadsOption(const Arguments& parsed) {
    if (!parsed.Has("threads")) return unsigned(std::min<std::size_t>(CoreCount(), 256));
    return unsigned(WholeNumber(parsed.Option("threads"), 1, 256, "--threads needs a whole number from 1 to 256"));
}

JobSettings SettingsFor(const Arguments& parsed, const Console& console) {
    JobSettings settings;
    settings.scarpix = ScarpixOption(parsed);
    settings.timeoutSeconds = TimeoutOption(parsed);
    // A pointer to the caller's stream, which must therefore outlive the settings.
    if (console.verbose) settings.trace = &console.out;
    if (!console.quiet) {
        // Comparing addresses makes sure that err really is std::cerr. Another stream, such as a
        // string stream, is not taken for a terminal even when the process has one.
        const bool terminal = &console.err == &std::cerr && StandardErrorIsTerminal();
        settings.progress = std::make_shared<Progress>(console.err, terminal);
    }
    // Here the empty path that ScarpixOption can return is dealt with, after the timeout has been
    // checked.
    RequireScarpix(settings.scarpix);
    return settings;
}

Output OutputFor(const Arguments& parsed, ResultShape shape, const Console& console) {
    // With --to the results are in its CRS, and --crs names the inputs'.
    Output output{{},
                  parsed.Has("to") ? parsed.Option("to") : parsed.Option("crs"),
                  &console.result,
                  console.quiet ? nullptr : &console.out};
    // Returning with an empty file means that no result is written. Before that, options that
    // would then have no effect are refused: --crs is let through with --to, where it names the
    // inputs' CRS, or with a drawing, which states it.
    if (!parsed.Has("output")) {
        if (parsed.Has("crs") && !parsed.Has("to") && !parsed.Has("svg") && !parsed.Has("png"))
            BadUsage("--crs goes with -o FILE or a drawing, that are to name it");
        if (parsed.Has("precision")) BadUsage("--precision goes with -o FILE, a GeoJSON file");
        return output;
    }
    if (parsed.Has("precision"))
        output.precision =
            WholeNumber(parsed.Option("precision"), 0, 15, "--precision needs a whole number from 0 to 15");
    if (parsed.Has("index"))
        output.indexEvery =
            WholeNumber(parsed.Option("index"), 1, 100, "--index needs a whole number from 1 to 100");
    output.file = parsed.Option("output");
    // An empty name given on purpose must stop here, because later code reads an empty file as no
    // output wanted.
    if (output.file.empty()) BadUsage("-o needs a file name");
    output.overwriteFile = parsed.Has("overwrite-file");
    try {
        // Checked before the job runs, so that a file name, shape or CRS that cannot be exported
        // does not surface after long work. The lock matters only for a file that is to be
        // replaced.
        CheckExport(output.file, shape, output.crs);
        if (output.overwriteFile) CheckNotLocked(output.file);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    return output;
}

namespace {

// Two layer names CAD accepts, checked before any work.
DxfLayers DxfLayersOption(const std::string& text) {
    // Accepts exactly one comma: "A,B" gives the layers A and B, while "A" and "A,B,C" are
    // refused.
    const std::size_t comma = text.find(',');
    DxfLayers layers;
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        BadUsage("--dxf-layers needs two layer names, LINES,INDEX, not \"" + text + "\"");
    layers.contour = text.substr(0, comma);
    layers.contourIndex = text.substr(comma + 1);
    try {
        // A trial run whose result is dropped. It holds two empty lines, one with its flag false
        // and one with it true, so that the DXF writer applies its own rules to the names and they
        // need not be repeated here.
        WriteDxf({{{0, false, {}}, {0, true, {}}}, {}, {}, layers});
    } catch (const HostError& error) {
        BadUsage("--dxf-layers: " + error.message);
    }
    return layers;
}

}  // namespace

ContourOutputs ContourOutputsFor(const Arguments& parsed, const Console& console) {
    ContourOutputs outputs{OutputFor(parsed, ResultShape::Lines, console), {}};
    Output& output = outputs.lines;
    if (parsed.Has("dxf-layers")) output.dxfLayers = DxfLayersOption(parsed.Option("dxf-layers"));
    Output& segments = outputs.segments;
    // Copied after the DXF layers are set, so the segments share them along with the CRS and the
    // streams of the lines. Then the file name is replaced, and it stays empty without --segments.
    segments = output;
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
    return outputs;
}

// Describes how to read one input. Column order, decimal comma, classes and threads hold for both
// files; only layer and surface have separate options for the second. Handlers also call it just
// for its checks, before they read anything.
SurfaceSource SourceFor(const Arguments& parsed, bool second) {
    SurfaceSource source;
    source.reading.columns = parsed.Option("columns");
    source.reading.decimalComma = parsed.Has("decimal-comma");
    source.reading.threads = ThreadsOption(parsed);
    source.layer = parsed.Option(second ? "design-layer" : "layer");
    source.surface = parsed.Option(second ? "design-surface" : "surface");
    if (parsed.Has("classes")) {
        try {
            source.classes = ParseLasClasses(parsed.Option("classes"));
        } catch (const HostError& error) {
            BadUsage("--classes: " + error.message);
        }
    }
    if (parsed.Has("columns")) {
        // The reader's own check, so that a bad order stops the job before it starts.
        try {
            CheckColumns(source.reading.columns);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    return source;
}

std::optional<Number> NumberOption(const Arguments& parsed, const std::string& name, bool positive) {
    if (!parsed.Has(name)) return std::nullopt;
    const std::string text = parsed.Option(name);
    // Checks the text against single precision, although the value tests below also use the number
    // as a double.
    if (!IsUserNumber(text, Precision::Single)) BadUsage("--" + name + " needs a number, not \"" + text + "\"");
    const Number number = NumberOf(text);
    // Catches a value that is above zero as a double but becomes zero as a float, such as 1e-50,
    // and says so. It must come before the next test, which would tell the user that 1e-50 is not
    // positive. 0 and -2 skip this block and are refused by that next test.
    if (positive && number.value > 0 && !(float(number.value) > 0)) {
        // Positive, but below what single precision holds.
        if (name == "step")
            BadUsage("--step " + text + " is too small: the grid would have too many nodes to count (a step " +
                     "below about 1e-38 is zero to scarpix); give a larger --step");
        BadUsage("--" + name + " " + text + " is too small for scarpix, which holds it as zero (the smallest is " +
                 "about 1.2e-38); give a larger value");
    }
    // Written as not greater than zero, so that a NaN would be refused as well.
    if (positive && !(float(number.value) > 0))
        BadUsage("--" + name + " needs a positive number, not \"" + text + "\"");
    return number;
}

std::optional<Area> AreaOption(const Arguments& parsed) {
    if (!parsed.Has("area")) return std::nullopt;
    std::string text = parsed.Option("area");
    // Turning commas into spaces lets the stream split the words, so "0,0,100,50" and "0 0 100 50"
    // read alike. The extra word below catches a fifth number.
    for (char& c : text) {
        if (c == ',') c = ' ';
    }
    std::istringstream words(text);
    std::string corners[4], extra;
    if (!(words >> corners[0] >> corners[1] >> corners[2] >> corners[3]) || (words >> extra)) {
        BadUsage("--area needs four numbers X0,Y0,XE,YE (the lower left and upper right corners)");
    }
    for (const std::string& value : corners) {
        if (!IsUserNumber(value, Precision::Single)) BadUsage("--area: \"" + value + "\" is not a number");
    }
    // Each corner keeps its text beside its value, and GridText prints that text.
    return Area{NumberOf(corners[0]), NumberOf(corners[1]), NumberOf(corners[2]), NumberOf(corners[3])};
}

Drawing DrawingFor(const Arguments& parsed, bool always) {
    Drawing drawing;
    drawing.svg = PathOption(parsed, "svg");
    drawing.png = PathOption(parsed, "png");
    // Without a drawing, the options that only serve one are refused instead of being ignored. A
    // caller that sets always gets the settings filled in even though neither file is named.
    if (!drawing.Wanted() && !always) {
        for (const char* name : {"title", "date", "units"}) {
            if (parsed.Has(name)) BadUsage(std::string("--") + name + " goes with --svg FILE or --png FILE");
        }
        return drawing;
    }
    // Looks for the converter before the job, so that its absence does not come to light only
    // after the work is done.
    if (!drawing.png.empty() && FindProgram("rsvg-convert").empty()) {
        BadUsage("--png needs rsvg-convert (Debian: librsvg2-bin); --svg writes the drawing without it");
    }
    if (parsed.Has("title")) drawing.title = parsed.Option("title");
    try {
        drawing.date = DateOption(parsed);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    drawing.units = parsed.Option("units");
    // The same choice as in OutputFor, so that the drawing and the result name one CRS.
    drawing.crs = parsed.Has("to") ? parsed.Option("to") : parsed.Option("crs");
    if (parsed.Has("index")) {
        drawing.indexEvery =
            WholeNumber(parsed.Option("index"), 1, 100, "--index needs a whole number from 1 to 100");
    }
    return drawing;
}

std::string LinesText(const ContoursJob& job) {
    std::size_t vertices = 0, closed = 0;
    for (const auto& line : job.polylines) {
        vertices += line.size();
        // A line is closed if its last vertex repeats the first exactly. A square stored as (0,0),
        // (1,0), (1,1), (0,1), (0,0) counts as one closed line with 5 vertices. The size test
        // comes first because front() on an empty line is undefined, and it also rules out two
        // equal points.
        if (line.size() > 2 && line.front().x == line.back().x && line.front().y == line.back().y) ++closed;
    }
    return Plural(job.polylines.size(), "line", "lines") + " (" + std::to_string(closed) + " closed, " +
           Plural(vertices, "vertex", "vertices") + ", " + Plural(job.segments, "segment", "segments") + ")";
}

// Settles which CRS the input is in: --crs wins over what the file names. Degrees are refused
// unless --to will move them or the command is tin, which is not held to measuring in them.
std::string InputCrs(const Arguments& parsed, const std::string& name, const std::string& own,
                     const char* command) {
    const bool given = parsed.Has("crs");
    std::string source = given ? parsed.Option("crs") : own;
    if (!parsed.Has("to") && std::string(command) != "tin" && IsGeographicCrs(source))
        Fail(name + ": its coordinates are longitude and latitude in degrees (" + source +
             (given ? ", as --crs says" : ", as the file says") + "), and " + command +
             " measures lengths, areas and volumes, which degrees are not; reproject them with --to "
             "EPSG:CODE, a projected CRS in metres (the UTM zone of the site, such as EPSG:32632)");
    return source;
}

std::shared_ptr<const Reprojection> ReprojectionTo(const Arguments& parsed, const std::string& source,
                                                   const std::string& name) {
    // A null pointer means that nothing is to be moved; FitCoordinates returns early on it.
    if (!parsed.Has("to")) return nullptr;
    if (source.empty())
        BadUsage("--to moves coordinates out of their CRS, and " + name +
                 " names none: give the inputs' CRS with --crs CRS");
    return std::make_shared<const Reprojection>(source, parsed.Option("to"), "--to");
}

// Moves a file, and the option lines if lines is not null, from the input's CRS to that of --to.
// Lines from --breaklines and --boundary are taken to be in the same CRS as the file. Returns the
// CRS the coordinates came in, not the one they are in afterwards; FitLines expects just that as
// its source.
std::string FitCoordinates(const Arguments& parsed, SurfaceFile& file, TinOptions* lines, const char* command) {
    std::string source = InputCrs(parsed, file.name, file.crs, command);
    const std::shared_ptr<const Reprojection> moved = ReprojectionTo(parsed, source, file.name);
    if (!moved) return source;
    const Reprojection& reprojection = *moved;
    Reproject(file, reprojection, parsed.Option("to"));
    if (lines != nullptr) {
        Reproject(lines->breaklines, reprojection, PathOption(parsed, "breaklines").string());
        Reproject(lines->boundaries, reprojection, PathOption(parsed, "boundary").string());
    }
    return source;
}

// The same move for lines that do not come with a surface file. Without --to they stay as they
// are.
void FitLines(const Arguments& parsed, std::vector<survey::Polyline>& lines, const std::string& source,
              const std::string& name) {
    if (!parsed.Has("to")) return;
    if (source.empty()) BadUsage("--to moves coordinates out of their CRS: give the inputs' CRS with --crs CRS");
    Reproject(lines, Reprojection(source, parsed.Option("to"), "--to"), name);
}

// Compares the files named on the command line before anything is written. The outputs are
// gathered first, then the inputs, and each output is tested against the outputs after it and
// against every input gathered.
void CheckFilesApart(const Arguments& parsed) {
    struct Named {
        std::string option;
        fs::path file;
    };
    std::vector<Named> outputs, inputs;
    for (const char* name : {"output", "segments", "svg", "png", "zones-csv"}) {
        if (!parsed.Has(name)) continue;
        const fs::path file = PathOption(parsed, name);
        // Streams are left out, since writing to one replaces no file.
        if (file.empty() || file == "-" || IsStreamName(file)) continue;
        outputs.push_back({std::string(name) == "output" ? "-o" : "--" + std::string(name), file});
    }
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        if (parsed.positional[i] != "-") inputs.push_back({"the input", parsed.positional[i]});
    }
    for (const char* name : {"breaklines", "boundary", "alignment", "along", "zones"}) {
        if (parsed.Has(name)) inputs.push_back({"--" + std::string(name), PathOption(parsed, name)});
    }
    const auto shown = [](const Named& named) { return named.option + " " + named.file.string(); };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        try {
            CheckOutputLink(outputs[i].file, CurrentUser());
        } catch (const HostError& error) {
            BadUsage(outputs[i].option + " " + error.message);
        }
        for (std::size_t k = i + 1; k < outputs.size(); ++k) {
            // The one pair allowed to share a file: lines and segments as two layers of a
            // GeoPackage. Testing for -o at i and --segments at k is enough, because the list
            // above puts output before segments.
            const bool layers = outputs[i].option == "-o" && outputs[k].option == "--segments" &&
                                FormatOfPath(outputs[i].file) == OutputFormat::GeoPackage;
            if (!layers && SameFile(outputs[i].file, outputs[k].file))
                BadUsage(shown(outputs[i]) + " and " + shown(outputs[k]) +
                         " name one file, where each output needs its own: give them different names");
        }
        for (const Named& input : inputs) {
            if (SameFile(outputs[i].file, input.file))
                BadUsage(shown(outputs[i]) + " names a file the job reads (" + shown(input) +
                         "): writing it would lose the input; give the output another name");
        }
    }
    // The ending is compared in lower case, so PLAN.SVG passes. In the message, extension + 1
    // steps over the dot and leaves svg or png.
    for (const auto& [option, extension] : {std::pair{"svg", ".svg"}, std::pair{"png", ".png"}}) {
        const fs::path file = PathOption(parsed, option);
        if (parsed.Has(option) && Lower(file.extension().string()) != extension)
            BadUsage(std::string("--") + option + " writes " + (extension + 1) + ": give a name ending in " +
                     extension + ", not \"" + file.string() + "\"");
    }
}

// Takes the picture by value, because it fills in the title, date, units and CRS on its own copy.
// The picture's title gives way only if --title was given.
void WriteDrawing(const Drawing& drawing, Picture picture, const Console& console) {
    if (!drawing.Wanted()) return;
    if (drawing.title) picture.title = *drawing.title;
    picture.date = drawing.date;
    SetUnits(picture, drawing.units, drawing.crs);
    picture.crs = drawing.crs;
    picture.indexEvery = drawing.indexEvery;
    WriteDrawingFiles(drawing, RenderSvg(picture), console);
}

// Both files come from one SVG text and so show the same drawing. The SVG is written first and is
// already in place if making the PNG fails; the PNG is rendered before its file is written.
void WriteDrawingFiles(const Drawing& drawing, const std::string& svg, const Console& console) {
    if (!drawing.svg.empty()) {
        WriteFileBytes(drawing.svg, svg);
        Say(console, "drawing: " + drawing.svg.string());
    }
    if (!drawing.png.empty()) {
        WriteFileBytes(drawing.png, RenderPng(svg, drawing.png));
        Say(console, "drawing: " + drawing.png.string());
    }
}

}  // namespace scarpix::host
