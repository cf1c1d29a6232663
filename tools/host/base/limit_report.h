// One limit of the tool that dropped input or output, as the jobs find it
// and the messages and drawings show it.
#pragma once

#include <string>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host {

/// One limit that dropped input or output.
struct LimitReport {
    std::string keyword;  // the command whose limit it is
    std::string text;     // one line: what was used and what was left out
    /// Where the loss lies, for a picture to mark: the points, triangle
    /// corners or grid nodes left out (may be empty when unknown).
    std::vector<Corner<double>> where;
};

}  // namespace scarpix::host
