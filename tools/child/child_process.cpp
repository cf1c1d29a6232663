/*
 * Runs one program until it ends or its time is up, and returns its output and how it ended. Run
 * makes a pipe for each output and starts the child through Spawn, or through fork and StartChild
 * when a condition needs work between fork and exec. It then gives up its own write ends and reads
 * both pipes until they close. After that it waits for the child itself, against the same
 * deadline. A kill, whether by deadline or by stop flag, cuts either phase short and is followed
 * by a blocking wait.
 */
#include "child/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace scarpix::child {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    // Close-on-exec keeps these ends out of the programs this process starts; dup2 onto 1 and 2
    // makes copies without the flag. A write end held by some other program would delay the end of
    // file that Run waits for.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    return {ends[0], ends[1]};
}

// Leaves -1 behind, so closing twice does nothing. Run relies on this when it closes read ends
// that its loop may already have closed.
void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void Limit(int resource, long bytes) {
    // Zero or less leaves the inherited limit in force.
    if (bytes <= 0) return;
    // The soft and hard limits are set alike, so an unprivileged program cannot raise its limit
    // again.
    const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(resource, &value);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(char* const* argv, char* const* envp, const Pipe& out, const Pipe& err,
                             const Conditions& conditions) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    // A failure here ends the child with the same code as a failed exec. _exit leaves out the exit
    // handlers and stdio buffers copied from the parent, which would otherwise run or be written
    // twice.
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out.write, 1) < 0 || ::dup2(err.write, 2) < 0) {
        ::_exit(ExecFailed);
    }
    // Puts a pipe without a reader on 1, so a write there raises SIGPIPE or fails with EPIPE. It
    // replaces the pipe to the parent, whose last write end in the child closes at exec; Run then
    // sees end of file on that output at once, while the child still runs.
    if (conditions.standardOutputClosed) {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(ExecFailed);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    if (conditions.ownProcessGroup) ::setpgid(0, 0);
    // The signal mask survives exec, so signals blocked in the parent would otherwise stay blocked
    // in the program.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    Limit(RLIMIT_FSIZE, conditions.fileSizeLimit);
    Limit(RLIMIT_AS, conditions.addressSpaceLimit);
    ::execve(argv[0], argv, envp);
    ::_exit(ExecFailed);
}

// Without limits to set or a standard output to close, the child is started
// by posix_spawn, which does not copy the parent's page tables as fork does:
// a host holding a large surface starts hundreds of short runs, and fork's
// copy was most of the cost of each. Returns the child, or -1 with `failure`.
pid_t Spawn(char* const* argv, char* const* envp, const Pipe& out, const Pipe& err, const Conditions& conditions,
            int& failure) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // These calls return their error number instead of setting errno. The first failure skips the
    // remaining steps and is the one handed to the caller, while both objects are still destroyed
    // below.
    failure = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (failure == 0) failure = ::posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    if (failure == 0) failure = ::posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    sigset_t none;
    ::sigemptyset(&none);
    if (failure == 0) failure = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (failure == 0) {
        const short flags =
            short(POSIX_SPAWN_SETSIGMASK | (conditions.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0));
        failure = ::posix_spawnattr_setflags(&attributes, flags);
        // Group 0 makes the child leader of a new group numbered by its own pid, the number that
        // the kill of -child in Run addresses.
        if (failure == 0 && conditions.ownProcessGroup) failure = ::posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t child = -1;
    if (failure == 0) failure = ::posix_spawn(&child, argv[0], &actions, &attributes, argv, envp);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? child : -1;
}

// posix_spawn has no attribute for resource limits, and the pipe without a reader is made in
// StartChild, so each of these conditions sends Run to fork.
bool Spawnable(const Conditions& conditions) {
    return conditions.fileSizeLimit <= 0 && conditions.addressSpaceLimit <= 0 && !conditions.standardOutputClosed;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    // The equals sign keeps longer names apart: for the name A, the entry A=1 is left out and AB=1
    // stays.
    const std::string prefix = name + "=";
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(*entry);
    }
    if (!value.empty()) entries.push_back(prefix + value);
    return entries;
}

Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const Conditions& conditions) {
    // Both arrays point into the caller's strings and end with the null pointer that exec
    // requires. They are built before the fork because StartChild must not allocate memory.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    Pipe out = MakePipe();
    Pipe err = MakePipe();
    // Taken before beforeStart is called, so time spent in that callback counts against both
    // deadlines.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (conditions.beforeStart) conditions.beforeStart();
    if (Spawnable(conditions)) {
        int failure = 0;
        child = Spawn(argv.data(), envp.data(), out, err, conditions, failure);
        // Comes before the failure is handled, so the callback also hears of a start that failed,
        // as -1.
        if (conditions.afterStart) conditions.afterStart(child);
        if (child < 0) {
            // As a child whose exec failed ends.
            CloseEnd(out.write);
            CloseEnd(err.write);
            CloseEnd(out.read);
            CloseEnd(err.read);
            // A shortage of processes or memory says nothing about the program, so it is thrown.
            // Other errors, such as a missing file, give the outcome that the fork path gives when
            // exec fails.
            if (failure == EAGAIN || failure == ENOMEM) {
                throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(failure));
            }
            Outcome failed;
            failed.exitCode = ExecFailed;
            return failed;
        }
    } else {
        child = ::fork();
        if (child == 0) StartChild(argv.data(), envp.data(), out, err, conditions);
        // Saved at once, since setpgid and the callback may change errno before the message is
        // made.
        const int reason = errno;
        // Its group exists before anyone is told of it.
        if (child > 0 && conditions.ownProcessGroup) ::setpgid(child, child);
        if (conditions.afterStart) conditions.afterStart(child);
        if (child < 0) throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(reason));
    }
    // Set on both sides, so that the group exists whichever runs first.
    if (conditions.ownProcessGroup) ::setpgid(child, child);
    // A pipe reports end of file only when no write end is open. If the parent kept these, the
    // loop below would run until the deadline even after the child had ended.
    CloseEnd(out.write);
    CloseEnd(err.write);

    const auto timeout = start + std::chrono::seconds(conditions.timeoutSeconds);
    // The earlier deadline wins and decides which flag endChild sets. With 60 seconds and 5000
    // microseconds, killAt is 5 ms after the start and the kill counts as killed; with -1 it
    // equals timeout and counts as timedOut.
    const auto killAt =
        conditions.killAfterMicroseconds < 0
            ? timeout
            : std::min(timeout, start + std::chrono::microseconds(conditions.killAfterMicroseconds));
    Outcome outcome;
    bool ended = false;
    // Runs only while the child has not been waited for, so its pid cannot have passed to another
    // process. A negative pid sends the signal to the whole group.
    const auto endChild = [&] {
        // The programs it started go with it.
        ::kill(conditions.ownProcessGroup ? -child : child, SIGKILL);
        (killAt < timeout ? outcome.killed : outcome.timedOut) = true;
        ended = true;
    };
    // Both outputs are drained as they come, so a talkative child never blocks.
    const auto stopAsked = [&] { return conditions.stop != nullptr && conditions.stop->load(); };
    const auto stopChild = [&] {
        ::kill(conditions.ownProcessGroup ? -child : child, SIGKILL);
        outcome.stopped = ended = true;
    };
    // With a stop flag the wait is short, so that a stop is seen quickly.
    const long long longestWait = conditions.stop != nullptr ? 20 : 1000;
    while (out.read >= 0 || err.read >= 0) {
        if (stopAsked()) {
            stopChild();
            break;
        }
        // Rounded up, so that 0.3 ms left becomes a wait of 1 ms and not a poll of 0 that would
        // spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            endChild();
            break;
        }
        // poll ignores an entry with a negative descriptor, so a closed output keeps its slot and
        // the index still tells the two outputs apart.
        pollfd watched[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), longestWait)));
        // After an interrupted poll, revents are still 0, so the loop below does nothing and the
        // stop flag and deadline are checked again.
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[4096];
            // A hang-up sets revents too, so data left in the pipe is still read before a count of
            // 0 closes the end.
            const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                std::string& kept = i == 0 ? outcome.out : outcome.err;
                std::size_t take = static_cast<std::size_t>(count);
                // With keepOutput 10, 8 bytes kept and 5 read, min(5, 10 - 8) takes 2. The inner
                // min stops the unsigned subtraction from wrapping.
                if (conditions.keepOutput > 0)
                    take = std::min(take, conditions.keepOutput - std::min(conditions.keepOutput, kept.size()));
                kept.append(buffer, take);
            } else if (count == 0 || errno != EINTR) {
                CloseEnd(i == 0 ? out.read : err.read);
            }
        }
    }
    CloseEnd(out.read);
    CloseEnd(err.read);
    // The outputs closed; the child may still be running (a closed standard
    // output, or outputs handed on): it gets the rest of its time.
    int status = 0;
    // Most children have ended when their outputs close: the first waits are short.
    auto pause = std::chrono::steady_clock::duration(std::chrono::microseconds(50));
    while (!ended) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        if (stopAsked()) {
            stopChild();
            break;
        }
        if (std::chrono::steady_clock::now() >= killAt) {
            endChild();
            break;
        }
        // The pauses run 50, 100, 200, 400, 800, 1600 and then 2000 microseconds, cut short where
        // killAt comes sooner.
        std::this_thread::sleep_for(std::min(pause, killAt - std::chrono::steady_clock::now()));
        pause = std::min<std::chrono::steady_clock::duration>(2 * pause, std::chrono::milliseconds(2));
    }
    // A killed child is reaped so that no zombie stays, but its status is not evaluated: exitCode
    // stays -1 and signal 0, and the flag alone tells why it ended.
    if (ended) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return outcome;
    }
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

}  // namespace scarpix::child
