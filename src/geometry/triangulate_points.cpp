#include "geometry/triangulate_points.h"

#include <array>

#include "core/run_end.h"

namespace scarpix {

namespace {

struct CavityEdge {
    std::int32_t start;  // NoEntry once the edge is found shared
    std::int32_t end;
};

}  // namespace

void TriangulatePoints(std::int32_t n, std::int32_t triangleCapacity, double degeneracyTolerance,
                       NumberedArray<double>& x, NumberedArray<double>& y,
                       const NumberedArray<std::int32_t>& sortIndex, TriangleTable& table,
                       std::int32_t& triangleCount) {
    if (n < 0) n = 0;
    if (static_cast<std::int64_t>(triangleCapacity) < 2 * static_cast<std::int64_t>(n) + 1) {
        throw SilentStop{};
    }
    auto& V1 = table.V1;
    auto& V2 = table.V2;
    auto& V3 = table.V3;
    // Entries 0 .. capacity: the slot number is the position.
    const auto NextTriangle = [&table](std::int32_t slot) -> std::int32_t& {
        return table.NextTriangle[static_cast<std::size_t>(slot)];
    };
    for (std::int32_t t = 1; t <= triangleCapacity; ++t) {
        V1[t] = NoEntry;
        V2[t] = NoEntry;
        V3[t] = NoEntry;
    }

    if (n == 0) {
        V1[1] = 1;
        V2[1] = 2;
        V3[1] = 3;
        NextTriangle(0) = 1;
        NextTriangle(1) = NoEntry;
        triangleCount = 1;
        return;
    }

    // The super-triangle, around the bounds of all points, skipped duplicates included.
    const double xmin = x[sortIndex[1]];
    const double xmax = x[sortIndex[n]];
    double ymin = y[1];
    double ymax = y[1];
    for (std::int32_t k = 2; k <= n; ++k) {
        if (y[k] < ymin) ymin = y[k];
        if (y[k] > ymax) ymax = y[k];
    }
    const double dx = xmax - xmin;
    const double dy = ymax - ymin;
    const double spread = dx > dy ? dx : dy;
    const double D = 3.0 * spread;
    const double xmid = (xmax + xmin) * 0.5;
    const double ymid = (ymax + ymin) * 0.5;
    x[n + 1] = xmid - SuperTriangleHalfWidth * D;
    y[n + 1] = ymid - 0.5 * D;
    x[n + 2] = xmid + SuperTriangleHalfWidth * D;
    y[n + 2] = ymid - 0.5 * D;
    x[n + 3] = xmid;
    y[n + 3] = ymid + D;

    V1[1] = n + 1;
    V2[1] = n + 2;
    V3[1] = n + 3;
    NextTriangle(0) = 1;
    NextTriangle(1) = NoEntry;
    triangleCount = 1;

    std::array<std::int32_t, FreeSlotCapacity> freeSlots;
    std::array<CavityEdge, CavityEdgeCapacity> cavityEdges;

    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t p = sortIndex[i];
        const double xp = x[p];
        const double yp = y[p];

        // Of points equal in x and y only the last in sort order is inserted.
        bool duplicate = false;
        for (std::int32_t j = i + 1; j <= n && x[sortIndex[j]] == xp; ++j) {
            if (y[sortIndex[j]] == yp) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) continue;

        std::size_t freeCount = 0;
        std::size_t edgeCount = 0;
        std::int32_t prev = 0;
        std::int32_t cur = NextTriangle(0);
        while (cur != NoEntry) {
            const std::int32_t a = V1[cur];
            const std::int32_t b = V2[cur];
            const std::int32_t c = V3[cur];
            const double dxb = x[b] - x[a];
            const double dyb = y[b] - y[a];
            const double dxc = x[c] - x[a];
            const double dyc = y[c] - y[a];
            const double det = dxb * dyc - dxc * dyb;
            if (det < degeneracyTolerance) throw SilentStop{};

            const double h = 0.5 / det;
            const double bb = dxb * dxb + dyb * dyb;
            const double cc = dxc * dxc + dyc * dyc;
            const double U = (dyc * bb - dyb * cc) * h;
            const double V = (dxb * cc - dxc * bb) * h;
            const double xc = x[a] + U;
            const double yc = y[a] + V;
            const double r2 = U * U + V * V;

            // Points come in ascending x: a circumcircle that does not reach
            // past the current point's vertical line never will again.
            // Equality retires.
            const double s = (xc - xp) * (xc - xp);
            if (s >= r2) {
                NextTriangle(prev) = NextTriangle(cur);
                NextTriangle(cur) = NoEntry;
                cur = NextTriangle(prev);
            } else if (s + (yc - yp) * (yc - yp) < r2) {
                // Strictly inside: a point on the circle keeps the triangle.
                if (freeCount == freeSlots.size()) throw SilentStop{};
                freeSlots[freeCount++] = cur;
                cavityEdges[edgeCount++] = {a, b};
                cavityEdges[edgeCount++] = {b, c};
                cavityEdges[edgeCount++] = {c, a};
                NextTriangle(prev) = NextTriangle(cur);
                NextTriangle(cur) = NoEntry;
                cur = NextTriangle(prev);
            } else {
                prev = cur;
                cur = NextTriangle(cur);
            }
        }

        // An edge held by two deleted triangles appears once in each direction.
        for (std::size_t k = 0; k + 1 < edgeCount; ++k) {
            if (cavityEdges[k].start == NoEntry) continue;
            for (std::size_t l = k + 1; l < edgeCount; ++l) {
                if (cavityEdges[l].start == cavityEdges[k].end &&
                    cavityEdges[l].end == cavityEdges[k].start) {
                    cavityEdges[k].start = NoEntry;
                    cavityEdges[l].start = NoEntry;
                    break;
                }
            }
        }

        // Fill the cavity with a fan from p, appended to the list in edge order;
        // freed slots first, last freed first.
        for (std::size_t k = 0; k < edgeCount; ++k) {
            if (cavityEdges[k].start == NoEntry) continue;
            std::int32_t slot;
            if (freeCount > 0) {
                slot = freeSlots[--freeCount];
            } else {
                // Only an inconsistent cavity (from rounding) can need more
                // slots than 2n + 1; never write past the table.
                if (triangleCount == triangleCapacity) throw SilentStop{};
                slot = ++triangleCount;
            }
            NextTriangle(prev) = slot;
            NextTriangle(slot) = NoEntry;
            V1[slot] = p;
            V2[slot] = cavityEdges[k].start;
            V3[slot] = cavityEdges[k].end;
            prev = slot;
        }
    }
}

}  // namespace scarpix
