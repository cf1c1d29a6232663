/*
 * Reads a subcommand's arguments by its row of the command table and builds the help from the same
 * rows, so an option added to a row is both accepted and explained. ParseArguments sorts the words
 * into positionals and options and hands each option to Take, which finds its value and stores it
 * under the long name. Whatever cannot be taken leaves through BadUsage as a UsageError. The help
 * functions lay out the rows with Wrap.
 */
#include "host/cli/arguments.h"

#include "host/cli/host_cli.h"

#include <sstream>
#include <utility>

namespace scarpix::host {

namespace {

constexpr std::size_t HelpColumn = 22;
constexpr std::size_t HelpWidth = 79;

const char* const ExitCodes = R"help(Exit codes: 0 done; 1 the work failed (scarpix reported a failure or ended
without its completion flag, an input file is not what the command needs, or
a surface cannot be triangulated or its triangles overlap); 2 the arguments
are wrong.
)help";

// The words of the text as lines of at most `width` characters, each begun
// with `indent` blanks; the first `firstUsed` characters of the first line
// are taken already.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t firstUsed) {
    // The first word of a line is set without a width check, so a word longer than the line
    // overruns it instead of looping. At column 70 a word of 8 still fits (70 + 1 + 8 = 79), one
    // of 9 moves down. Text without words gives a bare line end, which keeps the blank lines of a
    // summary.
    std::istringstream words(text);
    std::string result, word;
    std::size_t column = firstUsed;
    bool lineStart = true;
    while (words >> word) {
        if (!lineStart && column + 1 + word.size() > HelpWidth) {
            result += '\n';
            result.append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        lineStart = false;
    }
    return result + "\n";
}

// A paragraph of prose is wrapped; a line that starts with a blank is set as
// it stands (a table such as the keywords').
std::string Summary(const std::string& summary) {
    std::istringstream lines(summary);
    std::string result, line;
    while (std::getline(lines, line)) result += !line.empty() && line[0] == ' ' ? line + "\n" : Wrap(line, 0, 0);
    return result;
}

std::string OptionLine(const OptionRow& option) {
    std::string head = "  ";
    if (option.letter != 0) head += std::string("-") + option.letter + ", ";
    head += "--" + option.name;
    if (!option.valueName.empty()) head += " " + option.valueName;
    // At least two blanks part the head from its help. "  --area X0,Y0,XE,YE" has 20 characters
    // and stays on the line; a head of 21 or more gets a line of its own, with the help below it.
    if (head.size() + 1 >= HelpColumn)
        return head + "\n" + std::string(HelpColumn, ' ') + Wrap(option.help, HelpColumn, HelpColumn);
    return head + std::string(HelpColumn - head.size(), ' ') + Wrap(option.help, HelpColumn, HelpColumn);
}

std::string CommandText(const CommandRow& row) {
    std::string text = Summary(row.summary);
    for (const OptionRow& option : row.options) text += OptionLine(option);
    return text;
}

const OptionRow* FindOption(const CommandRow& row, const std::string& name) {
    for (const OptionRow& option : row.options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// Rows without a short form hold 0 here; the parser asks only for real letters, so they never
// match.
const OptionRow* FindLetter(const CommandRow& row, char letter) {
    for (const OptionRow& option : row.options) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

// Keeps negative numbers such as "-5" or "-.5" out of the options.
bool StartsWithLetter(const std::string& argument) {
    return argument.size() >= 2 && argument[0] == '-' &&
           ((argument[1] >= 'a' && argument[1] <= 'z') || (argument[1] >= 'A' && argument[1] <= 'Z'));
}

// Takes the option's value: the text after "=", else the next argument.
void Take(Arguments& parsed, const OptionRow& option, const std::string& spelled, const std::string* inlineValue,
          const std::vector<std::string>& arguments, std::size_t& i) {
    // Options are keyed by the long name, so "-o a --output=b" counts as given twice.
    if (parsed.Has(option.name)) BadUsage(spelled + " is given twice");
    std::string value;
    if (option.kind == OptionKind::Flag) {
        if (inlineValue != nullptr) BadUsage(spelled + " takes no value");
    } else if (inlineValue != nullptr) {
        value = *inlineValue;
    } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, so "--level -2" works. Moving the
        // caller's index keeps the value from being read again as a positional.
        value = arguments[++i];
    } else {
        BadUsage(spelled + " needs a value");
    }
    if (option.kind == OptionKind::Path && value.empty()) BadUsage(spelled + " needs a file or directory name");
    // A flag is stored with an empty value; its presence in the map is what counts.
    parsed.options[option.name] = value;
}

}  // namespace

void BadUsage(std::string message) { throw UsageError{std::move(message)}; }

Arguments ParseArguments(const std::vector<std::string>& arguments, const CommandRow& row) {
    Arguments parsed;
    bool optionsEnded = false;
    // Element 0 is the subcommand's name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // This test must come first: after "--" even "--help" is positional. The number of
        // positionals is not checked here.
        if (optionsEnded || argument == "-" || (!StartsWithLetter(argument) && argument.rfind("--", 0) != 0)) {
            parsed.positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Reading goes on after a request for help, so a wrong option later in the line still
            // throws.
            parsed.help = true;
        } else if (argument.rfind("--", 0) != 0) {
            // Letters are not bundled and take no attached value: "-vq" and "-ofile" are unknown
            // options.
            const OptionRow* option = argument.size() == 2 ? FindLetter(row, argument[1]) : nullptr;
            if (option == nullptr) BadUsage("unknown option " + argument + " for " + row.name);
            Take(parsed, *option, argument, nullptr, arguments, i);
        } else {
            // The first "=" splits: "--step=2.5" has it at 6, so the name is the 4 characters from
            // 2 and the value starts at 7. Later ones belong to the value.
            const std::size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionRow* option = FindOption(row, name);
            if (option == nullptr) BadUsage("unknown option --" + name + " for " + row.name);
            const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
            // A null pointer means that no "=" was given, while "--title=" passes an empty value;
            // only the former lets Take consume the next argument.
            Take(parsed, *option, "--" + name, equals == std::string::npos ? nullptr : &value, arguments, i);
        }
    }
    return parsed;
}

std::string CommandHelp(const CommandRow& row) {
    return "Usage: scarpix-host " + row.usage + "\n\n" + CommandText(row) + "\n" + ExitCodes;
}

std::string CommandNames() {
    std::string names;
    for (const CommandRow& row : CommandTable()) names += (names.empty() ? "" : "|") + row.name;
    return names;
}

std::string HelpText() {
    std::string text = R"help(scarpix-host: a reference host for scarpix. It drives scarpix the way a drawing
application does: it writes the command file and the data into a fresh exchange
directory, starts scarpix with TEMP pointing there, waits, checks the exit code
and the completion flag, and reads the results back. The whole jobs (tin,
contours, volume, grid) chain the runs and count every N themselves.

Usage:
)help";
    for (const CommandRow& row : CommandTable()) text += "  scarpix-host " + row.usage + "\n";
    text += "  scarpix-host COMMAND --help\n  scarpix-host --version\n";
    for (const CommandRow& row : CommandTable()) text += "\n" + row.name + ": " + CommandText(row);
    return text + "\n" + ExitCodes;
}

}  // namespace scarpix::host
