// The one place where the host meets the failure reports of the tool's
// reading: each ends either as a sentence for the user or, where a caller
// only asks whether a text reads, as an answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/run_end.h"
#include "host/base/host_error.h"

namespace scarpix::host {

/// The report in the user's words, naming `where`.
std::string Worded(const FailureReport& failure, const std::string& where);

/// A caller's own words for a report it knows better; an empty sentence
/// leaves the report to Worded.
using Wording = std::function<std::string(const FailureReport&)>;

/// Runs `read`, a call into the tool's reading, and gives the report it ended
/// with, if it ended with one.
template <typename Read>
std::optional<FailureReport> ReportOf(Read&& read) {
    try {
        std::forward<Read>(read)();
    } catch (const FailureReport& failure) {
        return failure;
    }
    return std::nullopt;
}

/// Runs `read`; a report it ends with becomes a HostError in `wording`'s
/// words, or Worded's naming `where`.
template <typename Read>
void ReadOrFail(Read&& read, const std::string& where, const Wording& wording = {}) {
    if (const std::optional<FailureReport> failure = ReportOf(std::forward<Read>(read))) {
        std::string sentence = wording ? wording(*failure) : std::string();
        Fail(sentence.empty() ? Worded(*failure, where) : std::move(sentence));
    }
}

}  // namespace scarpix::host
