/*
 * Carries one scarpix command from the request to its results. RunCommand checks the parameters
 * against the keyword table, prepares the input bytes and the command record, then lets
 * RunInExchange write both files, run the tool and read back what it left. The same table supplies
 * the parameter checks, the kind of input, the result file and the usage text. One RunOutcome is
 * filled on the way, and RunSummary turns it into text. The order matters: later steps index and
 * parse the parameters without checking them again.
 */
#include "host/host_run.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "host/host_rewrite.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// Decides which path of the request must be set and under which name the bytes go into the
// exchange directory.
enum class InputKind { Points, Triangles };
// Integer and Real must be readable as a 32-bit integer and a finite float; Text is held to the
// rules of a label.
enum class Item { Integer, Real, Text };

struct ParameterRule {
    const char* name;
    Item item;
};

// `parameters` stands in command line order, and PrepareInput relies on the positions: 0 is N for
// ENH, VOL and TRN, 6 is VOL's label.
struct KeywordRule {
    const char* keyword;
    InputKind input;
    const char* resultFile;
    std::vector<ParameterRule> parameters;
    const char* purpose;
};

// Built on first use and not changed afterwards, so the pointers FindRule hands out stay valid. A
// new keyword also needs a look at the branches in PrepareInput, RunInExchange and RunSummary; the
// last treats whatever is not TIN, CON, TRN or VOL as ENH.
const std::vector<KeywordRule>& KeywordRules() {
    static const std::vector<KeywordRule> rules = {
        {"TIN",
         InputKind::Points,
         TriangleFileName,
         {{"COUNT", Item::Integer}},
         "triangulate up to 100 points (COUNT: not used)"},
        {"CON",
         InputKind::Triangles,
         ContourFileName,
         {{"COUNT", Item::Integer}, {"INTERVAL", Item::Real}},
         "contours at each multiple of INTERVAL"},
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
         "volumes: triangles labelled LABEL - the others"},
        {"TRN",
         InputKind::Triangles,
         TriangleFileName,
         {{"N", Item::Integer},
          {"X0", Item::Real},
          {"Y0", Item::Real},
          {"XE", Item::Real},
          {"YE", Item::Real},
          {"STEP", Item::Real}},
         "resample on a grid of STEP (102 triangles out)"},
        {"ENH",
         InputKind::Points,
         PointFileName,
         {{"N", Item::Integer}},
         "join segments into polylines (N + 1 points)"},
    };
    return rules;
}

// The match is exact, so "tin" finds nothing and gives null.
const KeywordRule* FindRule(const std::string& keyword) {
    for (const KeywordRule& rule : KeywordRules()) {
        if (keyword == rule.keyword) return &rule;
    }
    return nullptr;
}

std::string UsageOf(const KeywordRule& rule) {
    std::string usage = rule.keyword;
    for (const ParameterRule& parameter : rule.parameters) usage += std::string(" ") + parameter.name;
    return usage;
}

// These characters separate items, end the input or open a string in free-format input. An empty
// text needs quotes too, or it would leave no item on the line.
bool NeedsQuotes(const std::string& text) {
    return text.empty() || text.find_first_of(" \t,/'\"") != std::string::npos;
}

// The label as the tool compares it: cut or padded with blanks to 30.
std::string ComparedLabel(std::string label) {
    label.resize(LabelLength, ' ');
    return label;
}

// Expects a text CheckParameters has accepted as an Integer. Another one could leave here as the
// reader's FailureReport, without the parameter's name.
std::int32_t IntegerParameter(const std::string& text) {
    std::int32_t value = 0;
    ReadFreeFormat(text, {&value}, "");
    return value;
}

std::size_t RecordCount(const std::string& bytes) { return SplitRecords(bytes).size(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Checks the input file against what the keyword reads and returns the bytes
// to put into the exchange directory.
std::string PrepareInput(const RunRequest& request, const KeywordRule& rule, std::vector<std::string>& notes) {
    const std::string& keyword = request.keyword;
    CheckInputOptions(request);
    if (rule.input == InputKind::Points) {
        const std::string name = request.points.string();
        std::string bytes = ReadFileBytes(request.points);
        // The points are parsed for their number; the tool gets the bytes as the user wrote them.
        const std::size_t n = ParsePointFile(bytes, name).size();
        if (keyword == "TIN" && n > 100) {
            notes.push_back("TIN triangulates only the first 100 of the " + std::to_string(n) + " points of " + name);
        }
        if (keyword == "ENH") {
            if (n % 2 != 0) {
                Fail("ENH joins segments of two points each, but " + name + " holds an odd number of points (" +
                     std::to_string(n) + ")");
            }
            // N = 9 holds 10 points: a file of 10 passes, one of 12 is refused with the advice to
            // give at least 11. The sum is taken in 64 bits because N may be the largest 32-bit
            // integer.
            const std::int32_t capacity = IntegerParameter(request.parameters[0]);
            if (std::int64_t(capacity) + 1 < std::int64_t(n)) {
                Fail("ENH holds N + 1 points, but " + name + " holds " + std::to_string(n) + ": give N of at least " +
                     std::to_string(n - 1));
            }
        }
        return bytes;
    }

    const std::string name = request.triangles.string();
    std::string bytes = ReadFileBytes(request.triangles);
    const std::vector<LabelledTriangle> triangles = ParseTriangleFile(bytes, name);
    const std::size_t count = triangles.size();
    std::size_t readable = count;
    if (keyword == "CON") {
        readable = 101;
    } else {
        // N = 5 gives 15 slots. N = -20 gives -10, which is raised to 0 before the cast, as a
        // negative count would turn into a huge unsigned one.
        const std::int64_t slots = std::int64_t(IntegerParameter(request.parameters[0])) + 10;
        readable = std::size_t(std::max<std::int64_t>(slots, 0));
    }
    if (count > readable) {
        notes.push_back(keyword + " reads only the first " + std::to_string(readable) + " of the " +
                        std::to_string(count) + " triangles of " + name);
    }
    if (keyword == "VOL") {
        const std::string wanted = ComparedLabel(request.parameters[6]);
        std::size_t first = 0;
        // Triangles beyond the readable ones do not count, since the tool never sees them. A label
        // in the request replaces those of the file, so then either all match or none do, and one
        // of the two notes follows. Both sides are padded, so trailing blanks make no difference.
        for (std::size_t i = 0; i < std::min(count, readable); ++i) {
            if (ComparedLabel(request.label ? *request.label : triangles[i].label) == wanted) ++first;
        }
        const std::string label = Quoted(request.parameters[6]);
        if (first == 0) {
            notes.push_back("no triangle carries the label " + label +
                            ": the first surface is empty, so no node gets a value");
        } else if (first == std::min(count, readable)) {
            notes.push_back("every triangle carries the label " + label +
                            ": the second surface is empty, so no node gets a value");
        }
    }
    // One triangle in the written form is enough to have the whole file rewritten.
    bool writtenForm = false;
    for (const LabelledTriangle& triangle : triangles) writtenForm = writtenForm || triangle.writtenForm;
    if (!writtenForm && !request.label) return bytes;
    if (writtenForm) {
        notes.push_back(name + " is in the form TIN and TRN write; rewritten into the readers' form");
    }
    if (request.label) notes.push_back("every triangle labelled " + Quoted(*request.label));
    return RewriteTriangleFile(bytes, name, request.label);
}

// `commandRecord` must be the record as sent, with the flag as its last character. For a record of
// 40 characters flagAt is 39: counted from 0, `above` takes columns 39 to 53, `below` 55 to 69,
// and the new flag stands at 71, which gives the expected length of 72.
Volumes ReadVolumes(const std::string& commandRecord, const std::string& writtenBack) {
    // The volumes start where the host's flag stood: 15 columns, a blank, 15
    // columns, a blank and the flag.
    const std::size_t flagAt = commandRecord.size() - 1;
    const std::size_t fieldWidth = 15;
    if (writtenBack.size() != flagAt + 2 * fieldWidth + 3) {
        Fail("VOL wrote back a command line without the volumes: " + writtenBack);
    }
    Volumes volumes;
    volumes.above = writtenBack.substr(flagAt, fieldWidth);
    volumes.below = writtenBack.substr(flagAt + fieldWidth + 1, fieldWidth);
    // The pairs hold pointers, so the loop fills `volumes` itself. NaN goes in first and remains
    // when the reader stores no number.
    for (auto [text, value] :
         {std::pair{&volumes.above, &volumes.aboveValue}, std::pair{&volumes.below, &volumes.belowValue}}) {
        *value = std::numeric_limits<double>::quiet_NaN();
        try {
            ReadFreeFormat(*text, {value}, "");
        } catch (const FailureReport&) {
            // A field of asterisks: the volume did not fit; the text says so.
        }
        // A field of blanks alone becomes empty, since erase takes npos as "to the end".
        text->erase(0, text->find_first_not_of(' '));
    }
    return volumes;
}

// The timeout is asked about first: a child killed at the deadline also carries a signal number,
// and that message would hide the cause.
void CheckEnding(const ToolRun& run, int timeoutSeconds) {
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

// Needs commandRecord and input already filled in `outcome`, and returns it with the console text,
// the line written back and the result files added.
RunOutcome RunInExchange(const RunRequest& request, const KeywordRule& rule, const fs::path& exchange,
                         RunOutcome outcome) {
    const char* inputName = rule.input == InputKind::Points ? PointFileName : TriangleFileName;
    // The command file serves both ways: the tool finds its command here and leaves its completion
    // flag in the same line, read back below.
    WriteFileBytes(exchange / CommandFileName, outcome.commandRecord + "\r\n");
    WriteFileBytes(exchange / inputName, outcome.input);
    const ToolRun run = RunTool(request.scarpix, exchange, request.timeoutSeconds);
    CheckEnding(run, request.timeoutSeconds);
    outcome.console = run.out;

    const std::vector<std::string> command = SplitRecords(ReadFileBytes(exchange / CommandFileName));
    // Trailing blanks are cut so that the last character is the flag. The record was sent with 0
    // there, so a 1 shows that the tool got to its end, which exit code 0 alone does not.
    if (!command.empty()) outcome.writtenBack = command[0].substr(0, LastNonBlank(command[0]));
    if (outcome.writtenBack.empty() || outcome.writtenBack.back() != '1') {
        Fail("scarpix ended without setting the completion flag, so " + request.keyword +
             " did not complete. The tool stops silently when it cannot open the command file, and TIN "
             "when its points cannot be triangulated (fewer than two distinct places).");
    }
    if (request.keyword == "VOL") outcome.volumes = ReadVolumes(outcome.commandRecord, outcome.writtenBack);

    // The error code keeps exists from throwing. A result file that is not there is left out of
    // the results, and ResultFile then gives empty bytes for it.
    std::error_code missing;
    // TRN and ENH write under the name of their input, so for them the file can be there though
    // nothing was written.
    if (fs::exists(exchange / rule.resultFile, missing)) {
        outcome.results.emplace_back(rule.resultFile, ReadFileBytes(exchange / rule.resultFile));
    }
    outcome.results.emplace_back(CommandFileName, ReadFileBytes(exchange / CommandFileName));
    // Copying comes last, so a run that failed above leaves the output directory untouched.
    if (!request.outDir.empty()) {
        std::error_code error;
        fs::create_directories(request.outDir, error);
        if (error) Fail("cannot make the directory " + request.outDir.string() + ": " + error.message());
        for (const auto& [name, bytes] : outcome.results) WriteFileBytes(request.outDir / name, bytes);
    }
    return outcome;
}

}  // namespace

// Builds the line the tool reads, such as VOL 5 0 0 10 10 1 'top soil' 0. An apostrophe inside
// quotes is doubled: it's becomes 'it''s'. The closing 0 is the completion flag and has to stay
// the last character, because RunInExchange and ReadVolumes look for it there.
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

// RunCommand calls this before anything else. Once it returns, the keyword has a rule, the
// parameters match it in number, and each numeric one can be read.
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
        // The same characters make CommandRecord quote a text, so a number holding one would reach
        // the tool as a string.
        if (text.empty() || text.find_first_of(" \t,/'\"") != std::string::npos) {
            Fail(what + " is not a number: " + UsageOf(*rule));
        }
        // The values are read as a trial and dropped; the command line carries the text as typed.
        try {
            std::int32_t integer = 0;
            float real = 0;
            if (expected.item == Item::Integer) {
                ReadFreeFormat(text, {&integer}, "");
            } else {
                ReadFreeFormat(text, {&real}, "");
                // 1e39 lies above the largest float, about 3.4e38; should the reader hand back
                // infinity instead of failing, it is refused here.
                if (!std::isfinite(real)) Fail(what + " is out of range");
            }
        } catch (const FailureReport& failure) {
            Fail(what +
                 (failure.kind == FailureKind::IntegerOutOfRange ? " is out of range"
                  : expected.item == Item::Integer               ? " is not an integer"
                                                                 : " is not a number") +
                 ": " + UsageOf(*rule));
        }
    }
}

// An unknown keyword passes without a word, as CheckParameters is the one to report it. The wrong
// kind of file is named before a missing one, so CON with --points hears about the mix-up first.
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
        // resize would also cut a longer line. The longest now is VOL's, 30 characters with its
        // indent, so 4 blanks remain before the purpose.
        line.resize(34, ' ');
        usage += line + rule.purpose + "\n";
        usage += std::string(34, ' ') + "reads " + (rule.input == InputKind::Points ? "--points" : "--triangles") +
                 ", writes " + rule.resultFile + "\n";
    }
    return usage;
}

// Parameters, input, line length and the tool's path are checked before the exchange directory is
// made, so a refusal there leaves nothing behind.
RunOutcome RunCommand(const RunRequest& request) {
    CheckParameters(request.keyword, request.parameters);
    const KeywordRule& rule = *FindRule(request.keyword);
    RunOutcome outcome;
    outcome.input = PrepareInput(request, rule, outcome.notes);
    outcome.commandRecord = CommandRecord(request.keyword, request.parameters);
    // VOL writes 33 characters from the flag on, and the line holds 1024.
    const std::size_t longest = request.keyword == "VOL" ? CommandLineLength - 32 : CommandLineLength;
    if (outcome.commandRecord.size() > longest) {
        Fail("the command line is longer than the " + std::to_string(longest) + " characters scarpix can take");
    }
    if (request.scarpix.empty()) Fail("no scarpix beside scarpix-host: give its path with --scarpix PATH");
    const fs::path exchange = MakeExchangeDirectory();
    std::error_code ignored;
    try {
        outcome = RunInExchange(request, rule, exchange, std::move(outcome));
    } catch (HostError& error) {
        // The error is caught by reference and rethrown with a bare throw, so the caller sees the
        // added path.
        if (request.keepExchange) {
            error.message += " (exchange directory kept: " + exchange.string() + ")";
        } else {
            // Passing an error code keeps a failed removal from replacing the error on its way
            // out.
            fs::remove_all(exchange, ignored);
        }
        throw;
    }
    if (request.keepExchange) {
        outcome.exchange = exchange;
    } else {
        fs::remove_all(exchange, ignored);
    }
    return outcome;
}

// Gives a reference into `outcome`, which must outlive it, or to a static empty string when the
// file is not among the results.
const std::string& ResultFile(const RunOutcome& outcome, const std::string& name) {
    static const std::string none;
    for (const auto& [file, bytes] : outcome.results) {
        if (file == name) return bytes;
    }
    return none;
}

// `outcome` must come from a completed run of the same request: the VOL branch reads
// outcome.volumes without asking whether it is set.
std::string RunSummary(const RunRequest& request, const RunOutcome& outcome) {
    std::ostringstream text;
    for (const std::string& note : outcome.notes) text << "note: " << note << "\n";
    for (const std::string& line : SplitRecords(outcome.console)) {
        if (line.find_first_not_of(" \n") != std::string::npos) text << "scarpix says: " << line << "\n";
    }
    const std::string& keyword = request.keyword;
    text << keyword << ": ";
    if (keyword == "TIN") {
        text << RecordCount(ResultFile(outcome, TriangleFileName)) << " triangles written to " << TriangleFileName;
    } else if (keyword == "CON") {
        text << RecordCount(ResultFile(outcome, ContourFileName)) << " contour segments written to "
             << ContourFileName;
    } else if (keyword == "TRN") {
        const std::string& written = ResultFile(outcome, TriangleFileName);
        // TRN reads and writes one file, so unchanged bytes mean no output. The comparison is with
        // the bytes handed to the tool, which may be a rewritten form of the user's file.
        if (written == outcome.input) {
            text << "no triangle written; " << TriangleFileName << " still holds the input";
        } else {
            text << RecordCount(written) << " triangles written to " << TriangleFileName;
        }
    } else if (keyword == "VOL") {
        const std::size_t records = RecordCount(ResultFile(outcome, PointFileName));
        // The first record is not counted as a grid point; without the test for 0 the unsigned
        // subtraction would wrap round.
        text << (records > 0 ? records - 1 : 0) << " grid points written to " << PointFileName << "\n"
             << "volume where the first surface is above: " << outcome.volumes->above
             << ", below: " << outcome.volumes->below;
    } else {
        const std::vector<std::string> records = SplitRecords(ResultFile(outcome, PointFileName));
        std::size_t vertices = 0;
        // The first record is skipped, and each later one is a polyline of fixed-width vertices: a
        // record three times PolylineVertexLength long counts as 3.
        for (std::size_t i = 1; i < records.size(); ++i) vertices += records[i].size() / PolylineVertexLength;
        text << (records.empty() ? 0 : records.size() - 1) << " polylines (" << vertices << " vertices) written to "
             << PointFileName;
    }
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
