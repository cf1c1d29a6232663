#include "geometry/join_segments.h"

#include <algorithm>
#include <cmath>
#include <deque>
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

// Every end open, none linked, no group.
void ClearMatching(SegmentEnds& ends) {
    ends.link = NumberedArray<std::int32_t>(std::size_t(ends.n), NoEntry);
    ends.marks = NumberedArray<std::uint8_t>(std::size_t(ends.n), OpenEndMark);
    ends.groupSlots.assign(1, GroupSlot{NoEntry, 0, 0});
}

// Two ends matched with each other: each can only continue in the other, so
// no slots are needed.
void AddPair(SegmentEnds& ends, std::int32_t a, std::int32_t b) {
    ends.marks[a] = ends.marks[b] = JoinMark;
    ends.link[a] = b;
    ends.link[b] = a;
}

// Pairs the ends of one group, given in the order by x in [first, last), and
// records where the continuation search finds them.
void AddGroup(SegmentEnds& ends, std::int32_t* first, std::int32_t* last) {
    if (last - first == 2) {
        AddPair(ends, first[0], first[1]);
        return;
    }
    for (std::int32_t* pair = first; last - pair >= 2; pair += 2)
        ends.marks[pair[0]] = ends.marks[pair[1]] = JoinMark;
    std::sort(first, last);
    for (const std::int32_t* end = first; end != last; ++end) {
        const std::int32_t slot = std::int32_t(ends.groupSlots.size());
        ends.link[*end] = -slot;
        // Every end of the group is matched but the last one of an odd group.
        const bool live = ends.marks[*end] == JoinMark;
        ends.groupSlots.push_back({*end, live ? slot : slot + 1, live ? slot : slot - 1});
    }
    const std::int32_t separator = std::int32_t(ends.groupSlots.size());
    ends.groupSlots.push_back({NoEntry, separator, separator});
}

// Finds the groups of coincident ends among positions lo .. hi of the order
// by x. Sorted by x, y and z, and by position where they are equal,
// coincident ends come together in their order by x; 0 and -0 compare
// equal, as they coincide.
void GroupPositions(SegmentEnds& ends, const NumberedArray<PointByX>& order, std::int32_t lo, std::int32_t hi,
                    std::vector<std::int32_t>& scratch) {
    if (hi - lo == 1) {
        // Two ends with equal x, so neither x is NaN: the common case,
        // without the sort. A NaN in y or z fails the comparison.
        const std::int32_t a = order[lo].point, b = order[hi].point;
        if (ends.y[a] == ends.y[b] && ends.z[a] == ends.z[b]) AddPair(ends, a, b);
        return;
    }
    scratch.clear();
    for (std::int32_t p = lo; p <= hi; ++p) {
        if (CanCoincide(ends, order[p].point)) scratch.push_back(p);
    }
    std::sort(scratch.begin(), scratch.end(), [&](std::int32_t p, std::int32_t q) {
        const std::int32_t a = order[p].point;
        const std::int32_t b = order[q].point;
        if (ends.x[a] != ends.x[b]) return ends.x[a] < ends.x[b];
        if (ends.y[a] != ends.y[b]) return ends.y[a] < ends.y[b];
        if (ends.z[a] != ends.z[b]) return ends.z[a] < ends.z[b];
        return p < q;
    });
    const std::size_t count = scratch.size();
    for (std::size_t i = 0; i < count;) {
        const std::int32_t first = order[scratch[i]].point;
        std::size_t j = i + 1;
        while (j < count && Coincide(ends, first, order[scratch[j]].point)) ++j;
        if (j - i >= 2) {
            for (std::size_t k = i; k < j; ++k) scratch[k] = order[scratch[k]].point;
            AddGroup(ends, scratch.data() + i, scratch.data() + j);
        }
        i = j;
    }
}

// The matching as stated: the ends in their order by x, each stretch of
// equal x grouped on its own (coincident ends have equal x). Only a NaN
// among the x can leave the order unsorted; then all are grouped at once.
void MatchInOrderByX(SegmentEnds& ends) {
    const std::int32_t n = ends.n;
    ClearMatching(ends);
    NumberedArray<PointByX> order{std::size_t(n)};
    for (std::int32_t k = 1; k <= n; ++k) order[k] = {ends.x[k], k};
    OrderByX(n, order);
    std::vector<std::int32_t> scratch;
    bool ascending = true;
    for (std::int32_t k = 1; k < n && ascending; ++k) ascending = order[k].x <= order[k + 1].x;
    if (!ascending) {
        GroupPositions(ends, order, 1, n, scratch);
        return;
    }
    for (std::int32_t lo = 1; lo <= n;) {
        std::int32_t hi = lo;
        while (hi < n && order[hi + 1].x == order[lo].x) ++hi;
        if (hi > lo) GroupPositions(ends, order, lo, hi, scratch);
        lo = hi + 1;
    }
}

// The matching where no three ends coincide: a group of two is matched
// whatever the order by x, so the groups are found by spreading the ends
// over buckets of x and sorting each small bucket, without the order by x.
// Returns false, with the matching unfinished, at the first group of three
// or more, and where the x leave no finite range to spread over. `order` is
// only room to work in.
//
// The loads go where the points lie, all over the arrays, so each pass asks
// for many at once: a chunk of buckets has its x gathered before any is
// sorted, and the pairs of equal x found there are taken as matched, then
// checked for y and z in one pass in point order.
bool MatchPairsByBuckets(SegmentEnds& ends, std::vector<std::int32_t>& order) {
    const std::int32_t n = ends.n;
    ClearMatching(ends);
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    std::size_t count = 0;  // ends with an x, in the order of the buckets
    for (std::int32_t k = 1; k <= n; ++k) {
        if (std::isnan(ends.x[k])) continue;  // such an end stays open
        xMin = std::min(xMin, ends.x[k]);
        xMax = std::max(xMax, ends.x[k]);
        ++count;
    }
    if (count < 2) return true;
    const std::size_t buckets = std::max<std::size_t>(1, count / 4);
    const double perUnit = xMax > xMin ? double(buckets) / (xMax - xMin) : 0.0;
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(perUnit)) return false;
    // Monotone in x, so equal x share a bucket and the buckets keep x in order.
    const auto bucketOf = [&](double x) {
        const double b = (x - xMin) * perUnit;
        return b < double(buckets) ? std::size_t(b) : buckets - 1;
    };
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        if (!std::isnan(ends.x[k])) ++start[bucketOf(ends.x[k]) + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    order.resize(count);
    for (std::int32_t k = 1; k <= n; ++k) {
        if (!std::isnan(ends.x[k])) order[start[bucketOf(ends.x[k])]++] = k;
    }
    // Now start[b] is where bucket b + 1 begins.
    constexpr std::size_t ChunkSize = 4096;
    std::vector<PointByX> chunk;
    std::vector<std::int32_t> usable;
    const auto byX = [](const PointByX& p, const PointByX& q) { return p.x < q.x; };
    const auto byYZ = [&](std::int32_t a, std::int32_t b) {
        return ends.y[a] != ends.y[b] ? ends.y[a] < ends.y[b] : ends.z[a] < ends.z[b];
    };
    for (std::size_t b = 0, first = 0; b < buckets;) {
        std::size_t last = b;  // the chunk's buckets are b .. last
        while (last + 1 < buckets && start[last + 1] - first <= ChunkSize) ++last;
        chunk.clear();
        for (std::size_t i = first; i < start[last]; ++i) chunk.push_back({ends.x[order[i]], order[i]});
        for (std::size_t from = 0; b <= last; from = start[b++] - first) {
            const auto begin = chunk.begin() + std::ptrdiff_t(from),
                       end = chunk.begin() + std::ptrdiff_t(start[b] - first);
            std::sort(begin, end, byX);
            for (auto run = begin; run != end;) {
                auto runEnd = run + 1;
                while (runEnd != end && runEnd->x == run->x) ++runEnd;
                if (runEnd - run == 2) {
                    // Taken as matched until y and z are compared below.
                    ends.link[run[0].point] = run[1].point;
                    ends.link[run[1].point] = run[0].point;
                } else if (runEnd - run > 2) {
                    // Equal x and more than two: group by y and z, NaN aside.
                    usable.clear();
                    for (auto p = run; p != runEnd; ++p) {
                        if (CanCoincide(ends, p->point)) usable.push_back(p->point);
                    }
                    std::sort(usable.begin(), usable.end(), byYZ);
                    for (std::size_t g = 0; g < usable.size();) {
                        std::size_t groupEnd = g + 1;
                        while (groupEnd < usable.size() && Coincide(ends, usable[groupEnd], usable[g])) ++groupEnd;
                        if (groupEnd - g > 2) return false;
                        if (groupEnd - g == 2) {
                            ends.link[usable[g]] = usable[g + 1];
                            ends.link[usable[g + 1]] = usable[g];
                        }
                        g = groupEnd;
                    }
                }
                run = runEnd;
            }
        }
        first = start[last];
    }
    // A NaN in y or z fails the comparison.
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t other = ends.link[k];
        if (other < k) continue;
        if (ends.y[k] == ends.y[other] && ends.z[k] == ends.z[other]) {
            ends.marks[k] = ends.marks[other] = JoinMark;
        } else {
            ends.link[k] = ends.link[other] = NoEntry;
        }
    }
    return true;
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
    if ((ends.marks[k] & JoinMark) == 0) return;
    ends.marks[k] = std::uint8_t(ends.marks[k] & ~JoinMark);
    const std::int32_t link = ends.link[k];
    if (link >= 0) return;
    ends.groupSlots[std::size_t(-link)].above = -link + 1;
    ends.groupSlots[std::size_t(-link)].below = -link - 1;
}

void ClearMarks(SegmentEnds& ends, std::int32_t k) {
    ClearJoinMark(ends, k);
    ends.marks[k] = 0;
}

void EndPolyline(Polylines& polylines) { polylines.start.push_back(polylines.vertices.size()); }

// The matching, using `room` to work in.
void Match(SegmentEnds& ends, std::vector<std::int32_t>& room) {
    // Slots are numbered in 32 bits, and there are fewer than n + n / 3 + 1
    // of them; so many ends would take some 30 GB.
    if (std::int64_t(ends.n) + ends.n / 3 + 1 > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
    if (!MatchPairsByBuckets(ends, room)) MatchInOrderByX(ends);
}

// The first matched, unused end coinciding with `far` in point number above
// far, else the nearest such end below it; NoEntry when there is none.
// The group of far holds every end that coincides with it, in ascending
// point number; the links lead past the ends no longer matched. In a group
// of two the other end is the only candidate.
std::int32_t FindContinuation(SegmentEnds& ends, std::int32_t far) {
    const std::int32_t link = ends.link[far];
    if (link == NoEntry) return NoEntry;
    if (link > 0) return (ends.marks[link] & JoinMark) != 0 ? link : NoEntry;
    const std::int32_t above = NearestLiveSlot<&GroupSlot::above>(ends.groupSlots, -link + 1);
    if (ends.groupSlots[std::size_t(above)].end != NoEntry) return ends.groupSlots[std::size_t(above)].end;
    return ends.groupSlots[std::size_t(NearestLiveSlot<&GroupSlot::below>(ends.groupSlots, -link - 1))].end;
}

// Walks the open polyline that starts at open end k, clearing the marks of
// every segment it uses, and appends it to `polylines`. Every segment is
// entered through an end that still carries a mark and leaves both ends
// cleared, so a walk uses each segment at most once and never holds more
// than n / 2 + 1 vertices.
void WalkOpenPolyline(SegmentEnds& ends, std::int32_t k, Polylines& polylines) {
    std::int32_t current = k;
    for (;;) {
        polylines.vertices.push_back(current);
        ClearMarks(ends, current);
        const std::int32_t far = Partner(current);
        const bool lastSegment = (ends.marks[far] & OpenEndMark) != 0;
        ClearMarks(ends, far);
        // After the matching a matched end always finds its continuation;
        // ending the polyline otherwise keeps the walk within the arrays.
        const std::int32_t next = lastSegment ? NoEntry : FindContinuation(ends, far);
        if (next == NoEntry) {
            polylines.vertices.push_back(far);
            EndPolyline(polylines);
            return;
        }
        current = next;
    }
}

// As WalkOpenPolyline for the loop through matched end k; its last vertex
// coincides with its first.
void WalkClosedPolyline(SegmentEnds& ends, std::int32_t k, Polylines& polylines) {
    std::int32_t current = k;
    for (;;) {
        polylines.vertices.push_back(current);
        const std::int32_t far = Partner(current);
        ClearJoinMark(ends, current);
        ClearJoinMark(ends, far);
        const std::int32_t next = FindContinuation(ends, far);
        if (next == NoEntry) {
            polylines.vertices.push_back(far);
            EndPolyline(polylines);
            return;
        }
        current = next;
    }
}

// Without a group of three or more coincident ends, every end continues in
// at most one other, and a polyline follows from the links alone: from an
// open end on through link[partner] to the other open end, which the walk
// from the lower of the two writes; round a loop back to its first point,
// which the walk from the loop's lowest point writes (as the walks in
// number order would meet it first). Walks of different polylines then
// depend on nothing the others change, so several are stepped side by side
// and the memory each step waits for is fetched for all at once. A walk from
// the wrong end is dropped when its turn to be written comes; walks are
// written in the order they started, which is the order of their first ends.
template <bool Loops>
void WalkPolylinesOfPairs(SegmentEnds& ends, Polylines& polylines) {
    constexpr std::size_t Slots = 32;  // walks started and not yet written
    struct Walk {
        std::int32_t start;
        std::int32_t current;  // the end at which the walk entered its last segment
        std::int32_t lowest;   // the lowest point met
        std::int32_t last;     // NoEntry until the walk has ended there
        std::vector<std::int32_t> vertices;
    };
    std::vector<Walk> walks(Slots);
    std::vector<std::size_t> idle;
    for (std::size_t slot = 0; slot < Slots; ++slot) idle.push_back(Slots - 1 - slot);
    std::deque<std::size_t> started;
    const std::uint8_t startMark = Loops ? JoinMark : OpenEndMark;
    std::int32_t candidate = 1;
    for (;;) {
        while (!idle.empty()) {
            while (candidate <= ends.n && (ends.marks[candidate] & startMark) == 0) ++candidate;
            if (candidate > ends.n) break;
            Walk& walk = walks[idle.back()];
            walk.start = walk.current = walk.lowest = candidate++;
            walk.last = NoEntry;
            walk.vertices.assign(1, walk.start);
            started.push_back(idle.back());
            idle.pop_back();
        }
        if (started.empty()) return;
        for (const std::size_t slot : started) {
            Walk& walk = walks[slot];
            if (walk.last != NoEntry) continue;
            const std::int32_t far = Partner(walk.current);
            ends.marks[walk.current] = ends.marks[far] = 0;
            walk.lowest = std::min(walk.lowest, far);
            const std::int32_t next = ends.link[far];
            if (next == NoEntry || next == walk.start) {
                walk.vertices.push_back(far);
                walk.last = far;
            } else {
                walk.vertices.push_back(next);
                walk.current = next;
                walk.lowest = std::min(walk.lowest, next);
            }
        }
        while (!started.empty() && walks[started.front()].last != NoEntry) {
            const Walk& walk = walks[started.front()];
            if (Loops ? walk.lowest == walk.start : walk.last > walk.start) {
                polylines.vertices.insert(polylines.vertices.end(), walk.vertices.begin(), walk.vertices.end());
                EndPolyline(polylines);
            }
            idle.push_back(started.front());
            started.pop_front();
        }
    }
}

}  // namespace

Polylines JoinSegments(SegmentEnds& ends) {
    Polylines polylines;
    // The matching's room to work in holds the vertices afterwards: a
    // segment adds at most two, and there are n ends.
    Match(ends, polylines.vertices);
    polylines.vertices.clear();
    polylines.vertices.reserve(std::size_t(ends.n));
    if (ends.groupSlots.size() == 1) {
        WalkPolylinesOfPairs<false>(ends, polylines);
        WalkPolylinesOfPairs<true>(ends, polylines);
        return polylines;
    }
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if ((ends.marks[k] & OpenEndMark) != 0) WalkOpenPolyline(ends, k, polylines);
    }
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if ((ends.marks[k] & JoinMark) != 0) WalkClosedPolyline(ends, k, polylines);
    }
    return polylines;
}

}  // namespace scarpix
