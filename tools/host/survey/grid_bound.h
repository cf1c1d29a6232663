// How far the grid method's volume can be from the exact one.
//
// The grid method sums step^2 * d over nodes, d = first - second at the
// node, each node the centre of a square cell of side h = step; the cells
// are assumed to cover the overlap of the two surfaces. On a cell inside the
// overlap where d is linear (no edge of either surface and, for cut and
// fill, no zero line crosses it) the node's term is the cell's integral
// exactly. Elsewhere:
//   - a cell that an edge or the zero line crosses is off by at most
//     C * G * h^3 (d changes by at most G per unit length, C = the mean
//     distance of a unit square's points from its centre, (sqrt 2 +
//     ln(1 + sqrt 2)) / 6 = 0.3826);
//   - a cell on the overlap's outline is off by at most D * h^2 (D the
//     largest |d|): its node's term stands for a part of the cell or for none;
//   - every node's written difference may be off by e (its rounding): at
//     most e times the area of the cells with a node inside.
// A segment of length components dx, dy meets at most |dx|/h + |dy|/h + 3
// cells. With K the sum of |dx| + |dy| over the surfaces' edges and the zero
// line (k segments), B that sum over the surfaces' outlines (b segments) and
// A the overlap's area:
//
//   |grid - exact| <= C G h^2 (K + 3 h k) + D h (B + 3 h b) + e (A + h B + 3 h^2 b)
//
// for each of cut, fill and net: first order in h in general, second order
// (the D term gone) where the cells tile the overlap exactly.
#pragma once

#include <vector>

#include "host/survey/exact_volume.h"

namespace scarpix::host::survey {

/// C above.
inline constexpr double MeanDistanceInSquare = 0.38259785823210635;

struct GridBoundTerms {
    double edgeSpan = 0;      // K, the zero line's part included
    double edgeCount = 0;     // k
    double outlineSpan = 0;   // B
    double outlineCount = 0;  // b
};

/// K, k, B and b of the two surfaces (an edge that one triangle has is on the
/// outline; each edge counts once) and the zero line of `exact`.
GridBoundTerms BoundTerms(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second,
                          const ExactVolumes& exact);

/// The bound above for a grid of the step given. `cellsTileOverlap`: the
/// cells cover the overlap and no more (the D term is 0). `nodeError`: e.
double GridBound(const ExactVolumes& exact, const GridBoundTerms& terms, double step, bool cellsTileOverlap,
                 double nodeError);

}  // namespace scarpix::host::survey
