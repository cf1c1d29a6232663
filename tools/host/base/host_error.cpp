/*
 * Reports a failure by throwing its message as a HostError.
 */
#include "host/base/host_error.h"

#include <utility>

namespace scarpix::host {

void Fail(std::string message) { throw HostError{std::move(message)}; }

}  // namespace scarpix::host
