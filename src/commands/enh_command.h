#pragma once

#include <string>

namespace scarpix {

/// Runs the ENH command on the 1024-character command line.
void EnhCommand(std::string& commandLine);

}  // namespace scarpix
