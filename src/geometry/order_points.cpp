#include "geometry/order_points.h"

#include <array>
#include <utility>

namespace scarpix {

namespace {

/// Ranges shorter than this are left to the insertion pass.
constexpr std::int32_t ShortRange = 10;

/// Room for pending ranges. The longer part always waits, so the range worked
/// on at least halves with each push: 31 would do for any 32-bit count.
constexpr std::size_t PendingRangeCapacity = 127;

struct PendingRange {
    std::int32_t lo;
    std::int32_t hi;
};

}  // namespace

void OrderByX(std::int32_t n, NumberedArray<PointByX>& points) {
    // x at position k.
    auto xAt = [&](std::int32_t k) { return points[k].x; };

    if (n >= ShortRange) {
        std::array<PendingRange, PendingRangeCapacity> pending;
        std::size_t pendingCount = 0;
        std::int32_t l = 1;
        std::int32_t r = n;
        for (;;) {
            // Median of three; only strict comparisons swap, so equal keys stay put.
            const std::int32_t m = l + (r - l) / 2;
            if (xAt(l) > xAt(m)) std::swap(points[l], points[m]);
            double a = xAt(m);
            if (xAt(r) < a) {
                if (xAt(r) < xAt(l)) {
                    const PointByX oldL = points[l];
                    points[l] = points[r];
                    points[r] = points[m];
                    points[m] = oldL;
                } else {
                    std::swap(points[m], points[r]);
                }
                a = xAt(m);
            }

            // The entries at l and r bound both scans.
            std::int32_t i = l;
            std::int32_t j = r;
            for (;;) {
                do ++i;
                while (xAt(i) < a);
                do --j;
                while (xAt(j) > a);
                if (i >= j) break;
                std::swap(points[i], points[j]);
            }

            const std::int32_t leftLength = i - l;
            const std::int32_t rightLength = r - j;
            if (leftLength >= ShortRange && rightLength >= ShortRange) {
                if (leftLength > rightLength) {
                    pending[pendingCount++] = {l, i - 1};
                    l = j + 1;
                } else {
                    pending[pendingCount++] = {j + 1, r};
                    r = i - 1;
                }
            } else if (leftLength >= ShortRange) {
                r = i - 1;
            } else if (rightLength >= ShortRange) {
                l = j + 1;
            } else if (pendingCount > 0) {
                --pendingCount;
                l = pending[pendingCount].lo;
                r = pending[pendingCount].hi;
            } else {
                break;
            }
        }
    }

    // Straight insertion; entries with an equal x are not passed.
    for (std::int32_t k = 2; k <= n; ++k) {
        const double v = xAt(k);
        if (xAt(k - 1) > v) {
            const PointByX moving = points[k];
            std::int32_t j = k - 1;
            while (j >= 1 && xAt(j) > v) {
                points[j + 1] = points[j];
                --j;
            }
            points[j + 1] = moving;
        }
    }
}

void OrderPointsByX(std::int32_t n, const NumberedArray<double>& x, NumberedArray<std::int32_t>& sortIndex) {
    NumberedArray<PointByX> points(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t k = 1; k <= n; ++k) points[k] = {x[k], k};
    OrderByX(n, points);
    for (std::int32_t k = 1; k <= n; ++k) sortIndex[k] = points[k].point;
}

}  // namespace scarpix
