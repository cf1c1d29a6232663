// Starting scarpix the way a host does: as a child process with TEMP naming
// the exchange directory, no arguments, and nothing on its standard input.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace scarpix::host {

struct ToolRun {
    int exitCode = -1;      // -1 when the tool did not end by itself
    bool timedOut = false;  // killed after the time limit
    bool stopped = false;   // killed because the stop flag turned true
    int signal = 0;         // the signal that ended it, if any
    std::string out;        // its standard output (TRN's console notices)
    std::string err;        // its standard error (the failure report)
};

/// A fresh, empty exchange directory in the system's temporary directory.
std::filesystem::path MakeExchangeDirectory();

/// A fresh directory of the host's own in the system's temporary directory,
/// removed with everything in it when the scope ends.
struct ScratchDirectory {
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::filesystem::path path;
};

/// Runs the tool with TEMP set to the exchange directory and waits for it,
/// at most `timeoutSeconds`, and killed as soon as `stop` (when given) turns
/// true. A tool that cannot be started is a HostError.
ToolRun RunTool(const std::filesystem::path& scarpix, const std::filesystem::path& exchange, int timeoutSeconds,
                const std::atomic<bool>* stop = nullptr);

/// Runs another program (a path and its arguments) with our environment and
/// waits for it, at most `timeoutSeconds`.
ToolRun RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds);

/// Whether standard error goes to a terminal.
bool StandardErrorIsTerminal();

/// The program of that name on the PATH; empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

/// A HostError when no scarpix was found beside the host nor given.
void RequireScarpix(const std::filesystem::path& scarpix);

/// The scarpix beside the running program, when there is one; else empty.
std::filesystem::path ScarpixBesideHost();

}  // namespace scarpix::host
