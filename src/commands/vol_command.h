#pragma once

#include <string>

namespace scarpix {

/// Runs the VOL command on the 1024-character command line.
void VolCommand(std::string& commandLine);

}  // namespace scarpix
