#include "products/join_segments.h"

#include "triangulation/order_points.h"

namespace scarpix {

namespace {

bool Coincide(const SegmentEnds& ends, std::int32_t p, std::int32_t q) {
    return ends.x[p] == ends.x[q] && ends.y[p] == ends.y[q] && ends.z[p] == ends.z[q];
}

void ClearMarks(SegmentEnds& ends, std::int32_t k) {
    ends.joinMark[k] = 0;
    ends.openEndMark[k] = 0;
}

std::vector<std::int32_t> Vertices(const NumberedArray<std::int32_t>& chain, std::int32_t count) {
    return {chain.entries.begin(), chain.entries.begin() + count};
}

}  // namespace

void MatchCoincidentEnds(SegmentEnds& ends) {
    const std::int32_t n = ends.n;
    ends.sortIndex = NumberedArray<std::int32_t>(std::size_t(n));
    ends.joinMark = NumberedArray<std::int32_t>(std::size_t(n), 0);
    ends.openEndMark = NumberedArray<std::int32_t>(std::size_t(n), 1);
    OrderPointsByX(n, ends.x, ends.sortIndex);
    // Each position is compared with every later one; once its point is
    // matched no later comparison can match it again, so the scan stops.
    for (std::int32_t p = 1; p < n; ++p) {
        const std::int32_t a = ends.sortIndex[p];
        for (std::int32_t q = p + 1; q <= n && ends.joinMark[a] == 0; ++q) {
            const std::int32_t b = ends.sortIndex[q];
            if (Coincide(ends, a, b)) {
                ends.joinMark[a] = ends.joinMark[b] = 1;
                ends.openEndMark[a] = ends.openEndMark[b] = 0;
            }
        }
    }
}

std::int32_t FindContinuation(const SegmentEnds& ends, std::int32_t far) {
    for (std::int32_t j = far + 1; j <= ends.n; ++j) {
        if (ends.joinMark[j] == 1 && Coincide(ends, j, far)) return j;
    }
    for (std::int32_t j = far - 1; j >= 1; --j) {
        if (ends.joinMark[j] == 1 && Coincide(ends, j, far)) return j;
    }
    return NoEntry;
}

// Every segment is entered through an end that still carries a mark and
// leaves both ends cleared, so a walk uses each segment at most once and
// never holds more than n / 2 + 1 vertices.
std::int32_t WalkOpenPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain) {
    std::int32_t m = 0;
    std::int32_t current = k;
    for (;;) {
        chain[++m] = current;
        ClearMarks(ends, current);
        const std::int32_t far = Partner(current);
        const bool lastSegment = ends.openEndMark[far] == 1;
        ClearMarks(ends, far);
        // After the matching a matched end always finds its continuation;
        // ending the polyline otherwise keeps the walk within the arrays.
        const std::int32_t next = lastSegment ? NoEntry : FindContinuation(ends, far);
        if (next == NoEntry) {
            chain[m + 1] = far;
            return m + 1;
        }
        current = next;
    }
}

std::int32_t WalkClosedPolyline(SegmentEnds& ends, std::int32_t k, NumberedArray<std::int32_t>& chain) {
    std::int32_t m = 1;
    std::int32_t current = k;
    for (;;) {
        chain[m] = current;
        const std::int32_t far = Partner(current);
        ends.joinMark[current] = 0;
        ends.joinMark[far] = 0;
        const std::int32_t next = FindContinuation(ends, far);
        if (next == NoEntry) {
            chain[m + 1] = far;
            return m + 1;
        }
        ++m;
        current = next;
    }
}

std::vector<std::vector<std::int32_t>> JoinSegments(SegmentEnds& ends) {
    MatchCoincidentEnds(ends);
    NumberedArray<std::int32_t> chain(std::size_t(ends.n) + 1);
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
