// The life of one run: status window, command file, dispatch by keyword,
// completion flag and write-back, and the two early ends.
#pragma once

#include <string>

#include "core/run_end.h"

namespace scarpix {

/// Attempts at opening the command file before the run gives up; the host
/// may still hold the file for a moment.
inline constexpr int CommandFileAttempts = 100;

/// Runs one command cycle and returns the exit code: 0 after a normal run
/// or a silent stop, 4 after a failure report (shown before returning).
int RunCommandCycle();

/// Calls the command routine that the keyword names; an unknown keyword
/// runs nothing.
void DispatchCommand(const std::string& keyword, std::string& commandLine);

/// Replaces the last non-blank character of the line by "1".
void SetCompletionFlag(std::string& commandLine);

/// The text of the failure report, e.g.
/// "Input/output error 2 (file not found): /x/SCARPIX.XYZ".
std::string FailureMessage(const FailureReport& failure);

}  // namespace scarpix
