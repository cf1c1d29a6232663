// scarpix-host from its command line: the subcommands of the command table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace scarpix::host {

/// Exit codes of scarpix-host.
inline constexpr int HostSucceeded = 0;
inline constexpr int HostFailed = 1;    // the work failed (the tool's failure, a bad input file)
inline constexpr int HostBadUsage = 2;  // the arguments were wrong

/// The help text: every subcommand and option.
std::string HelpText();

/// Runs scarpix-host with its arguments (without the program name); writes
/// results to `out` and messages to `err`; returns the exit code.
int HostMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace scarpix::host
