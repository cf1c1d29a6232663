#include "reference/literal_join_segments.h"

#include "geometry/order_points.h"

namespace scarpix::testing {

namespace {

bool Coincide(const SegmentEnds& ends, std::int32_t p, std::int32_t q) {
    return ends.x[p] == ends.x[q] && ends.y[p] == ends.y[q] && ends.z[p] == ends.z[q];
}

void ClearMarks(SegmentEnds& ends, std::int32_t k) {
    ends.joinMark[k] = 0;
    ends.openEndMark[k] = 0;
}

// Each position is compared with every later one; once its point is matched
// no later comparison can match it again, so the scan stops.
void Match(SegmentEnds& ends) {
    const std::int32_t n = ends.n;
    ends.sortIndex = NumberedArray<std::int32_t>(std::size_t(n));
    ends.joinMark = NumberedArray<std::int32_t>(std::size_t(n), 0);
    ends.openEndMark = NumberedArray<std::int32_t>(std::size_t(n), 1);
    OrderPointsByX(n, ends.x, ends.sortIndex);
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

std::int32_t Continuation(const SegmentEnds& ends, std::int32_t far) {
    for (std::int32_t j = far + 1; j <= ends.n; ++j) {
        if (ends.joinMark[j] == 1 && Coincide(ends, j, far)) return j;
    }
    for (std::int32_t j = far - 1; j >= 1; --j) {
        if (ends.joinMark[j] == 1 && Coincide(ends, j, far)) return j;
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
        const bool lastSegment = ends.openEndMark[far] == 1;
        ClearMarks(ends, far);
        const std::int32_t next = lastSegment ? NoEntry : Continuation(ends, far);
        if (next == NoEntry) {
            chain.push_back(far);
            return chain;
        }
        current = next;
    }
}

std::vector<std::int32_t> WalkClosed(SegmentEnds& ends, std::int32_t k) {
    std::vector<std::int32_t> chain;
    std::int32_t current = k;
    for (;;) {
        chain.push_back(current);
        const std::int32_t far = Partner(current);
        ends.joinMark[current] = 0;
        ends.joinMark[far] = 0;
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
        if (ends.openEndMark[k] == 1) polylines.push_back(WalkOpen(ends, k));
    }
    for (std::int32_t k = 1; k <= ends.n; ++k) {
        if (ends.joinMark[k] == 1) polylines.push_back(WalkClosed(ends, k));
    }
    return polylines;
}

}  // namespace scarpix::testing
