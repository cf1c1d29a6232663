// The host's one kind of failure: a sentence for its user.
#pragma once

#include <string>

namespace scarpix::host {

/// A mistake the host reports to its user in one clear sentence.
struct HostError {
    std::string message;
};

[[noreturn]] void Fail(std::string message);

}  // namespace scarpix::host
