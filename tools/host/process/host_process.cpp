/*
 * Starts child processes for the host, gives them their files and directories, and clears up when
 * a signal ends the host. RunTool and RunProgram both go through RunChild, which enters the
 * running child in the list of leftovers; ScratchDirectory enters its directory in the same list.
 * The thread started by CleanUpOnSignals takes that list when a signal arrives, so whatever is
 * made must be entered under the lock from HoldLeftovers. Input files pass through HeldFiles,
 * whose locks have to be let go before the tool starts. The remaining functions ask the system
 * about paths, the environment and the machine.
 */
#include "host/process/host_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "child/child_process.h"
#include "host/base/host_error.h"
#include "host/base/leftovers.h"

// POSIX leaves this declaration to the program; RunProgram copies the list.
extern char** environ;

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The tool drops a TEMP of 256 characters or more and then looks in the root.
constexpr std::size_t LongestTemp = 255;

}  // namespace

// Tests only for an empty path; whether the file can be executed is found out by RunTool.
void RequireScarpix(const fs::path& scarpix) {
    if (scarpix.empty()) Fail("no scarpix beside scarpix-host: give its path with --scarpix PATH");
}

fs::path TemporaryDirectory() {
    const std::optional<std::string> set = EnvironmentValue("TMPDIR");
    if (!set) return "/tmp";
    if (set->empty())
        Fail("TMPDIR is set but empty: set it to a directory for the host's temporary files, or unset it for /tmp");
    std::error_code error;
    // With an error code instead of an exception, a path that cannot be examined gets the same
    // message as one that is no directory.
    if (!fs::is_directory(*set, error))
        Fail("TMPDIR names " + *set +
             ", which is not a directory: set it to a directory for the host's temporary "
             "files, or unset it for /tmp");
    return *set;
}

ScratchDirectory::ScratchDirectory() {
    const fs::path temporary = TemporaryDirectory();
    // mkdtemp overwrites the six X in place, so the length is final before anything is made. With
    // /tmp it is 4 + 1 + 19 = 24 characters; a TMPDIR of 235 characters without a closing slash
    // just reaches 255.
    std::string pattern = (temporary / "scarpix-host-XXXXXX").string();
    if (pattern.size() > LongestTemp) {
        Fail("an exchange directory in " + temporary.string() + " would be longer than " +
             std::to_string(LongestTemp) +
             " characters, which TEMP cannot hold; set TMPDIR to a shorter directory");
    }
    // Made and entered at once: a signal finds it entered or not made.
    const auto held = HoldLeftovers();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make an exchange directory in " + temporary.string() + ": " + std::strerror(errno));
    }
    try {
        // A filled path marks the entry as a directory; the signal thread takes entries with an
        // empty path for children.
        entry_ = AddLeftover({pattern, 0, false});
    } catch (...) {
        ::rmdir(pattern.c_str());
        // No destructor runs for a constructor that throws, so the new directory has to be removed
        // here.
        throw;
    }
    path = pattern;
}

// The directory goes before its entry, so a signal between the two steps still finds it listed.
// Errors are ignored because a destructor must not throw.
ScratchDirectory::~ScratchDirectory() {
    if (kept_) return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
    DropLeftover(entry_);
}

// The entry is dropped on the first call only; later calls just return the path. The reference
// lives no longer than this object.
const fs::path& ScratchDirectory::Keep() {
    if (!kept_) DropLeftover(entry_);
    kept_ = true;
    return path;
}

void CleanUpOnSignals() {
    // Static because the detached thread goes on reading it after this function has returned.
    static sigset_t ending;
    ::sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored from the start (nohup, a background job) stays ignored.
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        ::sigaddset(&ending, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A new thread inherits the signal mask of its creator, so blocking comes before this start.
    // sigwait needs the signals blocked, or their default action could end the process first.
    std::thread([] {
        int signal = 0;
        // sigwait returns an error number rather than setting errno; anything but 0 means no
        // signal was taken.
        while (::sigwait(&ending, &signal) != 0) {
        }
        const std::vector<Leftover> left = TakeLeftoversForGood();
        // Children are killed before directories are removed, so that they do not go on writing
        // into a tree being deleted. A negative number addresses a process group: child 4321 with
        // its own group becomes kill(-4321).
        for (const Leftover& leftover : left) {
            if (leftover.path.empty()) ::kill(leftover.group ? -leftover.child : leftover.child, SIGKILL);
        }
        // A path that cannot be removed does not hold up the others. The exit then skips
        // destructors and exit handlers, which other threads could still depend on; SIGINT (2)
        // gives 130, SIGTERM (15) gives 143.
        for (const Leftover& leftover : left) {
            std::error_code ignored;
            if (!leftover.path.empty()) fs::remove_all(leftover.path, ignored);
        }
        ::_exit(128 + signal);
    }).detach();
}

namespace {

// The shared runner, with its failures to start as the host's own.
ToolRun RunChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 int timeoutSeconds, bool ownProcessGroup, const std::atomic<bool>* stop = nullptr,
                 std::size_t keepOutput = 0) {
    child::Conditions conditions;
    conditions.keepOutput = keepOutput;
    // The child is entered as it starts, so that an early end ends it too.
    std::unique_lock<std::recursive_mutex> held;
    std::size_t entry = 0;
    bool entered = false;
    // The lock is taken in one callback and released in the other, so it lives outside both.
    // Should the start throw in between, the destructor of `held` releases it.
    conditions.beforeStart = [&] { held = HoldLeftovers(); };
    conditions.afterStart = [&](int child) {
        // Only a positive id may be entered: kill with 0 would reach the host's own process group.
        if (child > 0) {
            try {
                entry = AddLeftover({{}, child, ownProcessGroup});
                entered = true;
            } catch (...) {
            }
        }
        // Released here and not at the end of RunChild, which would keep the signal thread and
        // other starts waiting for the whole run.
        held.unlock();
    };
    // Holds references, so it sees what afterStart sets later, and takes the entry off the list on
    // a return as well as on an exception.
    struct Drop {
        const std::size_t& entry;
        const bool& entered;
        ~Drop() {
            if (entered) DropLeftover(entry);
        }
    } drop{entry, entered};
    conditions.timeoutSeconds = timeoutSeconds;
    conditions.ownProcessGroup = ownProcessGroup;
    conditions.stop = stop;
    child::Outcome outcome;
    try {
        outcome = child::Run(arguments, environment, conditions);
    } catch (const std::runtime_error& error) {
        Fail(error.what());
    }
    // The exit code alone does not decide: a program that ran, wrote to standard error and ended
    // with this same code keeps its result.
    if (outcome.exitCode == child::ExecFailed && outcome.err.empty()) {
        Fail("cannot run " + arguments.front() + ": it could not be started");
    }
    // Filled by position, so the order must follow the fields of ToolRun.
    return {outcome.exitCode, outcome.timedOut,       outcome.stopped,
            outcome.signal,   std::move(outcome.out), std::move(outcome.err)};
}

}  // namespace

ToolRun RunTool(const fs::path& scarpix, const fs::path& exchange, int timeoutSeconds,
                const std::atomic<bool>* stop) {
    // Asked beforehand because errno still tells the reason here, such as a missing file or no
    // permission to execute.
    if (::access(scarpix.c_str(), X_OK) != 0) {
        Fail("cannot run " + scarpix.string() + ": " + std::strerror(errno));
    }
    return RunChild({scarpix.string()}, child::EnvironmentWith("TEMP", exchange.string()), timeoutSeconds, true,
                    stop);
}

ToolRun RunTool(const fs::path& scarpix, const fs::path& exchange, int timeoutSeconds, HeldFiles& held,
                const std::atomic<bool>* stop) {
    // The hook has to come before Release, while the locks can still be observed.
    if (BeforeToolStarts()) BeforeToolStarts()(held.Paths());
    held.Release();
    return RunTool(scarpix, exchange, timeoutSeconds, stop);
}

HeldFiles::~HeldFiles() { Release(); }

void HeldFiles::Write(const fs::path& file, std::string_view bytes) {
    // O_EXCL refuses a name already present, and O_CLOEXEC closes the handle in a child at its
    // exec.
    const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) Fail(file.string() + ": cannot be written: " + std::strerror(errno));
    // Recorded before locking and writing, so that Release closes the handle when either of them
    // fails.
    handles_.push_back(handle);
    paths_.push_back(file);
    if (::flock(handle, LOCK_EX) != 0) Fail(file.string() + ": cannot be locked: " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may take fewer bytes than offered: of 10 bytes it may take 6, and the next call
        // starts at byte 6 with 4 left.
        const ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 is a failure too, otherwise the loop could run without end.
        if (count <= 0) Fail(file.string() + ": cannot be written: " + std::strerror(errno));
        done += static_cast<std::size_t>(count);
    }
}

// The emptied handle list makes a second call, such as the destructor's, do nothing. The paths
// stay, so Paths still names the files.
void HeldFiles::Release() {
    for (const int handle : handles_) {
        // Unlocked before it is closed: a child another thread is starting
        // holds a copy of every open file until its exec, and a lock let go
        // only by the close would stay with that copy, where the tool about
        // to start would find its input still in use.
        ::flock(handle, LOCK_UN);
        ::close(handle);
    }
    handles_.clear();
}

std::function<void(const std::vector<fs::path>&)>& BeforeToolStarts() {
    // One function for the whole process, returned by reference so that a caller can set it; while
    // empty it tests false and is skipped.
    static std::function<void(const std::vector<fs::path>&)> seam;
    return seam;
}

ToolRun RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    // Whatever it starts in turn is stopped with it at the time limit.
    return RunChild(arguments, environment, timeoutSeconds, true, nullptr, ProgramOutputKept);
}

void GuardStandardStreams() {
    // A closed standard stream would be taken by the next file opened, and
    // output meant for it would land in that file: it is held by a file
    // that refuses writes instead, so that they fail as they should.
    for (int stream = 0; stream < 3; ++stream) {
        if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free number and the streams are visited upwards, so the result is
        // normally the stream itself. It must then stay open; only another number is copied over
        // and closed.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != stream) {
            ::dup2(held, stream);
            ::close(held);
        }
    }
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

fs::path FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13; start then becomes 14, past the
    // length of 13, and the loop ends.
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
        // An empty piece of PATH, which shells read as the current directory, is passed over.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

fs::path ScarpixBesideHost() {
    std::error_code error;
    // The link leads to the executable itself, whatever name or directory it was started from.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path beside = self.parent_path() / "scarpix";
    return fs::exists(beside, error) ? beside : fs::path();
}

fs::path HostProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, because a later change of the environment may invalidate the pointer.
    return std::string(value);
}

// hardware_concurrency may return 0 when the number is not known.
std::size_t CoreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    // Widened before multiplying, so a 32-bit long cannot overflow: 2097152 pages of 4096 bytes
    // are 8589934592 bytes.
    return std::uint64_t(pages) * std::uint64_t(size);
}

long long SecondsNow() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace scarpix::host
