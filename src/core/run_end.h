// The two ways a run ends early. Both are thrown from wherever the condition
// is met and caught once, at the top of the command cycle, so that every open
// exchange file is flushed and closed while the stack unwinds.
#pragma once

#include <string>
#include <utility>

namespace scarpix {

/// Ends the run with exit code 0, no message and no completion flag.
struct SilentStop {};

/// The kinds of failure, each with the number the failure report shows.
enum class FailureKind : int {
    OpenFailed = 1,
    FileNotFound = 2,
    FileInUse = 3,
    AccessDenied = 4,
    NotRegularFile = 5,
    EndOfInput = 10,
    MalformedNumber = 11,
    NoSeparatorAfterNumber = 12,
    IntegerOutOfRange = 13,
    ZeroRepeatCount = 14,
    NumberOutOfRange = 15,
    ReadFailed = 19,
    WriteFailed = 20,
    CloseFailed = 21,
    ReplaceFailed = 22,
    OutOfMemory = 30,
    InvalidParameter = 40,
    TooManyPoints = 41,
    UnpairedPoint = 42,
    NoRoomForResult = 43,
};

/// Ends the run with the "ERROR" message box and exit code 4.
struct FailureReport {
    FailureKind kind;
    std::string file;    // exchange file concerned; empty when none
    std::string detail;  // extra words for the message; may be empty
};

[[noreturn]] inline void ReportFailure(FailureKind kind, std::string file = {}, std::string detail = {}) {
    throw FailureReport{kind, std::move(file), std::move(detail)};
}

}  // namespace scarpix
