// One run of scarpix as a host does it: a fresh exchange directory, the
// command file with its flag "0", the input file, the tool started with TEMP
// pointing there, then the exit code, the completion flag and the results.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base/limit_report.h"
#include "host/base/volumes.h"
#include "host/jobs/job_types.h"

namespace scarpix::host {

struct RunRequest {
    std::string keyword;
    std::vector<std::string> parameters;  // as the user gave them, without the flag
    std::filesystem::path points;         // empty: none given; "-": standard input
    std::filesystem::path triangles;      // empty: none given; "-": standard input
    std::optional<std::string> label;     // labels every triangle of the input
    std::filesystem::path scarpix;
    std::filesystem::path outDir;  // empty: the results are not copied
    bool keepExchange = false;
    int timeoutSeconds = 60;
};

struct RunOutcome {
    std::string commandRecord;  // the record the host wrote, flag "0" last
    std::string input;          // the data file as the host put it into the exchange directory
    std::string writtenBack;    // the record the tool wrote back, trailing blanks dropped
    std::vector<std::pair<std::string, std::string>> results;  // file name, content
    std::optional<Volumes> volumes;
    std::string console;              // what the tool wrote on its standard output
    std::vector<std::string> notes;   // remarks about the input, for the user
    std::vector<LimitReport> limits;  // what the tool's limits left out
    std::filesystem::path exchange;   // the exchange directory, when it is kept
};

/// One run of the tool on a data file the host has prepared.
struct ToolCall {
    std::string keyword;
    std::vector<std::string> parameters;
    std::string input;  // the bytes of SCARPIX.XYZ or SCARPIX.3DF, as the keyword reads
    std::filesystem::path scarpix;
    int timeoutSeconds = 60;
    bool keepExchange = false;
    std::filesystem::path outDir;
    const std::atomic<bool>* stop = nullptr;  // when it turns true the run is killed and fails
};

/// The command record for the keyword and parameters, with the flag "0".
/// A parameter holding a blank, comma, slash, tab or quote, or an empty one,
/// is quoted with apostrophes (an apostrophe inside is doubled).
std::string CommandRecord(const std::string& keyword, const std::vector<std::string>& parameters);

/// Checks the keyword, the number of parameters and each parameter's form; a
/// mistake is a HostError with the keyword's usage.
void CheckParameters(const std::string& keyword, const std::vector<std::string>& parameters);

/// Checks that the request gives the input file the keyword reads (--points
/// or --triangles) and no other; a mistake is a HostError.
void CheckInputOptions(const RunRequest& request);

/// The usage line of each keyword, for the help text.
std::string KeywordUsage();

/// The name of the file the keyword writes its result to.
const char* ResultFileName(const std::string& keyword);

/// Runs the tool once on the prepared input and reads its results. A failure
/// report, a run that ended without the completion flag, a time-out: each is
/// a HostError.
RunOutcome CallTool(ToolCall call);

/// Runs the command on the user's input file (converted to the exchange form,
/// its number texts kept) and reads its results and the limits it met. Every
/// failure (the tool's failure report, a run that ended without the
/// completion flag, an input file that is not what the keyword needs) is a
/// HostError.
RunOutcome RunCommand(const RunRequest& request);

/// The content of a result file of the outcome; empty when there is none.
const std::string& ResultFile(const RunOutcome& outcome, const std::string& name);

/// TRN writes no triangle file when no triangle lies on the grid: its
/// triangle file is then still the input the host put there.
bool TrnWroteNothing(const RunOutcome& outcome);

/// The shape of the keyword's result in a GIS format.
ResultShape ShapeOf(const std::string& keyword);

/// The run's result as a job's, for delivery.
JobResult ResultOf(const RunRequest& request, const RunOutcome& outcome);

/// One or two lines that say what the run wrote (records, volumes).
std::string RunSummary(const RunRequest& request, const RunOutcome& outcome);

}  // namespace scarpix::host
