/*
 * Turns the words of a command line into one of four jobs (run, rewrite, svg, demo) and the way
 * the job ends into an exit code. HostMain picks the job by the first word; the job parses the
 * rest against its own list of options, checks them, hands the work to functions of the other host
 * headers and prints its report to the output stream. The jobs share no state: the parsed
 * arguments are local to each and are read through small helpers. Errors travel as exceptions,
 * wrong arguments as UsageError and failed work as HostError, and HostMain turns each into a
 * message on the error stream and a return value.
 */
#include "host/host_cli.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/run_end.h"
#include "exchange/free_format_input.h"
#include "host/host_demo.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "host/host_rewrite.h"
#include "host/host_run.h"
#include "host/svg_picture.h"

#ifndef SCARPIX_SAMPLES_DIR
// A build can define this beforehand. The fallback is a relative path, so demo without --samples
// then finds its files only when it is started in the directory that holds "samples".
#define SCARPIX_SAMPLES_DIR "samples"
#endif

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// Not derived from std::exception, so a handler for that type lets it pass; HostMain has a
// separate handler that answers with the short usage text and HostBadUsage.
struct UsageError {
    std::string message;
};

// Because this never returns, callers need no else or return after it: ParseArguments uses `rule`
// right after its null check, and the try block of HostMain ends with a call to it.
[[noreturn]] void BadUsage(std::string message) { throw UsageError{std::move(message)}; }

// The name is written without its leading dashes. A rule with takesValue false is a bare flag, for
// which "--name=VALUE" is refused.
struct OptionRule {
    const char* name;
    bool takesValue;
};

// The map's keys are option names without dashes. A flag is stored with an empty text, so its
// presence has to be asked with Has, since Option gives the same empty text for a flag and for an
// option that is absent.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

// Options are "--name VALUE" or "--name=VALUE"; anything else, a negative
// number included, is positional, and so is everything after "--".
Arguments ParseArguments(const std::vector<std::string>& arguments, std::size_t first,
                         std::initializer_list<OptionRule> allowed, const std::string& subcommand) {
    // The callers pass 1 as `first`, as arguments[0] is the subcommand itself. "run TIN 12
    // --points a.xyz --keep" gives the positionals TIN and 12, and the options points = a.xyz and
    // keep = empty. Asking for help does not end the loop, so a wrong option after --help is still
    // refused.
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            // "-h" has a single dash and therefore arrives in the branch for positionals, where it
            // has to be picked out. After "--" it is an ordinary word and is kept.
            if (!optionsEnded && (argument == "-h")) {
                parsed.help = true;
            } else {
                parsed.positional.push_back(argument);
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
        // Only the first "=" splits, so "--label=A=B" is the option label with the value "A=B".
        // The argument starts with two dashes, so `equals` is at least 2 and the subtraction
        // cannot wrap around.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : allowed) {
            if (name == candidate.name) rule = &candidate;
        }
        if (rule == nullptr) BadUsage("unknown option --" + name + " for " + subcommand);
        // Both spellings end in the same key, so "--out a --out=b" is caught here too; without
        // this test the later value would silently replace the earlier one.
        if (parsed.options.count(name) != 0) BadUsage("--" + name + " is given twice");
        if (!rule->takesValue) {
            if (equals != std::string::npos) BadUsage("--" + name + " takes no value");
            parsed.options[name] = "";
        } else if (equals != std::string::npos) {
            parsed.options[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it starts with, so "--grid-step -1" reaches
            // the range check in Svg and is refused there with its own message. The increment
            // keeps the loop from reading the value again as an argument.
            parsed.options[name] = arguments[++i];
        } else {
            BadUsage("--" + name + " needs a value");
        }
    }
    return parsed;
}

// An option that is absent and one given with an empty value both come back empty; callers for
// which the two differ ask Has first.
std::string Option(const Arguments& parsed, const std::string& name) {
    const auto found = parsed.options.find(name);
    return found == parsed.options.end() ? std::string() : found->second;
}

bool Has(const Arguments& parsed, const std::string& name) { return parsed.options.count(name) != 0; }

// An empty path means that the option was not given. That holds because an empty value, as in
// "--points=", is refused here, and the callers rely on it when they test the path with empty().
fs::path PathOption(const Arguments& parsed, const std::string& name) {
    if (Has(parsed, name) && Option(parsed, name).empty()) BadUsage("--" + name + " needs a file or directory name");
    return Option(parsed, name);
}

// strtol leaves `end` at the first character it did not read, so "30s" is refused at the "s". An
// empty text has to be tested apart, since there `end` already sits on the closing zero. A number
// too large for long comes back as the largest long and fails the upper limit, so the cast to int
// loses nothing.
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
    // Going through PathOption makes an empty --scarpix a usage error instead of a quiet return to
    // the default.
    if (Has(parsed, "scarpix")) return PathOption(parsed, "scarpix");
    return ScarpixBesideHost();
}

// The count is exact: a surplus word is refused as well as a missing one. `usage` completes the
// message after "expected".
void ExpectPositional(const Arguments& parsed, std::size_t count, const std::string& usage) {
    if (parsed.positional.size() != count) BadUsage("expected " + usage);
}

// The arguments are checked in full before RunCommand is called, so a mistake in them ends with
// the usage exit code and no run is begun.
int Run(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1,
                                            {{"points", true},
                                             {"triangles", true},
                                             {"label", true},
                                             {"out", true},
                                             {"scarpix", true},
                                             {"keep", false},
                                             {"timeout", true}},
                                            "run");
    if (parsed.help) {
        out << HelpText();
        return HostSucceeded;
    }
    // Has to come before the next statements, which read the first positional and form begin() +
    // 1; neither is allowed on an empty vector.
    if (parsed.positional.empty()) BadUsage("run needs a keyword: run KEYWORD [PARAMS...]");
    RunRequest request;
    request.keyword = parsed.positional[0];
    request.parameters.assign(parsed.positional.begin() + 1, parsed.positional.end());
    request.points = PathOption(parsed, "points");
    request.triangles = PathOption(parsed, "triangles");
    // The label stays unset when the option is absent. A label given as empty text is set all the
    // same and goes through CheckLabel below.
    if (Has(parsed, "label")) request.label = Option(parsed, "label");
    request.outDir = PathOption(parsed, "out");
    request.keepExchange = Has(parsed, "keep");
    request.timeoutSeconds = TimeoutOption(parsed);
    // These checks report by HostError, which would end as HostFailed. What they look at comes
    // from the command line, so the error is turned into a usage error; a HostError from
    // RunCommand further down is left as it is.
    try {
        CheckParameters(request.keyword, request.parameters);
        CheckInputOptions(request);
        if (request.label) CheckLabel(*request.label);
    } catch (const HostError& error) {
        BadUsage(error.message);
    }
    request.scarpix = ScarpixOption(parsed);
    const RunOutcome outcome = RunCommand(request);
    out << RunSummary(request, outcome);
    return HostSucceeded;
}

// Exactly two names are expected, input and output. The whole rewritten text exists before
// anything is written, so an input that is refused leaves OUT as it was, and IN and OUT may name
// the same file.
int Rewrite(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1, {{"label", true}}, "rewrite");
    if (parsed.help) {
        out << HelpText();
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
    const std::string rewritten = RewriteTriangleFile(ReadFileBytes(in), in.string(), label);
    WriteFileBytes(parsed.positional[1], rewritten);
    // The count is taken from the text just written, one record a triangle, and not from the
    // input.
    out << SplitRecords(rewritten).size() << " triangles written to " << parsed.positional[1]
        << " in the readers' form\n";
    return HostSucceeded;
}

// Options holding numbers are checked first, then the files are read, and the picture is written
// last, so a failure in any input leaves the output file untouched.
int Svg(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(arguments, 1,
                                            {{"points", true},
                                             {"triangles", true},
                                             {"contours", true},
                                             {"polylines", true},
                                             {"grid", true},
                                             {"grid-step", true},
                                             {"volumes", true},
                                             {"title", true}},
                                            "svg");
    if (parsed.help) {
        out << HelpText();
        return HostSucceeded;
    }
    ExpectPositional(parsed, 1, "svg OUT.svg [files...]");
    Picture picture;
    picture.title = Has(parsed, "title") ? Option(parsed, "title") : "Scarpix";
    if (Has(parsed, "grid-step")) {
        const std::string text = Option(parsed, "grid-step");
        char* end = nullptr;
        picture.gridStep = std::strtod(text.c_str(), &end);
        // Written as !(x > 0) because strtod also accepts "nan", for which every comparison is
        // false; x <= 0 would let it through. Infinity, from "inf" or from an overflow such as
        // 1e999, is positive and needs the separate isfinite test.
        if (text.empty() || *end != '\0' || !(picture.gridStep > 0) || !std::isfinite(picture.gridStep)) {
            BadUsage("--grid-step needs a positive number, not \"" + text + "\"");
        }
    }
    if (Has(parsed, "volumes")) {
        // Two words separated by blanks are wanted: "120.5" alone fails at the second read, and a
        // third word fails the test on `extra`. They are kept as text and not checked to be
        // numbers.
        std::istringstream words(Option(parsed, "volumes"));
        std::string above, below, extra;
        if (!(words >> above >> below) || (words >> extra)) {
            BadUsage("--volumes needs the two volumes in one argument, for instance --volumes \"120.5 -80.25\"");
        }
        picture.volumes = std::pair{above, below};
    }
    // Records that a file was named and read, not that it held something to draw; a title or
    // volumes alone do not count.
    bool anything = false;
    if (const fs::path file = PathOption(parsed, "points"); !file.empty()) {
        picture.points = ParsePointFile(ReadFileBytes(file), file.string());
        anything = true;
    }
    if (const fs::path file = PathOption(parsed, "triangles"); !file.empty()) {
        for (const LabelledTriangle& t : ParseTriangleFile(ReadFileBytes(file), file.string())) {
            picture.triangles.push_back(t.corners);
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
        // The grid is read as a point file like any other, so the third value of each point is a
        // difference between two surfaces here and not a height.
        picture.grid = ParsePointFile(ReadFileBytes(file), file.string());
        anything = true;
    }
    if (!anything)
        BadUsage("svg needs at least one file to draw: --points, --triangles, --contours, --polylines or --grid");
    WriteFileBytes(parsed.positional[0], RenderSvg(picture));
    out << "picture written to " << parsed.positional[0] << "\n";
    return HostSucceeded;
}

int Demo(const std::vector<std::string>& arguments, std::ostream& out) {
    const Arguments parsed = ParseArguments(
        arguments, 1, {{"out", true}, {"samples", true}, {"scarpix", true}, {"timeout", true}}, "demo");
    if (parsed.help) {
        out << HelpText();
        return HostSucceeded;
    }
    ExpectPositional(parsed, 0, "demo [--out DIR] [--samples DIR] [--scarpix PATH]");
    DemoRequest request;
    request.samples = Has(parsed, "samples") ? PathOption(parsed, "samples") : fs::path(SCARPIX_SAMPLES_DIR);
    request.timeoutSeconds = TimeoutOption(parsed);
    request.scarpix = ScarpixOption(parsed);
    if (Has(parsed, "out")) {
        request.out = PathOption(parsed, "out");
    } else {
        // mkdtemp replaces the six X in place and creates the directory, so it needs a writable
        // string, which afterwards holds the real name. RunDemo creates its output directory too,
        // and finding this one already there is no error.
        std::string pattern = (fs::temp_directory_path() / "scarpix-demo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a directory for the demo; give one with --out DIR");
        request.out = pattern;
    }
    RunDemo(request, out);
    return HostSucceeded;
}

}  // namespace

// The list of keywords comes from KeywordUsage and is set between two raw strings, whose line
// breaks and blanks are printed just as they stand. The delimiter "help" is needed because the
// text itself contains a closing parenthesis followed by a double quote, which would end a plain
// raw string.
std::string HelpText() {
    return R"help(scarpix-host: a reference host for scarpix. It drives scarpix the way a drawing
application does: it writes the command file and the data into a fresh exchange
directory, starts scarpix with TEMP pointing there, waits, checks the exit code
and the completion flag, and reads the results back.

Usage:
  scarpix-host run KEYWORD [PARAMS...] (--points F | --triangles F) [options]
  scarpix-host rewrite IN OUT [--label TEXT]
  scarpix-host svg OUT.svg [--points F] [--triangles F] [--contours F]
                   [--polylines F] [--grid F] [--grid-step S] [--volumes "P N"]
                   [--title TEXT]
  scarpix-host demo [--out DIR] [--samples DIR] [--scarpix PATH] [--timeout S]
  scarpix-host --help

run: one run of scarpix. The command file gets the record "KEYWORD PARAMS... 0";
a parameter holding blanks (a VOL label) is quoted for you. The keywords:
)help" + KeywordUsage() +
           R"help(Options of run:
  --points FILE       the point file (a header record, then x y z per record),
                      copied in as SCARPIX.XYZ (TIN, ENH)
  --triangles FILE    the triangle file, copied in as SCARPIX.3DF (CON, VOL,
                      TRN); a file as TIN and TRN write it is rewritten into
                      the readers' form on the way in
  --label TEXT        label every triangle of --triangles with TEXT
  --out DIR           copy the result file and the written-back SCXCMD into DIR
  --scarpix PATH      the scarpix to run (default: the one beside scarpix-host)
  --timeout SECONDS   stop scarpix when it runs longer (default 60)
  --keep              keep the exchange directory and print its path
  Prints what the run wrote (records, and the two volumes of VOL).

rewrite: writes the triangle file IN (as TIN and TRN write it, ")" right after
the ninth number, or already in the readers' form) to OUT in the form CON, VOL
and TRN read: "(", the nine numbers separated by blanks, a blank, the label in
double quotes if there is one, ")".
  --label TEXT        label every triangle (at most 30 characters, no double
                      quote); without it each triangle keeps the label it has

svg: draws exchange files as one SVG picture, scaled to fit, y up.
  --points FILE       a point file: dots
  --triangles FILE    a triangle file, either form: triangles tinted by height
  --contours FILE     a contour file as CON writes it: segments
  --polylines FILE    a point file as ENH writes it: polylines
  --grid FILE         a point file as VOL writes it: a square per grid point,
                      red where the first surface is above the second (cut),
                      blue where it is below (fill)
  --grid-step S       the side of those squares (default: the grid's spacing)
  --volumes "P N"     the two volumes of VOL, written below the drawing
  --title TEXT        the title (default "Scarpix")

demo: the whole chain on the sample terrain: TIN on terrain.xyz, the readers'
rewrite, CON, ENH on the contour segments, TRN, TIN on design.xyz, VOL between
the two surfaces, and the picture demo.svg. Every file of the chain is kept.
  --out DIR           where the files go (default: a fresh directory in /tmp)
  --samples DIR       where terrain.xyz and design.xyz are (default: the
                      repository's samples directory)
  --scarpix PATH      as for run
  --timeout SECONDS   as for run, for each step

Exit codes: 0 done; 1 the work failed (scarpix reported a failure or ended
without its completion flag, or an input file is not what the command needs);
2 the arguments are wrong.
)help";
}

// `arguments` starts with the command, without the program's name. The test for an empty list
// stands inside the try block so that its UsageError is answered like the others. Results go to
// `out` and messages to `err`, which keeps the two apart for a caller that captures the output.
int HostMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        if (arguments.empty()) BadUsage("no command given");
        const std::string& command = arguments[0];
        if (command == "--help" || command == "-h" || command == "help") {
            out << HelpText();
            return HostSucceeded;
        }
        if (command == "run") return Run(arguments, out);
        if (command == "rewrite") return Rewrite(arguments, out);
        if (command == "svg") return Svg(arguments, out);
        if (command == "demo") return Demo(arguments, out);
        BadUsage("unknown command \"" + command + "\"");
    } catch (const UsageError& error) {
        err << "scarpix-host: " << error.message << "\n"
            << "Usage: scarpix-host run|rewrite|svg|demo ...; see scarpix-host --help\n";
        return HostBadUsage;
    } catch (const HostError& error) {
        err << "scarpix-host: " << error.message << "\n";
        return HostFailed;
    } catch (const FailureReport& failure) {
        // The sentence is put together here from the file name that the report carries.
        err << "scarpix-host: cannot read a number in " << failure.file << "\n";
        return HostFailed;
    } catch (const std::exception& error) {
        // Takes the errors of the standard library, for instance a filesystem_error from
        // temp_directory_path in Demo or a bad_alloc, so that they too end in a message and an
        // exit code.
        err << "scarpix-host: " << error.what() << "\n";
        return HostFailed;
    }
}

}  // namespace scarpix::host
