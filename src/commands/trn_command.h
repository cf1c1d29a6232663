#pragma once

#include <string>

namespace scarpix {

/// Runs the TRN command on the 1024-character command line.
void TrnCommand(std::string& commandLine);

}  // namespace scarpix
