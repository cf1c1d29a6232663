// Helpers shared by the tests: temporary exchange directories, files as
// bytes, and runs of the built scarpix executable.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "child/child_process.h"
#include "core/run_end.h"

namespace scarpix::testing {

/// A fresh temporary directory, removed with its content at the end.
struct ExchangeDir {
    ExchangeDir();
    ~ExchangeDir();
    ExchangeDir(const ExchangeDir&) = delete;
    ExchangeDir& operator=(const ExchangeDir&) = delete;
    std::filesystem::path path;
    std::filesystem::path operator/(std::string_view name) const { return path / name; }
};

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& file);

/// The names in a directory, sorted.
std::vector<std::string> Names(const std::filesystem::path& directory);

/// The lines joined as records, each ended with CR LF.
std::string Records(std::initializer_list<std::string_view> lines);

/// The text right-justified in a field of `width` characters, as a fixed
/// number field shows it.
std::string Field(std::string_view text, std::size_t width = 15);

/// A record as the tool writes triangles and segments: "(", the numbers as
/// they appear, each in a 15-character field, separated by one blank, and ")"
/// directly after the last, then CR LF.
std::string FieldRecord(std::initializer_list<std::string_view> numbers);

/// A point file of the 10 x 10 grid at height 1, x and y 0 .. 9: 162
/// triangles, some 24 kB of output.
std::string GridPoints();

/// A command file record as the driver writes it back: the text padded with
/// blanks to 1024 characters, then CR LF.
std::string WrittenBackCommand(std::string_view text);

struct RunResult {
    int exitCode = -1;  // -1: killed after the time limit or died by a signal
    std::string out;
    std::string err;
};

/// What a hostile host does to a run.
using RunConditions = child::Conditions;

/// Runs the built scarpix with TEMP set to `exchange` (unset when
/// `exchange` is empty) under `conditions`. The signals keep their default
/// dispositions.
RunResult RunScarpix(const std::filesystem::path& exchange, const RunConditions& conditions);

/// Runs `executable` (a build of the tool) as RunScarpix runs scarpix.
RunResult RunTool(const std::string& executable, const std::filesystem::path& exchange,
                  const RunConditions& conditions);

/// As above, waiting at most `timeoutSeconds`. A positive `fileSizeLimit`
/// caps the size of any file the run writes, so that a write fails part-way.
RunResult RunScarpix(const std::filesystem::path& exchange, int timeoutSeconds = 60, long fileSizeLimit = 0);

/// A data file put into the exchange directory before a run; without bytes
/// the file is left out.
struct ExchangeFile {
    std::string_view name;
    std::optional<std::string_view> bytes;
};

/// Writes `commandLine` as the one record of "SCXCMD" and each of `files`
/// that has bytes into `dir`, then runs scarpix there.
RunResult RunCommand(const ExchangeDir& dir, std::string_view commandLine,
                     std::initializer_list<ExchangeFile> files = {});

/// The command file written back after `commandLine` completed: its last
/// character turned into the flag "1". The line must not be empty.
std::string FlaggedCommand(std::string_view commandLine);

/// The command file after a run of `commandLine`: written back flagged when
/// the command completed, otherwise still the host's one record.
std::string CommandFileAfter(std::string_view commandLine, bool completed);

/// How a run ends, as the host sees it: Completes (exit code 0), or the
/// number of the failure report (exit code 4, "error N (" in its message).
inline constexpr int Completes = 0;

/// Checks that the run ended as `ending` says.
void ExpectEnding(const RunResult& run, int ending);

/// Runs `commandLine` over `files` in a fresh exchange directory and checks
/// that it ends with failure report number `failure` containing `words`,
/// the command file and each file with bytes left as they were.
void ExpectFailureWithFilesUntouched(std::string_view commandLine, std::initializer_list<ExchangeFile> files,
                                     int failure, std::string_view words);

/// The failure report that `call` ends with; nothing, and a failure of the
/// test, when it returns normally.
template <typename Call>
std::optional<FailureReport> FailureOf(Call&& call) {
    try {
        call();
    } catch (const FailureReport& report) {
        return report;
    }
    ADD_FAILURE() << "no failure report";
    return std::nullopt;
}

/// Sets an environment variable for one scope; restores it after.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

/// Sets TEMP for in-process calls of command routines.
struct ScopedTemp : ScopedVariable {
    explicit ScopedTemp(const std::filesystem::path& directory) : ScopedVariable("TEMP", directory.string()) {}
};

}  // namespace scarpix::testing
