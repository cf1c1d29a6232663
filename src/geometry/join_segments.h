// Joining line segments into polylines. Points 2s - 1 and 2s form segment s;
// ends are joined only where x, y and z are exactly equal. The ordering by x
// decides which ends are paired where more than two meet; the point numbers
// decide where a polyline continues.
#pragma once

#include <cstddef>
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

/// The two marks of an end, bits of its entry in SegmentEnds::marks.
inline constexpr std::uint8_t JoinMark = 1;     // matched with a coincident end, segment not yet used
inline constexpr std::uint8_t OpenEndMark = 2;  // no coincident match, segment not yet used

/// The segment ends, numbered 1 .. n, and what the joining knows of them.
/// The marks change only through the routines below, which keep the groups
/// in step with them.
struct SegmentEnds {
    std::int32_t n = 0;
    NumberedArray<double> x;
    NumberedArray<double> y;
    NumberedArray<double> z;
    // Of each end: the other end where exactly two coincide; minus its slot
    // where three or more do; NoEntry where no other end coincides.
    NumberedArray<std::int32_t> link;
    NumberedArray<std::uint8_t> marks;
    // Every group of three or more coincident ends, group after group, each
    // in ascending point number and followed by a separator; slot 0 is a
    // separator too. A slot is live while its end has JoinMark.
    std::vector<GroupSlot> groupSlots;
};

/// The polylines in writing order, as the point numbers of their vertices
/// one after another: polyline p has vertices[start[p]] .. vertices[start[p +
/// 1] - 1]; `start` ends with vertices.size().
struct Polylines {
    std::vector<std::int32_t> vertices;
    std::vector<std::size_t> start{0};

    std::size_t Count() const { return start.size() - 1; }
};

/// The other end of point k's segment.
inline std::int32_t Partner(std::int32_t k) { return k % 2 == 1 ? k + 1 : k - 1; }

/// Matches the ends and walks every polyline: the open ones by ascending
/// number of their starting end, then the loops by ascending number of their
/// first point. This is the order in which ENH writes them. In every group of
/// coincident ends, taken in their order by x, the first is paired with the
/// second, the third with the fourth, and so on; an end left over stays open.
/// A walk continues at the first matched, unused end above the one it
/// arrived at, else the nearest below. Needs n even and x, y, z filled for
/// 1 .. n. Time n log n.
Polylines JoinSegments(SegmentEnds& ends);

}  // namespace scarpix
