#include "host/base/tool_reports.h"

namespace scarpix::host {

namespace {

// What went wrong in a number, in the user's words.
std::string NumberProblem(const FailureReport& failure) {
    switch (failure.kind) {
        case FailureKind::MalformedNumber:
            return "holds something that is not a number (a field of asterisks is a number that did "
                   "not fit its field)";
        case FailureKind::NoSeparatorAfterNumber:
            return "has a number followed directly by another character";
        case FailureKind::IntegerOutOfRange:
        case FailureKind::NumberOutOfRange:
            return "holds a number out of range";
        case FailureKind::ZeroRepeatCount:
            return "holds a repeat count of zero";
        // Kinds without a phrase of their own still complete the sentence.
        default:
            return "cannot be read";
    }
}

}  // namespace

std::string Worded(const FailureReport& failure, const std::string& where) {
    return where + " " + NumberProblem(failure);
}

}  // namespace scarpix::host
