// Joining line segments into polylines. Points 2s - 1 and 2s form segment s;
// ends are joined only where x, y and z are exactly equal. The ordering by x
// decides which ends are paired where more than two meet; the point numbers
// decide where a polyline continues.
#pragma once

#include <cstdint>
#include <vector>

#include "core/numbered_array.h"

namespace scarpix {

/// One end in the groups of coincident ends, with links that lead past the
/// ends no longer matched.
struct GroupSlot {
    std::int32_t end;    // point number; NoEntry for a separator
    std::int32_t above;  // towards the nearest live slot or separator above
    std::int32_t below;  // towards the nearest live slot or separator below
};

/// The segment ends, their marks and the groups of coincident ends, all
/// numbered 1 .. n. The marks change only through the routines below, which
/// keep the groups in step with them.
struct SegmentEnds {
    std::int32_t n = 0;
    NumberedArray<double> x;
    NumberedArray<double> y;
    NumberedArray<double> z;
    NumberedArray<std::int32_t> sortIndex;
    NumberedArray<std::int32_t> joinMark;     // 1: matched with a coincident end, segment not yet used
    NumberedArray<std::int32_t> openEndMark;  // 1: no coincident match, segment not yet used

    // Every group of three or more coincident ends, group after group, each
    // in ascending point number and followed by a separator; slot 0 is a
    // separator too. A slot is live while its end has JoinMark 1.
    std::vector<GroupSlot> groupSlots;
    // Of each end: its slot when its group has three or more ends; minus the
    // other end when the group has two; 0 when no other end coincides.
    NumberedArray<std::int32_t> slotOf;
};

/// The other end of point k's segment.
inline std::int32_t Partner(std::int32_t k) { return k % 2 == 1 ? k + 1 : k - 1; }

/// Orders the ends by x and pairs the coincident ones: in every group of
/// coincident ends, taken in that order, the first with the second, the third
/// with the fourth, and so on; an end left over stays open. Needs n even and
/// x, y, z filled for 1 .. n; sizes the other arrays itself. Time n log n.
void MatchCoincidentEnds(SegmentEnds& ends);

/// The first matched, unused end coinciding with `far` in point number above
/// far, else the nearest such end below it; NoEntry when there is none.
/// Needs the matching done.
std::int32_t FindContinuation(SegmentEnds& ends, std::int32_t far);

/// Walks the open polyline that starts at open end k, clearing the marks of
/// every segment it uses, and puts its vertices in chain[1 ..]; returns their
/// number; chain grows as needed. Needs the matching done.
std::int32_t WalkOpenPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain);

/// As WalkOpenPolyline for the loop through matched end k; its last vertex
/// coincides with its first.
std::int32_t WalkClosedPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain);

/// Matches the ends and walks every polyline: the open ones by ascending
/// number of their starting end, then the loops by ascending number of their
/// first point. Each polyline is given as its vertices' point numbers.
std::vector<std::vector<std::int32_t>> JoinSegments(SegmentEnds& ends);

}  // namespace scarpix
