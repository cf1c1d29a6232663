/*
 * Takes a command line from its words to an exit code. HostMain answers the help and version words
 * itself, looks any other first word up in the command table, parses the arguments for that row
 * and passes control to the row's handler, whose return value becomes the exit code. Failures
 * arrive as exceptions: wrong arguments end in HostBadUsage and the other kinds caught here in
 * HostFailed, each with a message on err.
 */
#include "host/cli/host_cli.h"

#include <exception>
#include <new>

#include "core/run_end.h"
#include "host/cli/arguments.h"
#include "host/cli/command_table.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"

#ifndef SCARPIX_VERSION
// Has to expand to text when the build defines it, because VersionText joins it into a string.
#define SCARPIX_VERSION "unknown"
#endif

namespace scarpix::host {

namespace {

std::string VersionText() {
    return std::string("scarpix-host ") + SCARPIX_VERSION + "\nexports: " + GisLibraryDescription() + "\n";
}

}  // namespace

int HostMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        if (arguments.empty()) BadUsage("no command given");
        const std::string& command = arguments[0];
        if (command == "--help" || command == "-h" || command == "help") {
            out << HelpText();
            return HostSucceeded;
        }
        if (command == "--version") {
            out << VersionText();
            return HostSucceeded;
        }
        if (const CommandRow* row = FindCommand(command)) {
            const Arguments parsed = ParseArguments(arguments, *row);
            if (parsed.help) {
                out << CommandHelp(*row);
                return HostSucceeded;
            }
            return row->handler(parsed, out, err);
        }
        BadUsage("unknown command \"" + command + "\"");
    } catch (const UsageError& error) {
        err << "scarpix-host: " << error.message << "\n"
            << "Usage: scarpix-host " << CommandNames() << " ...; see scarpix-host --help\n";
        return HostBadUsage;
    } catch (const HostError& error) {
        err << "scarpix-host: " << error.message << "\n";
        return HostFailed;
    } catch (const FailureReport& failure) {
        err << "scarpix-host: " << Worded(failure, failure.file) << "\n";
        return HostFailed;
    } catch (const std::bad_alloc&) {
        // The bad_alloc clause stands before the one for std::exception, its base class, which
        // would otherwise catch it first. The arguments may be empty here, so arguments[0] is read
        // only after the test.
        err << "scarpix-host: out of memory while " << (arguments.empty() ? "starting" : "running " + arguments[0])
            << ": free memory or give a smaller input\n";
        return HostFailed;
    } catch (const std::exception& error) {
        err << "scarpix-host: " << error.what() << "\n";
        return HostFailed;
    }
}

}  // namespace scarpix::host
