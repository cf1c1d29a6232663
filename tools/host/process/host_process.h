// Starting scarpix the way a host does: as a child process with TEMP naming
// the exchange directory, no arguments, and nothing on its standard input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

/// The system's temporary directory: TMPDIR, else /tmp. A HostError saying
/// so when TMPDIR is set empty or is no directory.
std::filesystem::path TemporaryDirectory();

/// A fresh directory of the host's own in the system's temporary directory
/// (an exchange directory), removed with everything in it when the scope
/// ends, however it ends, and on SIGINT, SIGTERM and SIGHUP (see
/// CleanUpOnSignals) unless kept.
struct ScratchDirectory {
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    /// Leaves the directory where it is, for good.
    const std::filesystem::path& Keep();
    std::filesystem::path path;

private:
    std::size_t entry_ = 0;
    bool kept_ = false;
};

/// From here on SIGINT, SIGTERM and SIGHUP end the process in one place:
/// the children it started are ended first (their process groups whole),
/// every temporary directory and file entered as a leftover is removed, and
/// the process exits with 128 + the signal. The signals are blocked in
/// every thread and taken by one of the host's own; call it before any
/// other thread starts.
void CleanUpOnSignals();

/// The files the host writes for the tool, each held under an exclusive
/// flock from its creation until the tool is started: the tool reads a file
/// that another holds only once it can take the same lock, and a POSIX host
/// without one would let it read a half-written file.
class HeldFiles {
public:
    HeldFiles() = default;
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    /// Creates the file (it must not exist), locks it and writes the bytes;
    /// a HostError with the reason when it cannot.
    void Write(const std::filesystem::path& file, std::string_view bytes);
    void Release();
    const std::vector<std::filesystem::path>& Paths() const { return paths_; }

private:
    std::vector<int> handles_;
    std::vector<std::filesystem::path> paths_;
};

/// Called, when set, with the held files just before they are let go and
/// the tool is started: the tests' view of the locks.
std::function<void(const std::vector<std::filesystem::path>&)>& BeforeToolStarts();

/// Runs the tool with TEMP set to the exchange directory, in a process
/// group of its own, and waits for it, at most `timeoutSeconds`, and killed
/// (with its group) as soon as `stop` (when given) turns true. A tool that cannot be started is a HostError.
ToolRun RunTool(const std::filesystem::path& scarpix, const std::filesystem::path& exchange, int timeoutSeconds,
                const std::atomic<bool>* stop = nullptr);

/// As RunTool, letting go of the held files just before the tool starts.
ToolRun RunTool(const std::filesystem::path& scarpix, const std::filesystem::path& exchange, int timeoutSeconds,
                HeldFiles& held, const std::atomic<bool>* stop = nullptr);

/// The bytes kept of each output of a program RunProgram starts.
inline constexpr std::size_t ProgramOutputKept = 65536;

/// Runs another program (a path and its arguments) with our environment and
/// waits for it, at most `timeoutSeconds`; then it is ended together with
/// every program it started (it runs in a process group of its own). Of
/// each of its outputs the first ProgramOutputKept bytes are kept, the rest
/// read and dropped.
ToolRun RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds);

/// A standard stream (0, 1, 2) that is closed gets a file of its own that
/// refuses writes, so that no file opened later takes its number.
void GuardStandardStreams();

/// Whether standard error goes to a terminal.
bool StandardErrorIsTerminal();

/// The program of that name on the PATH; empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

/// A HostError when no scarpix was found beside the host nor given.
void RequireScarpix(const std::filesystem::path& scarpix);

/// The scarpix beside the running program, when there is one; else empty.
std::filesystem::path ScarpixBesideHost();

/// The running program's own file; empty when the system does not say.
std::filesystem::path HostProgram();

/// The value of the environment variable; none when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

/// The cores this process may run on (at least one).
std::size_t CoreCount();

/// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemory();

/// Now, in seconds since 1970-01-01 UTC.
long long SecondsNow();

}  // namespace scarpix::host
