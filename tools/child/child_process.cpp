#include "child/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    return {ends[0], ends[1]};
}

void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void Limit(int resource, long bytes) {
    if (bytes <= 0) return;
    const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(resource, &value);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(char* const* argv, char* const* envp, const Pipe& out, const Pipe& err,
                             const Conditions& conditions) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out.write, 1) < 0 || ::dup2(err.write, 2) < 0) {
        ::_exit(ExecFailed);
    }
    if (conditions.standardOutputClosed) {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(ExecFailed);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    if (conditions.ownProcessGroup) ::setpgid(0, 0);
    Limit(RLIMIT_FSIZE, conditions.fileSizeLimit);
    Limit(RLIMIT_AS, conditions.addressSpaceLimit);
    ::execve(argv[0], argv, envp);
    ::_exit(ExecFailed);
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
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
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(errno));
    if (child == 0) StartChild(argv.data(), envp.data(), out, err, conditions);
    // Set on both sides, so that the group exists whichever runs first.
    if (conditions.ownProcessGroup) ::setpgid(child, child);
    CloseEnd(out.write);
    CloseEnd(err.write);

    const auto timeout = start + std::chrono::seconds(conditions.timeoutSeconds);
    const auto killAt =
        conditions.killAfterMicroseconds < 0
            ? timeout
            : std::min(timeout, start + std::chrono::microseconds(conditions.killAfterMicroseconds));
    Outcome outcome;
    bool ended = false;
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
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            endChild();
            break;
        }
        pollfd watched[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), longestWait)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(count));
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
        const auto pause = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(2),
                                                                         killAt - std::chrono::steady_clock::now());
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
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
