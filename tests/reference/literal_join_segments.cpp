/*
 * Joins segments with coinciding ends into polylines over points numbered from 1 to n. Matching
 * marks each point as an open end or a join, and the walks use up those marks as they go from
 * segment to segment, leaving them all zero. Open chains have to be taken first, so that the joins
 * still marked afterwards belong to closed rings.
 */
#include "reference/literal_join_segments.h"

#include "reference/literal_order_points.h"

namespace scarpix::testing {

namespace {

bool Coincide(const SegmentEnds& ends, std::int32_t p, std::int32_t q) {
    // Exact comparison without a tolerance: ends that differ in the last bit stay apart.
    return ends.x[p] == ends.x[q] && ends.y[p] == ends.y[q] && ends.z[p] == ends.z[q];
}

void ClearMarks(SegmentEnds& ends, std::int32_t k) { ends.marks[k] = 0; }

bool HasJoinMark(const SegmentEnds& ends, std::int32_t k) { return (ends.marks[k] & JoinMark) != 0; }

void ClearJoinMark(SegmentEnds& ends, std::int32_t k) { ends.marks[k] = std::uint8_t(ends.marks[k] & ~JoinMark); }

// Each position is compared with every later one; once its point is matched
// no later comparison can match it again, so the scan stops.
void Match(SegmentEnds& ends) {
    const std::int32_t n = ends.n;
    NumberedArray<std::int32_t> sortIndex{std::size_t(n)};
    ends.marks = NumberedArray<std::uint8_t>(std::size_t(n), OpenEndMark);
    LiteralOrderPointsByX(n, ends.x, sortIndex);
    for (std::int32_t p = 1; p < n; ++p) {
        const std::int32_t a = sortIndex[p];
        for (std::int32_t q = p + 1; q <= n && !HasJoinMark(ends, a); ++q) {
            const std::int32_t b = sortIndex[q];
            if (Coincide(ends, a, b)) {
                // Replaces OpenEndMark on both. Of exactly three coinciding points, the first two
                // in the order pair up and the third stays open.
                ends.marks[a] = ends.marks[b] = JoinMark;
            }
        }
    }
}

// Searches upward from far, then downward: with candidates 2 and 7 for far = 4 it returns 7.
// Callers first clear the marks of the segment just walked, so neither of its ends is found again.
std::int32_t Continuation(const SegmentEnds& ends, std::int32_t far) {
    for (std::int32_t j = far + 1; j <= ends.n; ++j) {
        if (HasJoinMark(ends, j) && Coincide(ends, j, far)) return j;
    }
    for (std::int32_t j = far - 1; j >= 1; --j) {
        if (HasJoinMark(ends, j) && Coincide(ends, j, far)) return j;
    }
    return NoEntry;
}

std::vector<std::int32_t> WalkOpen(SegmentEnds& ends, std::int32_t k) {
    std::vector<std::int32_t> chain;
    std::int32_t current = k;
    for (;;) {
        chain.push_back(current);
        ClearMarks(ends, current);
        const std::int32_t far = Partner(current);
        // Read before far is cleared, which erases the mark and so keeps the chain from being
        // walked again from its other end.
        const bool lastSegment = (ends.marks[far] & OpenEndMark) != 0;
        ClearMarks(ends, far);
        const std::int32_t next = lastSegment ? NoEntry : Continuation(ends, far);
        if (next == NoEntry) {
            chain.push_back(far);
            return chain;
        }
        current = next;
    }
}

// The start loses its mark in the first pass, so the walk can end there. A ring of three segments
// gives four numbers, the last a point coinciding with the first.
std::vector<std::int32_t> WalkClosed(SegmentEnds& ends, std::int32_t k) {
    std::vector<std::int32_t> chain;
    std::int32_t current = k;
    for (;;) {
        chain.push_back(current);
        const std::int32_t far = Partner(current);
        ClearJoinMark(ends, current);
        ClearJoinMark(ends, far);
        const std::int32_t next = Continuation(ends, far);
        if (next == NoEntry) {
            chain.push_back(far);
            return chain;
        }
        current = next;
    }
}

}  // namespace

std::vector<std::vector<std::int32_t>> LiteralJoinSegments(SegmentEnds& ends) {
    Match(ends);
    std::vector<std::vector<std::int32_t>> polylines;
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if ((ends.marks[k] & OpenEndMark) != 0) polylines.push_back(WalkOpen(ends, k));
    }
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if (HasJoinMark(ends, k)) polylines.push_back(WalkClosed(ends, k));
    }
    return polylines;
}

std::vector<std::vector<std::int32_t>> Nested(const Polylines& polylines) {
    std::vector<std::vector<std::int32_t>> nested;
    for (std::size_t p = 0; p < polylines.Count(); ++p) {
        // The start array needs Count() + 1 entries: 0, 3, 5 gives vertices 0 to 2 and 3 to 4.
        nested.emplace_back(polylines.vertices.begin() + std::ptrdiff_t(polylines.start[p]),
                            polylines.vertices.begin() + std::ptrdiff_t(polylines.start[p + 1]));
    }
    return nested;
}

}  // namespace scarpix::testing
