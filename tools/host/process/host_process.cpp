#include "host/process/host_process.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "child/child_process.h"
#include "host/base/host_error.h"

extern char** environ;

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The tool drops a TEMP of 256 characters or more and then looks in the root.
constexpr std::size_t LongestTemp = 255;

}  // namespace

void RequireScarpix(const fs::path& scarpix) {
    if (scarpix.empty()) Fail("no scarpix beside scarpix-host: give its path with --scarpix PATH");
}

fs::path MakeExchangeDirectory() {
    std::string pattern = (fs::temp_directory_path() / "scarpix-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make an exchange directory in " + fs::temp_directory_path().string() + ": " +
             std::strerror(errno));
    }
    if (pattern.size() > LongestTemp) {
        std::error_code ignored;
        fs::remove(pattern, ignored);
        Fail("the exchange directory " + pattern + " is longer than " + std::to_string(LongestTemp) +
             " characters, which TEMP cannot hold; set TMPDIR to a shorter directory");
    }
    return pattern;
}

ScratchDirectory::ScratchDirectory() : path(MakeExchangeDirectory()) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

namespace {

// The shared runner, with its failures to start as the host's own.
ToolRun RunChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 int timeoutSeconds, const std::atomic<bool>* stop = nullptr) {
    child::Conditions conditions;
    conditions.timeoutSeconds = timeoutSeconds;
    conditions.stop = stop;
    child::Outcome outcome;
    try {
        outcome = child::Run(arguments, environment, conditions);
    } catch (const std::runtime_error& error) {
        Fail(error.what());
    }
    if (outcome.exitCode == child::ExecFailed && outcome.err.empty()) {
        Fail("cannot run " + arguments.front() + ": it could not be started");
    }
    return {outcome.exitCode, outcome.timedOut,       outcome.stopped,
            outcome.signal,   std::move(outcome.out), std::move(outcome.err)};
}

}  // namespace

ToolRun RunTool(const fs::path& scarpix, const fs::path& exchange, int timeoutSeconds,
                const std::atomic<bool>* stop) {
    if (::access(scarpix.c_str(), X_OK) != 0) {
        Fail("cannot run " + scarpix.string() + ": " + std::strerror(errno));
    }
    return RunChild({scarpix.string()}, child::EnvironmentWith("TEMP", exchange.string()), timeoutSeconds, stop);
}

ToolRun RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    return RunChild(arguments, environment, timeoutSeconds);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

fs::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

fs::path ScarpixBesideHost() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path beside = self.parent_path() / "scarpix";
    return fs::exists(beside, error) ? beside : fs::path();
}

}  // namespace scarpix::host
