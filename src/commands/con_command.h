#pragma once

#include <string>

namespace scarpix {

/// Runs the CON command on the 1024-character command line.
void ConCommand(std::string& commandLine);

}  // namespace scarpix
