// A polygon with holes as triangles over its own corners: each hole joined
// to the outer ring by a bridge, then ear clipping, every side decided
// exactly (Orient2d).
#pragma once

#include <vector>

#include "core/triangle.h"

namespace scarpix::host::survey {

/// The polygon of `rings` (the outer ring first, then holes inside it; each
/// without its first vertex repeated, either orientation) as triangles
/// counter-clockwise over the rings' corners (z kept): n + 2 h - 2 triangles
/// for n corners and h holes, their areas summing to the polygon's. Needs
/// simple rings, each hole strictly inside the outer ring and apart from the
/// others; corners repeated in a row are dropped. Empty for an outer ring of
/// fewer than three corners and where two edges of the rings meet (other
/// than one edge and the next at their corner), found by a sweep over the
/// edges' boxes and the exact predicate.
std::vector<Triangle<double>> TriangulatePolygon(const std::vector<std::vector<Corner<double>>>& rings);

}  // namespace scarpix::host::survey
