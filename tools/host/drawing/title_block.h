// The lines of a drawing's title block, each with its class: the files, the
// counts, the volumes, a note for every limit, and the stamp (date, version,
// units). Each kind of line is added by a routine of its own, so that a new
// line (a coordinate system, a local origin) is one more routine.
#pragma once

#include <string>
#include <vector>

#include "host/drawing/layout.h"

namespace scarpix::host::drawing {

struct TitleLine {
    std::string text;
    std::string kind;  // its class: "block", "volume" or "limit-note"
};

/// Every line of the title block, in order.
std::vector<TitleLine> TitleLines(const Picture& picture, const Scene& scene);

}  // namespace scarpix::host::drawing
