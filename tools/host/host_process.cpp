/*
 * Runs a child program with nothing on its standard input and both outputs captured, and prepares
 * what scarpix needs for that: a fresh exchange directory and an environment whose TEMP names it.
 * RunTool and RunProgram both go through RunChild, which forks, drains two pipes until both close
 * or the deadline passes, then reaps the child and turns its status into a ToolRun. For a tool run
 * MakeExchangeDirectory comes first, since its path goes into TEMP. The two finders give an empty
 * path when they find nothing.
 */
#include "host/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_files.h"

extern char** environ;

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The tool drops a TEMP of 256 characters or more and then looks in the root.
constexpr std::size_t LongestTemp = 255;
// A program may also end with 127 itself, so RunChild takes it for a failed start only when
// standard error stayed empty too.
constexpr int ExecFailed = 127;

// -1 marks an end that is not open. poll ignores negative descriptors, so a closed end can stay in
// the watch list.
struct Pipe {
    int read = -1;
    int write = -1;
};

// O_CLOEXEC closes these ends in the child at execve; the copies that dup2 puts on 1 and 2 do not
// carry the flag and stay open.
Pipe MakePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    return {ends[0], ends[1]};
}

// Setting -1 makes a second call harmless, which RunChild relies on when it closes both read ends
// after its loop.
void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The environment of the tool: ours, with TEMP naming the exchange directory.
std::vector<std::string> ToolEnvironment(const fs::path& exchange) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The five characters include the equals sign, so TEMPLATE=x is kept while an inherited
        // TEMP is dropped instead of standing ahead of ours.
        if (std::strncmp(*entry, "TEMP=", 5) != 0) entries.emplace_back(*entry);
    }
    entries.push_back("TEMP=" + exchange.string());
    return entries;
}

}  // namespace

fs::path MakeExchangeDirectory() {
    std::string pattern = (fs::temp_directory_path() / "scarpix-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make an exchange directory in " + fs::temp_directory_path().string() + ": " +
             std::strerror(errno));
    }
    // mkdtemp has already made the directory here, so it is removed again before the failure is
    // reported.
    if (pattern.size() > LongestTemp) {
        std::error_code ignored;
        fs::remove(pattern, ignored);
        Fail("the exchange directory " + pattern + " is longer than " + std::to_string(LongestTemp) +
             " characters, which TEMP cannot hold; set TMPDIR to a shorter directory");
    }
    return pattern;
}

namespace {

// Runs the program with the arguments and the environment, nothing on its
// standard input, both outputs drained as they come, at most timeoutSeconds.
ToolRun RunChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 int timeoutSeconds) {
    // Both arrays borrow the strings' own buffers and end in a null pointer, as execve requires.
    // They are built before fork so the child need not allocate. `arguments` must hold at least
    // the program, whose path is used as given, without a search of PATH.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string& program = arguments.front();

    Pipe out = MakePipe();
    Pipe err = MakePipe();
    const pid_t child = ::fork();
    if (child < 0) Fail("cannot start " + program + ": " + std::strerror(errno));
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out.write, 1) < 0 || ::dup2(err.write, 2) < 0) {
            ::_exit(ExecFailed);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(ExecFailed);
    }
    // The parent has to give up its write ends: read reports the end only when no writer is left,
    // and the loop below waits for that.
    CloseEnd(out.write);
    CloseEnd(err.write);
    // Both outputs are drained as they come, so a talkative tool never blocks.
    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (out.read >= 0 || err.read >= 0) {
        pollfd watched[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // What was read before the deadline stays in `run`; the killed child is still reaped
        // below.
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            run.timedOut = true;
            break;
        }
        const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[4096];
            // Any event leads to a read, a hang-up too, so buffered output is taken before the
            // zero count that closes the pipe.
            const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                CloseEnd(i == 0 ? out.read : err.read);
            }
        }
    }
    CloseEnd(out.read);
    CloseEnd(err.read);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        if (run.exitCode == ExecFailed && run.err.empty()) {
            Fail("cannot run " + program + ": it could not be started");
        }
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

}  // namespace

ToolRun RunTool(const fs::path& scarpix, const fs::path& exchange, int timeoutSeconds) {
    if (::access(scarpix.c_str(), X_OK) != 0) {
        Fail("cannot run " + scarpix.string() + ": " + std::strerror(errno));
    }
    return RunChild({scarpix.string()}, ToolEnvironment(exchange), timeoutSeconds);
}

ToolRun RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    return RunChild(arguments, environment, timeoutSeconds);
}

// Empty entries of PATH are skipped: "/a::/b" tries /a and /b but not the current directory.
fs::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        const fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// /proc/self/exe is Linux's link to the running binary, so the answer does not depend on the
// current directory.
fs::path ScarpixBesideHost() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path beside = self.parent_path() / "scarpix";
    return fs::exists(beside, error) ? beside : fs::path();
}

}  // namespace scarpix::host
