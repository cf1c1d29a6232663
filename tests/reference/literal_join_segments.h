// The joining of segments exactly as the rules state it, with a comparison
// of every position in the order by x against every later one and searches
// that scan the point numbers one by one. Quadratic: kept as the reference
// that the joining of the command is held against.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/join_segments.h"

namespace scarpix::testing {

/// As JoinSegments, using only x, y, z, n and the marks of `ends`.
std::vector<std::vector<std::int32_t>> LiteralJoinSegments(SegmentEnds& ends);

}  // namespace scarpix::testing
