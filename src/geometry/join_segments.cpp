#include "geometry/join_segments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "geometry/order_points.h"

namespace scarpix {

namespace {

bool Coincide(const SegmentEnds& ends, std::int32_t p, std::int32_t q) {
    return ends.x[p] == ends.x[q] && ends.y[p] == ends.y[q] && ends.z[p] == ends.z[q];
}

// An end with a NaN coordinate coincides with no end, not even itself.
bool CanCoincide(const SegmentEnds& ends, std::int32_t p) {
    return !std::isnan(ends.x[p]) && !std::isnan(ends.y[p]) && !std::isnan(ends.z[p]);
}

// Pairs the ends of one group, given in the order by x in [first, last), and
// records where the continuation search finds them.
void AddGroup(SegmentEnds& ends, std::int32_t* first, std::int32_t* last) {
    for (std::int32_t* pair = first; last - pair >= 2; pair += 2) {
        ends.joinMark[pair[0]] = ends.joinMark[pair[1]] = 1;
        ends.openEndMark[pair[0]] = ends.openEndMark[pair[1]] = 0;
    }
    if (last - first == 2) {
        // Two ends, by far the most common group: each can only continue in
        // the other, so no slots are needed.
        ends.slotOf[first[0]] = -first[1];
        ends.slotOf[first[1]] = -first[0];
        return;
    }
    std::sort(first, last);
    for (const std::int32_t* end = first; end != last; ++end) {
        const std::int32_t slot = std::int32_t(ends.groupSlots.size());
        ends.slotOf[*end] = slot;
        // Every end of the group is matched but the last one of an odd group.
        const bool live = ends.joinMark[*end] == 1;
        ends.groupSlots.push_back({*end, live ? slot : slot + 1, live ? slot : slot - 1});
    }
    const std::int32_t separator = std::int32_t(ends.groupSlots.size());
    ends.groupSlots.push_back({NoEntry, separator, separator});
}

// Finds the groups of coincident ends among positions lo .. hi of SortIndex.
// Sorted by x, y and z, and by position where they are equal, coincident
// ends come together in their order by x; 0 and -0 compare equal, as they
// coincide.
void GroupPositions(SegmentEnds& ends, std::int32_t lo, std::int32_t hi, std::vector<std::int32_t>& scratch) {
    if (hi - lo == 1) {
        // Two ends with equal x: the common case, without the sort.
        std::int32_t pair[2] = {ends.sortIndex[lo], ends.sortIndex[hi]};
        if (CanCoincide(ends, pair[0]) && Coincide(ends, pair[0], pair[1])) AddGroup(ends, pair, pair + 2);
        return;
    }
    scratch.clear();
    for (std::int32_t p = lo; p <= hi; ++p) {
        if (CanCoincide(ends, ends.sortIndex[p])) scratch.push_back(p);
    }
    std::sort(scratch.begin(), scratch.end(), [&](std::int32_t p, std::int32_t q) {
        const std::int32_t a = ends.sortIndex[p];
        const std::int32_t b = ends.sortIndex[q];
        if (ends.x[a] != ends.x[b]) return ends.x[a] < ends.x[b];
        if (ends.y[a] != ends.y[b]) return ends.y[a] < ends.y[b];
        if (ends.z[a] != ends.z[b]) return ends.z[a] < ends.z[b];
        return p < q;
    });
    const std::size_t count = scratch.size();
    for (std::size_t i = 0; i < count;) {
        const std::int32_t first = ends.sortIndex[scratch[i]];
        std::size_t j = i + 1;
        while (j < count && Coincide(ends, first, ends.sortIndex[scratch[j]])) ++j;
        if (j - i >= 2) {
            for (std::size_t k = i; k < j; ++k) scratch[k] = ends.sortIndex[scratch[k]];
            AddGroup(ends, scratch.data() + i, scratch.data() + j);
        }
        i = j;
    }
}

// The slot itself when it is live or a separator, else the nearest such slot
// in the direction the links lead; links are shortened on the way, so that
// runs of used ends are passed over once.
template <std::int32_t GroupSlot::*Link>
std::int32_t NearestLiveSlot(std::vector<GroupSlot>& slots, std::int32_t slot) {
    while (slots[std::size_t(slot)].*Link != slot) {
        const std::int32_t next = slots[std::size_t(slot)].*Link;
        slots[std::size_t(slot)].*Link = slots[std::size_t(next)].*Link;
        slot = next;
    }
    return slot;
}

void ClearJoinMark(SegmentEnds& ends, std::int32_t k) {
    if (ends.joinMark[k] != 1) return;
    ends.joinMark[k] = 0;
    const std::int32_t slot = ends.slotOf[k];
    if (slot <= 0) return;
    ends.groupSlots[std::size_t(slot)].above = slot + 1;
    ends.groupSlots[std::size_t(slot)].below = slot - 1;
}

void ClearMarks(SegmentEnds& ends, std::int32_t k) {
    ClearJoinMark(ends, k);
    ends.openEndMark[k] = 0;
}

// Puts a vertex at position m of the chain, which grows with the longest
// polyline rather than being sized for every end at once.
void PutVertex(NumberedArray<std::int32_t>& chain, std::int32_t m, std::int32_t point) {
    if (m > chain.Count()) chain.entries.resize(std::max(std::size_t(m), 2 * chain.entries.size()));
    chain[m] = point;
}

std::vector<std::int32_t> Vertices(const NumberedArray<std::int32_t>& chain, std::int32_t count) {
    return {chain.entries.begin(), chain.entries.begin() + count};
}

}  // namespace

void MatchCoincidentEnds(SegmentEnds& ends) {
    const std::int32_t n = ends.n;
    // Slots are numbered in 32 bits, and there are fewer than n + n / 3 + 1
    // of them; so many ends would take some 30 GB.
    if (std::int64_t(n) + n / 3 + 1 > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
    ends.sortIndex = NumberedArray<std::int32_t>(std::size_t(n));
    ends.joinMark = NumberedArray<std::int32_t>(std::size_t(n), 0);
    ends.openEndMark = NumberedArray<std::int32_t>(std::size_t(n), 1);
    ends.slotOf = NumberedArray<std::int32_t>(std::size_t(n), 0);
    ends.groupSlots.assign(1, GroupSlot{NoEntry, 0, 0});
    OrderPointsByX(n, ends.x, ends.sortIndex);

    // Coincident ends have equal x, and in ascending order equal x stand
    // together, so each stretch of equal x is grouped on its own. Only a NaN
    // among the x can leave the order unsorted; then all are grouped at once.
    std::vector<std::int32_t> scratch;
    bool ascending = true;
    for (std::int32_t k = 1; k < n && ascending; ++k) {
        ascending = ends.x[ends.sortIndex[k]] <= ends.x[ends.sortIndex[k + 1]];
    }
    if (!ascending) {
        GroupPositions(ends, 1, n, scratch);
        return;
    }
    for (std::int32_t lo = 1; lo <= n;) {
        std::int32_t hi = lo;
        while (hi < n && ends.x[ends.sortIndex[hi + 1]] == ends.x[ends.sortIndex[lo]]) ++hi;
        if (hi > lo) GroupPositions(ends, lo, hi, scratch);
        lo = hi + 1;
    }
}

// The group of far holds every end that coincides with it, in ascending
// point number; the links lead past the ends no longer matched. In a group
// of two the other end is the only candidate.
std::int32_t FindContinuation(SegmentEnds& ends, std::int32_t far) {
    const std::int32_t slot = ends.slotOf[far];
    if (slot == 0) return NoEntry;
    if (slot < 0) return ends.joinMark[-slot] == 1 ? -slot : NoEntry;
    const std::int32_t above = NearestLiveSlot<&GroupSlot::above>(ends.groupSlots, slot + 1);
    if (ends.groupSlots[std::size_t(above)].end != NoEntry) return ends.groupSlots[std::size_t(above)].end;
    return ends.groupSlots[std::size_t(NearestLiveSlot<&GroupSlot::below>(ends.groupSlots, slot - 1))].end;
}

// Every segment is entered through an end that still carries a mark and
// leaves both ends cleared, so a walk uses each segment at most once and
// never holds more than n / 2 + 1 vertices.
std::int32_t WalkOpenPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain) {
    std::int32_t m = 0;
    std::int32_t current = k;
    for (;;) {
        PutVertex(chain, ++m, current);
        ClearMarks(ends, current);
        const std::int32_t far = Partner(current);
        const bool lastSegment = ends.openEndMark[far] == 1;
        ClearMarks(ends, far);
        // After the matching a matched end always finds its continuation;
        // ending the polyline otherwise keeps the walk within the arrays.
        const std::int32_t next = lastSegment ? NoEntry : FindContinuation(ends, far);
        if (next == NoEntry) {
            PutVertex(chain, m + 1, far);
            return m + 1;
        }
        current = next;
    }
}

std::int32_t WalkClosedPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain) {
    std::int32_t m = 1;
    std::int32_t current = k;
    for (;;) {
        PutVertex(chain, m, current);
        const std::int32_t far = Partner(current);
        ClearJoinMark(ends, current);
        ClearJoinMark(ends, far);
        const std::int32_t next = FindContinuation(ends, far);
        if (next == NoEntry) {
            PutVertex(chain, m + 1, far);
            return m + 1;
        }
        ++m;
        current = next;
    }
}

std::vector<std::vector<std::int32_t>> JoinSegments(SegmentEnds& ends) {
    MatchCoincidentEnds(ends);
    NumberedArray<std::int32_t> chain;
    std::vector<std::vector<std::int32_t>> polylines;
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if (ends.openEndMark[k] == 1) polylines.push_back(Vertices(chain, WalkOpenPolyline(ends, k, chain)));
    }
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if (ends.joinMark[k] == 1) polylines.push_back(Vertices(chain, WalkClosedPolyline(ends, k, chain)));
    }
    return polylines;
}

}  // namespace scarpix
