/*
 * Turns two surfaces' triangles and their exact volumes into a limit on the grid method's error.
 * BoundTerms goes first, totalling edge and outline lengths and adding the zero line. GridBound
 * then only combines those totals with a step, so one set of terms serves several steps.
 */
#include "host/survey/grid_bound.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace scarpix::host::survey {
namespace {

using Place = std::pair<double, double>;

// The edges of one surface with how many of its triangles have each,
// corners matched by their coordinates.
void CountEdges(const std::vector<SurfaceTriangle>& triangles, std::map<std::pair<Place, Place>, int>& edges) {
    for (const SurfaceTriangle& t : triangles) {
        const Place corners[3] = {{t.p1.x, t.p1.y}, {t.p2.x, t.p2.y}, {t.p3.x, t.p3.y}};
        for (int i = 0; i < 3; ++i) {
            const Place a = corners[i];
            const Place b = corners[(i + 1) % 3];
            // Triangles sharing an edge may run along it in opposite directions; putting the
            // lesser corner first gives both the same key. Corners match only when their doubles
            // are equal.
            ++edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
        }
    }
}

void AddSurface(const std::vector<SurfaceTriangle>& triangles, GridBoundTerms& terms) {
    // A fresh map for each surface: in a shared one, an outline edge common to both would reach
    // two uses and leave the outline.
    std::map<std::pair<Place, Place>, int> edges;
    CountEdges(triangles, edges);
    for (const auto& [edge, uses] : edges) {
        const double span =
            std::fabs(edge.second.first - edge.first.first) + std::fabs(edge.second.second - edge.first.second);
        terms.edgeSpan += span;
        terms.edgeCount += 1;
        if (uses == 1) {
            terms.outlineSpan += span;
            terms.outlineCount += 1;
        }
    }
}

}  // namespace

GridBoundTerms BoundTerms(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second,
                          const ExactVolumes& exact) {
    GridBoundTerms terms;
    AddSurface(first, terms);
    AddSurface(second, terms);
    terms.edgeSpan += exact.zeroLineSpan;
    terms.edgeCount += static_cast<double>(exact.zeroLinePieces);
    return terms;
}

double GridBound(const ExactVolumes& exact, const GridBoundTerms& terms, double step, bool cellsTileOverlap,
                 double nodeError) {
    const double h = step;
    // With G = 0.5, h = 2, K = 100 and k = 10 this is about 0.3826 * 0.5 * 4 * 160 = 122.4.
    const double edges =
        MeanDistanceInSquare * exact.maxGradient * h * h * (terms.edgeSpan + 3 * h * terms.edgeCount);
    const double outline =
        cellsTileOverlap ? 0.0 : exact.maxDifference * h * (terms.outlineSpan + 3 * h * terms.outlineCount);
    // Outline cells, at most B / h + 3 b of h * h each, can reach past the overlap, hence the
    // added area.
    const double rounding =
        nodeError * (exact.overlapArea + h * terms.outlineSpan + 3 * h * h * terms.outlineCount);
    return edges + outline + rounding;
}

}  // namespace scarpix::host::survey
