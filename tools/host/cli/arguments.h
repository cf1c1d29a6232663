// The arguments of a subcommand read by its row of the command table, and
// the help the table gives.
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_table.h"

namespace scarpix::host {

/// Arguments scarpix-host cannot take; exit code 2.
struct UsageError {
    std::string message;
};

[[noreturn]] void BadUsage(std::string message);

/// The arguments after the subcommand's name. Options are "--name VALUE",
/// "--name=VALUE" or "-x VALUE" for those with a letter, "--help" or "-h";
/// anything else, a negative number and "-" included, is positional, and so
/// is everything after "--". An option not in the row, one given twice, a
/// missing value and an empty file name are UsageErrors.
Arguments ParseArguments(const std::vector<std::string>& arguments, const CommandRow& row);

/// "Usage: scarpix-host USAGE", the summary, the options and the exit codes.
std::string CommandHelp(const CommandRow& row);

/// "run|tin|...": the subcommands' names.
std::string CommandNames();

}  // namespace scarpix::host
