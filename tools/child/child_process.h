// Starting a program as a child process and collecting how it ended: the
// one runner that the reference host and the tests use to start scarpix.
// POSIX only (posix_spawn, or fork and exec where limits are set).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace scarpix::child {

/// The exit code of a child whose exec failed.
inline constexpr int ExecFailed = 127;

/// What the parent does to the child beyond running it.
struct Conditions {
    int timeoutSeconds = 60;
    long fileSizeLimit = 0;                   // bytes any file may grow to; 0: no limit
    long addressSpaceLimit = 0;               // bytes of address space; 0: no limit
    bool standardOutputClosed = false;        // a pipe whose reader has gone
    int killAfterMicroseconds = -1;           // SIGKILL that long after the start; -1: never
    bool ownProcessGroup = false;             // a group of its own, ended whole at the time limit
    const std::atomic<bool>* stop = nullptr;  // when it turns true, SIGKILL (one of several children failed)
    std::size_t keepOutput = 0;               // bytes kept of each output, the rest read and dropped; 0: all
    // Called just before the child is started and just after, with the
    // child (or -1 when it could not be started), on the calling thread.
    std::function<void()> beforeStart;
    std::function<void(int)> afterStart;
};

struct Outcome {
    int exitCode = -1;      // -1 when the child did not end by itself
    bool timedOut = false;  // killed after the time limit
    bool killed = false;    // killed at killAfterMicroseconds
    bool stopped = false;   // killed because `stop` turned true
    int signal = 0;         // the signal that ended it, if any
    std::string out;        // its standard output
    std::string err;        // its standard error
};

/// The child's environment: this process's, with `name` set to `value`,
/// or without `name` when `value` is empty.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

/// Runs arguments[0] with `arguments` and `environment`, nothing on its
/// standard input, both outputs drained as they come, under `conditions`.
/// The signals keep their default dispositions, and none is blocked in the
/// child, whatever the parent blocks. A child that cannot be
/// started (no pipe, no fork) is a std::runtime_error; one whose exec fails
/// ends with exit code ExecFailed.
Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const Conditions& conditions);

}  // namespace scarpix::child
