// The handlers of the command table: each takes the parsed arguments of its
// subcommand, checks them, runs the job and hands its result over.
#pragma once

#include <ostream>

#include "host/cli/command_table.h"

namespace scarpix::host {

int RunHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int TinHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int VolumeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int SectionsHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int ProfileHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
/// The stockpile (--base, --level) or zones (--zones) form of volume; none for two surfaces alone.
Handler VolumeForm(const Arguments& parsed);
int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int RewriteHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int SvgHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);
int DemoHandler(const Arguments& parsed, std::ostream& out, std::ostream& err);

}  // namespace scarpix::host
