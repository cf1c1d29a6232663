// The joining of segments exactly as the rules state it, with a comparison
// of every position in the order by x against every later one and searches
// that scan the point numbers one by one. Quadratic: kept as the reference
// that the joining of the command is held against.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/join_segments.h"

namespace scarpix::testing {

/// As JoinSegments, each polyline given as its vertices' point numbers; uses
/// only x, y, z and n of `ends`, and its marks.
std::vector<std::vector<std::int32_t>> LiteralJoinSegments(SegmentEnds& ends);

/// The polylines of JoinSegments in the literal method's form.
std::vector<std::vector<std::int32_t>> Nested(const Polylines& polylines);

}  // namespace scarpix::testing
