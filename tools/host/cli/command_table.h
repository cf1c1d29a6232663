// scarpix-host's command line as one table: each subcommand a row with its
// usage, summary, options and handler. The parsing, the help, each
// command's --help and the refusals of unknown options all come from it; a
// new option is one more row.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace scarpix::host {

/// What an option takes.
enum class OptionKind {
    Flag,    // nothing: present or not
    Text,    // any text
    Number,  // a number, checked by the command
    Path,    // a file or directory name, never empty
};

struct OptionRow {
    std::string name;       // the long form without "--"
    char letter = 0;        // the one-letter form without "-"; 0: none
    std::string valueName;  // in the help: FILE, DZ, ...; empty for a flag
    std::string help;       // one sentence or two, wrapped by the help
    OptionKind kind = OptionKind::Flag;
};

/// The arguments of one subcommand: its positional words and its options by
/// long name (a flag's value is empty).
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Option(const std::string& name) const;
};

using Handler = int (*)(const Arguments& parsed, std::ostream& out, std::ostream& err);

struct CommandRow {
    std::string name;
    std::string usage;    // after "scarpix-host "
    std::string summary;  // what it does, before its options in the help
    std::vector<OptionRow> options;
    Handler handler = nullptr;
};

/// Every subcommand, in the order the help lists them.
const std::vector<CommandRow>& CommandTable();

/// The row of the subcommand; none for an unknown name.
const CommandRow* FindCommand(const std::string& name);

}  // namespace scarpix::host
