/*
 * Runs one keyword of the scarpix tool, from the user's options to a summary text or a result for
 * a GIS format. RunCommand checks the parameters, lets PrepareInput turn the user's file into
 * exchange bytes, hands them to CallTool and then adds the limits that show only in the output.
 * CallTool writes the command and input files to a scratch directory, runs the tool there and
 * reads back the completion flag and the results. RunSummary and ResultOf work from the finished
 * RunOutcome. The table in KeywordRules steers all of this, and FindRule's pointer is used
 * unchecked where CheckParameters must already have accepted the keyword.
 */
#include "host/jobs/host_run.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "core/capacities.h"
#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/files/host_files.h"
#include "host/files/host_rewrite.h"
#include "host/files/user_input.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/host_limits.h"
#include "host/process/host_process.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// Decides which of the two input options a keyword takes and under which file name the tool finds
// its input.
enum class InputKind { Points, Triangles };
// Decides how CheckParameters tests a parameter: numbers are read in free format, text goes to
// CheckLabel.
enum class Item { Integer, Real, Text };

struct ParameterRule {
    const char* name;
    Item item;
};

// What a keyword does, for what the host checks before and after its run.
enum class Role { Triangulate, Contour, Volumes, Resample, Join };

// Everything the host knows of a keyword, in one place.
struct KeywordRule {
    const char* keyword;
    InputKind input;
    const char* resultFile;
    std::vector<ParameterRule> parameters;
    const char* purpose;
    Precision precision;  // how its triangle file is read: the single-precision commands refuse more
    Role role;
    ResultShape shape;      // of its result in a GIS format
    const char* layer;      // the layer's name there
    const char* valueName;  // the attribute of its grid nodes
    const char* one;        // one element of the result, and many
    const char* many;
    bool slots;  // reads N + 10 triangles, N its first parameter
    bool grid;   // parameters 2 to 6 are X0 Y0 XE YE STEP
};

// Built on the first call and kept until the program ends, so the pointers FindRule hands out stay
// valid. The rows are filled by position: a new field in KeywordRule needs its value at the same
// place in every row.
const std::vector<KeywordRule>& KeywordRules() {
    static const std::vector<KeywordRule> rules = {
        {"TIN",
         InputKind::Points,
         TriangleFileName,
         {{"COUNT", Item::Integer}},
         "triangulate up to 100 points (COUNT: not used)",
         Precision::Double,
         Role::Triangulate,
         ResultShape::Triangles,
         "tin",
         "",
         "triangle",
         "triangles",
         false,
         false},
        {"CON",
         InputKind::Triangles,
         ContourFileName,
         {{"COUNT", Item::Integer}, {"INTERVAL", Item::Real}},
         "contours at each multiple of INTERVAL",
         Precision::Double,
         Role::Contour,
         ResultShape::Lines,
         "contour_segments",
         "",
         "segment",
         "segments",
         false,
         false},
        {"VOL",
         InputKind::Triangles,
         PointFileName,
         {{"N", Item::Integer},
          {"X0", Item::Real},
          {"Y0", Item::Real},
          {"XE", Item::Real},
          {"YE", Item::Real},
          {"STEP", Item::Real},
          {"LABEL", Item::Text}},
         "volumes: triangles labelled LABEL - the others",
         Precision::Single,
         Role::Volumes,
         ResultShape::Nodes,
         "difference",
         "difference",
         "grid node",
         "grid nodes",
         true,
         true},
        {"TRN",
         InputKind::Triangles,
         TriangleFileName,
         {{"N", Item::Integer},
          {"X0", Item::Real},
          {"Y0", Item::Real},
          {"XE", Item::Real},
          {"YE", Item::Real},
          {"STEP", Item::Real}},
         "resample on a grid of STEP (102 triangles out)",
         Precision::Single,
         Role::Resample,
         ResultShape::Nodes,
         "grid",
         "elevation",
         "grid node",
         "grid nodes",
         true,
         true},
        {"ENH",
         InputKind::Points,
         PointFileName,
         {{"N", Item::Integer}},
         "join segments into polylines (N + 1 points)",
         Precision::Double,
         Role::Join,
         ResultShape::Lines,
         "polylines",
         "",
         "line",
         "lines",
         false,
         false},
    };
    return rules;
}

// Matches the exact spelling, so "tin" finds nothing. The caller gets null for an unknown keyword.
const KeywordRule* FindRule(const std::string& keyword) {
    for (const KeywordRule& rule : KeywordRules()) {
        if (keyword == rule.keyword) return &rule;
    }
    return nullptr;
}

// For VOL this gives "VOL N X0 Y0 XE YE STEP LABEL", the form shown in error messages and in the
// usage text.
std::string UsageOf(const KeywordRule& rule) {
    std::string usage = rule.keyword;
    for (const ParameterRule& parameter : rule.parameters) usage += std::string(" ") + parameter.name;
    return usage;
}

// Tells whether a text would not survive as one plain item of the command line: an empty one would
// vanish between the blanks, and the listed characters separate, end or quote items.
// CheckParameters uses the same test to turn down numbers such as "1,5".
bool NeedsQuotes(const std::string& text) {
    return text.empty() || text.find_first_of(" \t,/'\"") != std::string::npos;
}

// The label as the tool compares it: cut or padded with blanks to 30.
std::string ComparedLabel(std::string label) {
    label.resize(LabelLength, ' ');
    return label;
}

// Meant for a text that CheckParameters has already accepted as an integer; here a failed read
// gets no message of its own.
std::int32_t IntegerParameter(const std::string& text) {
    std::int32_t value = 0;
    ReadFreeFormat(text, {&value}, "");
    return value;
}

std::size_t RecordCount(const std::string& bytes) { return SplitRecords(bytes).size(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The parameter that is text: VOL's label.
std::size_t LabelParameter(const KeywordRule& rule) {
    // Gives the number of parameters when none is text, so the result is an index only for a
    // keyword that has a label.
    std::size_t i = 0;
    while (i < rule.parameters.size() && rule.parameters[i].item != Item::Text) ++i;
    return i;
}

void Add(std::vector<LimitReport>& limits, std::optional<LimitReport> report) {
    if (report) limits.push_back(std::move(*report));
}

// Reads the user's input file as the keyword needs it, says what the limits
// of the keyword will leave out of it, and returns the bytes to put into the
// exchange directory.
std::string PrepareInput(const RunRequest& request, const KeywordRule& rule, RunOutcome& outcome) {
    const std::string& keyword = request.keyword;
    CheckInputOptions(request);
    if (rule.input == InputKind::Points) {
        const std::string name = InputName(request.points);
        const PointList points = ReadPointList(ReadInputBytes(request.points), name, Precision::Double);
        const std::size_t n = points.start.size();
        // Too many points for TIN are only reported, as it still runs on the first ones. ENH below
        // refuses such an input instead.
        if (rule.role == Role::Triangulate) outcome.limits = TinInputLimits(points, name);
        if (rule.role == Role::Join) {
            if (n % 2 != 0) {
                Fail("ENH joins segments of two points each, but " + name + " holds an odd number of points (" +
                     std::to_string(n) + ")");
            }
            const std::int32_t capacity = EnhPointCapacity(IntegerParameter(request.parameters[0]));
            // Six points with N = 4 have room for five, so the run is refused with the advice to
            // give N of at least 5.
            if (std::size_t(capacity) < n) {
                Fail("ENH holds N + 1 points, but " + name + " holds " + std::to_string(n) +
                     ": give N of at least " + std::to_string(n - 1));
            }
        }
        return PointExchangeFile(points);
    }

    const std::string name = InputName(request.triangles);
    const std::vector<UserTriangle> triangles =
        ReadUserTriangles(ReadInputBytes(request.triangles), name, rule.precision);
    const std::vector<Triangle<double>> corners = CornersOf(triangles);
    // How many triangles the tool will really read. The label checks below must look at these
    // alone, as a label that occurs only further on would not reach the tool.
    std::size_t readable = triangles.size();
    if (rule.role == Role::Contour) {
        Add(outcome.limits, ConTriangleLimit(corners));
        readable = std::min(readable, std::size_t(ContourTriangleCapacity));
    } else {
        const std::int32_t n = IntegerParameter(request.parameters[0]);
        Add(outcome.limits, SlotLimit(keyword, n, corners));
        // CheckParameters has refused N below -9, so there is at least one slot here.
        readable = std::min(readable, std::size_t(TriangleSlots(n)));
    }
    if (rule.role == Role::Volumes) {
        const std::string& given = request.parameters[LabelParameter(rule)];
        const std::string wanted = ComparedLabel(given);
        std::size_t first = 0;
        // VOL needs triangles on both sides: those with the wanted label form the first surface,
        // the others the second. Labels that agree in their compared length are the same label. A
        // label given in the request stands for that of every triangle, so all of them then match
        // or none does, and one of the two checks below fails.
        for (std::size_t i = 0; i < readable; ++i) {
            if (ComparedLabel(request.label ? *request.label : triangles[i].label) == wanted) ++first;
        }
        const std::string label = Quoted(given);
        // An input with no triangles ends here too, since nothing was counted.
        if (first == 0) {
            Fail("no triangle " + std::string(readable < triangles.size() ? "VOL reads " : "") + "of " + name +
                 " carries the label " + label + ", so the first surface is empty and no grid node gets a value");
        }
        if (first == readable) {
            Fail("every triangle " + std::string(readable < triangles.size() ? "VOL reads " : "") + "of " + name +
                 " carries the label " + label + ", so the second surface is empty and no grid node gets a value");
        }
    }
    if (request.label) outcome.notes.push_back("every triangle labelled " + Quoted(*request.label));
    return TriangleExchangeFile(triangles, name, request.label);
}

// Cuts the two volumes out of the command line by position and keeps them as text, so the digits
// stay as the tool wrote them.
Volumes ReadVolumes(const std::string& commandRecord, const std::string& writtenBack) {
    // The volumes start where the host's flag stood: two fields of equal
    // width, each followed by a blank, and the flag.
    const std::size_t flagAt = commandRecord.size() - 1;
    // The result is field, blank, field, blank, flag, so twice the width plus 3. A length of 27,
    // for example, would mean fields of 12.
    constexpr std::size_t fieldWidth = (VolumeResultLength - 3) / 2;
    // The length must match exactly, or the cuts below would fall in the wrong place. It can,
    // because CallTool trims trailing blanks and has already seen that the line ends with the
    // flag.
    if (writtenBack.size() != flagAt + VolumeResultLength) {
        Fail("VOL wrote back a command line without the volumes: " + writtenBack);
    }
    Volumes volumes;
    volumes.above = writtenBack.substr(flagAt, fieldWidth);
    volumes.below = writtenBack.substr(flagAt + fieldWidth + 1, fieldWidth);
    // The fields are padded on the left. For a field of blanks only, find_first_not_of gives npos
    // and erase empties the text.
    for (std::string* text : {&volumes.above, &volumes.below}) text->erase(0, text->find_first_not_of(' '));
    return volumes;
}

// Fails unless the tool ended by itself with exit code 0. That alone does not prove the command
// was completed; CallTool looks at the flag for that.
void CheckEnding(const ToolRun& run, int timeoutSeconds) {
    // The host's own reasons for ending a run come first, because a stopped process can also show
    // a signal or an exit code, which would hide the real cause.
    if (run.stopped) Fail("scarpix was stopped because another run of the job failed");
    if (run.timedOut) {
        Fail("scarpix did not end within " + std::to_string(timeoutSeconds) + " seconds and was stopped");
    }
    if (run.signal != 0) Fail("scarpix was ended by signal " + std::to_string(run.signal));
    std::string message = run.err;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    if (run.exitCode == 4) Fail("scarpix reported a failure (exit code 4): " + message);
    if (run.exitCode != 0) {
        Fail("scarpix ended with exit code " + std::to_string(run.exitCode) +
             (message.empty() ? std::string() : ": " + message));
    }
}

// The limits that show in the results of the run.
void AddOutputLimits(const KeywordRule& rule, const std::vector<std::string>& parameters,
                     const std::vector<Triangle<double>>& input, RunOutcome& outcome) {
    // Of the keywords only VOL and TRN have a grid to compare the output with.
    if (!rule.grid) return;
    // Takes parameters 1 to 5 counted from 0, X0 to STEP; parameter 0 is N, and the end iterator
    // is exclusive.
    const std::optional<GridPlan> grid =
        PlanGrid(std::vector<std::string>(parameters.begin() + 1, parameters.begin() + 6));
    if (!grid) return;
    // TRN leaves its input in place when it writes nothing. Parsing that file would take the
    // user's triangles for output, so an empty list stands in and the whole grid is compared with
    // nothing.
    if (rule.role == Role::Resample) {
        const std::vector<Triangle<double>> triangles =
            TrnWroteNothing(outcome) ? std::vector<Triangle<double>>()
                                     : TrianglesOf(ResultFile(outcome, TriangleFileName), TriangleFileName);
        for (LimitReport& report : TrnOutputLimits(*grid, triangles)) outcome.limits.push_back(std::move(report));
        // The numbers on the console refer to the file the tool read, so `input` must be in the
        // order of that file.
        Add(outcome.limits, TrnRejectedLimit(outcome.console, input));
    } else {
        Add(outcome.limits, VolNodeLimit(*grid, ParsePointFile(ResultFile(outcome, PointFileName), PointFileName)));
    }
}

// What the run wrote, in one line (two for VOL's volumes).
std::string WrittenText(const KeywordRule& rule, const RunOutcome& outcome) {
    const std::string& result = ResultFile(outcome, rule.resultFile);
    const std::string where = std::string(" written to ") + rule.resultFile;
    switch (rule.role) {
        case Role::Triangulate:
            return std::to_string(RecordCount(result)) + " triangles" + where;
        case Role::Contour:
            return std::to_string(RecordCount(result)) + " contour segments" + where;
        case Role::Resample:
            if (TrnWroteNothing(outcome))
                return std::string("no triangle written; ") + rule.resultFile + " still holds the input";
            return std::to_string(RecordCount(result)) + " triangles" + where;
        case Role::Volumes: {
            // The first record of the point file is not counted as a grid point. The volumes in
            // the text below are set by then, as CallTool fails for VOL when it cannot read them.
            const std::size_t records = RecordCount(result);
            return std::to_string(records > 0 ? records - 1 : 0) + " grid points" + where + "\n" +
                   "volume where the first surface is above: " + outcome.volumes->above +
                   ", below: " + outcome.volumes->below;
        }
        // ENH is counted after the switch, since its records hold several vertices each.
        case Role::Join:
            break;
    }
    const std::vector<std::string> records = SplitRecords(result);
    std::size_t vertices = 0;
    // Record 0 is skipped as in the polyline count. A record three times PolylineVertexLength long
    // adds three vertices.
    for (std::size_t i = 1; i < records.size(); ++i) vertices += records[i].size() / PolylineVertexLength;
    return std::to_string(records.empty() ? 0 : records.size() - 1) + " polylines (" + std::to_string(vertices) +
           " vertices)" + where;
}

// The nodes of a grid run's result: VOL's points, the corners of TRN's triangles.
std::vector<Corner<double>> GridNodesOf(const KeywordRule& rule, const RunOutcome& outcome, const GridPlan& plan) {
    const std::string& result = ResultFile(outcome, rule.resultFile);
    if (rule.role == Role::Volumes) return ParsePointFile(result, "VOL's grid");
    // The file still holds the input here, whose corners are not grid nodes of a result.
    if (TrnWroteNothing(outcome)) return {};
    return GridNodes(plan, TrianglesOf(result, "TRN's triangles"));
}

}  // namespace

const char* ResultFileName(const std::string& keyword) {
    const KeywordRule* rule = FindRule(keyword);
    return rule == nullptr ? "" : rule->resultFile;
}

// Runs the tool once on input bytes that are already in exchange form. The checks that need no
// files come first, so a bad parameter or an overlong line fails before a scratch directory is
// made. An outcome is returned only if the tool set its completion flag.
RunOutcome CallTool(ToolCall call) {
    CheckParameters(call.keyword, call.parameters);
    const KeywordRule& rule = *FindRule(call.keyword);
    RunOutcome outcome;
    // Moved, not copied: a large job's input is held once.
    outcome.input = std::move(call.input);
    outcome.commandRecord = CommandRecord(call.keyword, call.parameters);
    // VOL writes its volumes from the flag on, within the line.
    const std::size_t longest =
        rule.role == Role::Volumes ? CommandLineLength - (VolumeResultLength - 1) : CommandLineLength;
    if (outcome.commandRecord.size() > longest) {
        Fail("the command line is longer than the " + std::to_string(longest) + " characters scarpix can take");
    }
    RequireScarpix(call.scarpix);
    // Removed on every way out (an error, memory that ran out, a signal) unless to be kept.
    ScratchDirectory scratch;
    const fs::path exchange = scratch.path;
    try {
        const char* inputName = rule.input == InputKind::Points ? PointFileName : TriangleFileName;
        HeldFiles held;
        held.Write(exchange / CommandFileName, outcome.commandRecord + "\r\n");
        held.Write(exchange / inputName, outcome.input);
        const ToolRun run = RunTool(call.scarpix, exchange, call.timeoutSeconds, held, call.stop);
        CheckEnding(run, call.timeoutSeconds);
        outcome.console = run.out;

        // The tool answers in the command file itself, so it is read again after the run.
        const std::vector<std::string> command = SplitRecords(ReadFileBytes(exchange / CommandFileName));
        if (!command.empty()) outcome.writtenBack = command[0].substr(0, LastNonBlank(command[0]));
        // The host sends the flag as 0 and the tool turns it to 1: "TIN 5 0" comes back as "TIN 5
        // 1". Trailing blanks are cut first so that the flag is the last character.
        if (outcome.writtenBack.empty() || outcome.writtenBack.back() != '1') {
            Fail("scarpix ended without setting the completion flag, so " + call.keyword +
                 " did not complete. The tool stops silently when it cannot open the command file, and TIN "
                 "when its points cannot be triangulated (fewer than three points not all on one line).");
        }
        // Has to follow the flag check, since the volumes are there only after a completed run.
        if (rule.role == Role::Volumes) outcome.volumes = ReadVolumes(outcome.commandRecord, outcome.writtenBack);

        std::error_code missing;
        // A result file that is not there is no error here; ResultFile later gives an empty text
        // for it. The error code keeps exists from throwing.
        if (fs::exists(exchange / rule.resultFile, missing)) {
            outcome.results.emplace_back(rule.resultFile, ReadFileBytes(exchange / rule.resultFile));
        }
        outcome.results.emplace_back(CommandFileName, ReadFileBytes(exchange / CommandFileName));
        // Copied only after the flag check, so a failed run leaves the user's directory as it was.
        if (!call.outDir.empty()) {
            // With an error code the failure becomes a message of the host's own that names the
            // directory. A directory that already exists is no error.
            std::error_code error;
            fs::create_directories(call.outDir, error);
            if (error) Fail("cannot make the directory " + call.outDir.string() + ": " + error.message());
            for (const auto& [name, bytes] : outcome.results) WriteFileBytes(call.outDir / name, bytes);
        }
    } catch (HostError& error) {
        // The place is added to the message because the caller gets no outcome when this fails.
        if (call.keepExchange) {
            error.message += " (exchange directory kept: " + exchange.string() + ")";
            scratch.Keep();
        }
        // Rethrows the caught object itself, which was taken by reference, so the longer message
        // goes along.
        throw;
    }
    if (call.keepExchange) outcome.exchange = scratch.Keep();
    return outcome;
}

// Builds the line the tool reads: keyword, parameters and the completion flag 0, a blank before
// each. A label it's becomes 'it''s', as a quote inside quotes is doubled. Nothing may follow the
// flag, because ReadVolumes and the length check in CallTool take the last character for it.
std::string CommandRecord(const std::string& keyword, const std::vector<std::string>& parameters) {
    std::string record = keyword;
    for (const std::string& parameter : parameters) {
        record.push_back(' ');
        if (!NeedsQuotes(parameter)) {
            record += parameter;
            continue;
        }
        record.push_back('\'');
        for (const char c : parameter) {
            if (c == '\'') record.push_back('\'');
            record.push_back(c);
        }
        record.push_back('\'');
    }
    return record + " 0";
}

// Fails with a message on the first thing that does not fit: keyword, number of parameters, then
// each parameter in order. The later code reads the parameters by index and relies on this count.
void CheckParameters(const std::string& keyword, const std::vector<std::string>& parameters) {
    const KeywordRule* rule = FindRule(keyword);
    if (rule == nullptr) {
        Fail("unknown keyword \"" + keyword + "\": scarpix runs TIN, CON, VOL, TRN and ENH (upper case)");
    }
    if (parameters.size() != rule->parameters.size()) {
        Fail(keyword + " takes " + std::to_string(rule->parameters.size()) + " parameter" +
             (rule->parameters.size() == 1 ? "" : "s") + ", " + std::to_string(parameters.size()) +
             " given: " + UsageOf(*rule));
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ParameterRule& expected = rule->parameters[i];
        const std::string& text = parameters[i];
        const std::string what = std::string(expected.name) + " of " + keyword + " (\"" + text + "\")";
        if (expected.item == Item::Text) {
            CheckLabel(text);
            continue;
        }
        // Checked before reading, because free format could take the part before a comma or blank
        // as the number and pass over the rest.
        if (NeedsQuotes(text)) {
            Fail(what + " is not a number: " + UsageOf(*rule));
        }
        // Only the variable of the expected kind is filled; the other stays 0 and so passes the
        // range checks below.
        std::int32_t integer = 0;
        float real = 0;
        // The first function reads the text, the last one words the failure, so a bad number is
        // reported by parameter name and keyword with the usage behind it.
        ReadOrFail(
            [&] {
                if (expected.item == Item::Integer) {
                    ReadFreeFormat(text, {&integer}, "");
                } else {
                    ReadFreeFormat(text, {&real}, "");
                }
            },
            what,
            [&](const FailureReport& failure) {
                return what +
                       (failure.kind == FailureKind::IntegerOutOfRange ? " is out of range"
                        : expected.item == Item::Integer               ? " is not an integer"
                                                                       : " is not a number") +
                       ": " + UsageOf(*rule);
            });
        // The number is read as a float, so this turns down infinity and not-a-number.
        if (!std::isfinite(real)) Fail(what + " is out of range");
        // N + 10 triangle slots: the tool refuses a count that leaves none.
        if (i == 0 && rule->slots && integer < -9) {
            Fail(what + " is below -9, which leaves no triangle slot: " + UsageOf(*rule));
        }
    }
}

// Checks that the input option fits the keyword. The wrong kind of file is tested before the
// missing one, so that TIN with --triangles is told what to give instead. An unknown keyword
// passes here, as CheckParameters reports it.
void CheckInputOptions(const RunRequest& request) {
    const KeywordRule* rule = FindRule(request.keyword);
    if (rule == nullptr) return;
    const std::string& keyword = request.keyword;
    if (rule->input == InputKind::Points) {
        if (!request.triangles.empty()) Fail(keyword + " reads a point file: give --points, not --triangles");
        if (request.points.empty()) Fail(keyword + " needs a point file: give --points FILE");
        if (request.label)
            Fail("--label applies to a triangle file (--triangles), which " + keyword + " does not read");
    } else {
        if (!request.points.empty()) Fail(keyword + " reads a triangle file: give --triangles, not --points");
        if (request.triangles.empty()) Fail(keyword + " needs a triangle file: give --triangles FILE");
    }
}

std::string KeywordUsage() {
    std::string usage;
    for (const KeywordRule& rule : KeywordRules()) {
        std::string line = "  " + UsageOf(rule);
        // Pads the first column to 34 characters so that the purposes line up with the second
        // lines. resize would also cut a longer text; the longest now, VOL's, takes 30.
        line.resize(34, ' ');
        usage += line + rule.purpose + "\n";
        usage += std::string(34, ' ') + "reads " + (rule.input == InputKind::Points ? "--points" : "--triangles") +
                 ", writes " + rule.resultFile + "\n";
    }
    return usage;
}

// Joins the two halves of the job: what is known from the input before the run and what shows in
// the output after it.
RunOutcome RunCommand(const RunRequest& request) {
    CheckParameters(request.keyword, request.parameters);
    const KeywordRule& rule = *FindRule(request.keyword);
    // Only collects the notes and limits of the input, since CallTool starts a fresh outcome of
    // its own.
    RunOutcome prepared;
    ToolCall call{request.keyword, request.parameters,     PrepareInput(request, rule, prepared),
                  request.scarpix, request.timeoutSeconds, request.keepExchange,
                  request.outDir};
    RunOutcome outcome = CallTool(std::move(call));
    outcome.notes = std::move(prepared.notes);
    // Must come before AddOutputLimits, as the assignment replaces the list. The limits of the
    // input thus stand before those of the output.
    outcome.limits = std::move(prepared.limits);
    if (rule.input == InputKind::Triangles) {
        // Parses the bytes the tool was given, not the user's file, so that TRN's triangle numbers
        // fit.
        AddOutputLimits(rule, request.parameters, TrianglesOf(outcome.input, TriangleFileName), outcome);
    }
    return outcome;
}

// TRN reads and writes the same file, so a result equal to the input byte for byte means that it
// wrote nothing. Makes sense for TRN outcomes alone.
bool TrnWroteNothing(const RunOutcome& outcome) { return ResultFile(outcome, TriangleFileName) == outcome.input; }

// The reference points into the outcome and is valid only as long as its results are unchanged. A
// name that is not there gives a lasting empty text, so a caller cannot tell a missing file from
// an empty one.
const std::string& ResultFile(const RunOutcome& outcome, const std::string& name) {
    static const std::string none;
    for (const auto& [file, bytes] : outcome.results) {
        if (file == name) return bytes;
    }
    return none;
}

// Puts the notes first, then what the tool said, the count of what was written and where files
// were left. The limits are not part of this text.
std::string RunSummary(const RunRequest& request, const RunOutcome& outcome) {
    std::ostringstream text;
    for (const std::string& note : outcome.notes) text << "note: " << note << "\n";
    for (const std::string& line : SplitRecords(outcome.console)) {
        // Lines of blanks on the console are left out.
        if (line.find_first_not_of(" \n") != std::string::npos) text << "scarpix says: " << line << "\n";
    }
    text << request.keyword << ": " << WrittenText(*FindRule(request.keyword), outcome);
    text << "\n";
    if (!request.outDir.empty()) {
        text << "results copied to " << request.outDir.string() << ":";
        for (const auto& [name, bytes] : outcome.results) text << " " << name;
        text << "\n";
    }
    if (!outcome.exchange.empty()) text << "exchange directory kept: " << outcome.exchange.string() << "\n";
    return text.str();
}

}  // namespace scarpix::host

namespace scarpix::host {

// An unknown keyword gets Nodes, so a caller that must tell it apart has to check the keyword
// first.
ResultShape ShapeOf(const std::string& keyword) {
    const KeywordRule* rule = FindRule(keyword);
    return rule == nullptr ? ResultShape::Nodes : rule->shape;
}

// Turns the outcome of a completed run into geometry. The names come from the keyword's rule, and
// the shape decides which one of triangles, lines or nodes is filled; the others stay empty.
JobResult ResultOf(const RunRequest& request, const RunOutcome& outcome) {
    const KeywordRule& rule = *FindRule(request.keyword);
    JobResult result;
    result.shape = rule.shape;
    result.exchange = ResultFile(outcome, rule.resultFile);
    result.exchangeWhat = std::string("the result file ") + rule.resultFile;
    result.one = rule.one;
    result.many = rule.many;
    result.layer = rule.layer;
    result.valueName = rule.valueName;
    result.limits = outcome.limits;
    switch (rule.shape) {
        case ResultShape::Triangles:
            result.triangles = TrianglesOf(result.exchange, "TIN's triangles");
            break;
        case ResultShape::Lines:
            // CON and ENH both give lines but write different files, so the role picks the parser.
            result.lines = rule.role == Role::Contour ? SegmentLines(result.exchange)
                                                      : ParsePolylineFile(result.exchange, "ENH's polylines");
            break;
        case ResultShape::Nodes: {
            const std::vector<std::string>& p = request.parameters;
            result.plan = *PlanGrid(std::vector<std::string>(p.begin() + 1, p.begin() + 6));
            // Needs the plan set just above, by which TRN's triangle corners become grid nodes.
            result.nodes = GridNodesOf(rule, outcome, result.plan);
            break;
        }
    }
    return result;
}

}  // namespace scarpix::host
