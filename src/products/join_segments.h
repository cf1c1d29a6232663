// Joining line segments into polylines. Points 2s - 1 and 2s form segment s;
// ends are joined only where x, y and z are exactly equal. The ordering by x
// decides which ends are paired where more than two meet; the point numbers
// decide where a polyline continues.
#pragma once

#include <cstdint>
#include <vector>

#include "exchange/numbered_array.h"

namespace scarpix {

/// The segment ends and their marks, all numbered 1 .. n.
struct SegmentEnds {
    std::int32_t n = 0;
    NumberedArray<double> x;
    NumberedArray<double> y;
    NumberedArray<double> z;
    NumberedArray<std::int32_t> sortIndex;
    NumberedArray<std::int32_t> joinMark;     // 1: matched with a coincident end, segment not yet used
    NumberedArray<std::int32_t> openEndMark;  // 1: no coincident match, segment not yet used
};

/// The other end of point k's segment.
inline std::int32_t Partner(std::int32_t k) { return k % 2 == 1 ? k + 1 : k - 1; }

/// Orders the ends by x and pairs the coincident ones: in every group of
/// coincident ends, taken in that order, the first with the second, the third
/// with the fourth, and so on; an end left over stays open. Needs n even and
/// x, y, z filled for 1 .. n; sizes the other arrays itself.
void MatchCoincidentEnds(SegmentEnds& ends);

/// The first matched, unused end coinciding with `far`: searched upward from
/// far + 1 to n, then downward from far - 1 to 1. NoEntry when there is none.
std::int32_t FindContinuation(const SegmentEnds& ends, std::int32_t far);

/// Walks the open polyline that starts at open end k, clearing the marks of
/// every segment it uses, and puts its vertices in chain[1 ..]; returns their
/// number. Needs the matching done, and chain to hold n + 1 entries.
std::int32_t WalkOpenPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain);

/// As WalkOpenPolyline for the loop through matched end k; its last vertex
/// coincides with its first.
std::int32_t WalkClosedPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain);

/// Matches the ends and walks every polyline: the open ones by ascending
/// number of their starting end, then the loops by ascending number of their
/// first point. Each polyline is given as its vertices' point numbers.
std::vector<std::vector<std::int32_t>> JoinSegments(SegmentEnds& ends);

}  // namespace scarpix
