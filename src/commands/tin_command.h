#pragma once

#include <string>

namespace scarpix {

/// Runs the TIN command on the 1024-character command line.
void TinCommand(std::string& commandLine);

}  // namespace scarpix
