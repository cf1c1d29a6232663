#include "geometry/triangulate_points.h"

#include <array>

#include "core/run_end.h"

namespace scarpix {

namespace {

struct CavityEdge {
    std::int32_t start;  // NoEntry once the edge is found shared
    std::int32_t end;
};

/// The triangles that one point deletes: their slots, to be used again, and
/// their edges, the cavity's outline once the shared ones cancel.
struct Cavity {
    std::array<std::int32_t, FreeSlotCapacity> freeSlots;
    std::array<CavityEdge, CavityEdgeCapacity> edges;
    std::int32_t freeCount = 0;
    std::int32_t edgeCount = 0;
};

// A position in the open list: the entry that links to the triangle at hand.
// It starts at the list head and ends at the list's last triangle, after
// which the new triangles are appended.
struct OpenListPosition {
    std::size_t previous = OpenListHead;
};

std::size_t Slot(std::int32_t t) { return static_cast<std::size_t>(t); }

// Of points equal in x and y only the last in sort order is inserted.
bool IsSkippedDuplicate(std::int32_t i, std::int32_t n, const NumberedArray<double>& x,
                        const NumberedArray<double>& y, const NumberedArray<std::int32_t>& sortIndex) {
    const double xp = x[sortIndex[i]];
    const double yp = y[sortIndex[i]];
    for (std::int32_t j = i + 1; j <= n && x[sortIndex[j]] == xp; ++j) {
        if (y[sortIndex[j]] == yp) return true;
    }
    return false;
}

// The super-triangle, around the bounds of all points, skipped duplicates
// included; its corners become points n + 1 .. n + 3 and slot 1 the only open
// triangle.
void PlaceSuperTriangle(std::int32_t n, NumberedArray<double>& x, NumberedArray<double>& y,
                        const NumberedArray<std::int32_t>& sortIndex, TriangleTable& table) {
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
    table.V1[1] = n + 1;
    table.V2[1] = n + 2;
    table.V3[1] = n + 3;
    table.NextTriangle[OpenListHead] = 1;
    table.NextTriangle[1] = NoEntry;
}

// Takes the triangle after `at` out of the open list.
void Unlink(std::vector<std::int32_t>& NextTriangle, const OpenListPosition& at, std::int32_t t) {
    NextTriangle[at.previous] = NextTriangle[Slot(t)];
    NextTriangle[Slot(t)] = NoEntry;
}

// Walks the open list once for point p: retires the triangles that no later
// point can reach, takes out those whose circumcircle holds p strictly, and
// collects their slots and edges. Returns the position of the list's last
// triangle.
OpenListPosition CarveCavity(std::int32_t p, double degeneracyTolerance, const NumberedArray<double>& x,
                             const NumberedArray<double>& y, TriangleTable& table, Cavity& cavity) {
    std::vector<std::int32_t>& NextTriangle = table.NextTriangle;
    const double xp = x[p];
    const double yp = y[p];
    OpenListPosition at;
    std::int32_t cur = NextTriangle[at.previous];
    while (cur != NoEntry) {
        const std::int32_t a = table.V1[cur];
        const std::int32_t b = table.V2[cur];
        const std::int32_t c = table.V3[cur];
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
            Unlink(NextTriangle, at, cur);
        } else if (s + (yc - yp) * (yc - yp) < r2) {
            // Strictly inside: a point on the circle keeps the triangle.
            if (cavity.freeCount == FreeSlotCapacity) throw SilentStop{};
            cavity.freeSlots[Slot(cavity.freeCount++)] = cur;
            cavity.edges[Slot(cavity.edgeCount++)] = {a, b};
            cavity.edges[Slot(cavity.edgeCount++)] = {b, c};
            cavity.edges[Slot(cavity.edgeCount++)] = {c, a};
            Unlink(NextTriangle, at, cur);
        } else {
            at.previous = Slot(cur);
        }
        cur = NextTriangle[at.previous];
    }
    return at;
}

// An edge held by two deleted triangles appears once in each direction;
// both go, and the edges left outline the cavity.
void CancelSharedEdges(Cavity& cavity) {
    for (std::int32_t k = 0; k + 1 < cavity.edgeCount; ++k) {
        CavityEdge& first = cavity.edges[Slot(k)];
        if (first.start == NoEntry) continue;
        for (std::int32_t l = k + 1; l < cavity.edgeCount; ++l) {
            CavityEdge& second = cavity.edges[Slot(l)];
            if (second.start == first.end && second.end == first.start) {
                first.start = NoEntry;
                second.start = NoEntry;
                break;
            }
        }
    }
}

// Fills the cavity with a fan from p, appended to the open list in edge
// order; freed slots first, last freed first.
void FillFan(std::int32_t p, std::int32_t triangleCapacity, Cavity& cavity, OpenListPosition at,
             TriangleTable& table, std::int32_t& triangleCount) {
    for (std::int32_t k = 0; k < cavity.edgeCount; ++k) {
        const CavityEdge& edge = cavity.edges[Slot(k)];
        if (edge.start == NoEntry) continue;
        std::int32_t slot;
        if (cavity.freeCount > 0) {
            slot = cavity.freeSlots[Slot(--cavity.freeCount)];
        } else {
            // Only an inconsistent cavity (from rounding) can need more
            // slots than 2n + 1; never write past the table.
            if (triangleCount == triangleCapacity) throw SilentStop{};
            slot = ++triangleCount;
        }
        table.NextTriangle[at.previous] = slot;
        table.NextTriangle[Slot(slot)] = NoEntry;
        table.V1[slot] = p;
        table.V2[slot] = edge.start;
        table.V3[slot] = edge.end;
        at.previous = Slot(slot);
    }
}

}  // namespace

void TriangulatePoints(std::int32_t n, std::int32_t triangleCapacity, double degeneracyTolerance,
                       NumberedArray<double>& x, NumberedArray<double>& y,
                       const NumberedArray<std::int32_t>& sortIndex, TriangleTable& table,
                       std::int32_t& triangleCount) {
    if (n < 0) n = 0;
    if (static_cast<std::int64_t>(triangleCapacity) < 2 * static_cast<std::int64_t>(n) + 1) {
        throw SilentStop{};
    }
    for (std::int32_t t = 1; t <= triangleCapacity; ++t) {
        table.V1[t] = NoEntry;
        table.V2[t] = NoEntry;
        table.V3[t] = NoEntry;
    }
    triangleCount = 1;
    if (n == 0) {
        table.V1[1] = 1;
        table.V2[1] = 2;
        table.V3[1] = 3;
        table.NextTriangle[OpenListHead] = 1;
        table.NextTriangle[1] = NoEntry;
        return;
    }
    PlaceSuperTriangle(n, x, y, sortIndex, table);
    for (std::int32_t i = 1; i <= n; ++i) {
        if (IsSkippedDuplicate(i, n, x, y, sortIndex)) continue;
        const std::int32_t p = sortIndex[i];
        Cavity cavity;
        const OpenListPosition last = CarveCavity(p, degeneracyTolerance, x, y, table, cavity);
        CancelSharedEdges(cavity);
        FillFan(p, triangleCapacity, cavity, last, table, triangleCount);
    }
}

}  // namespace scarpix
