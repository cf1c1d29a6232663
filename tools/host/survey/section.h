// A surface's section in plan along a straight segment or a polyline: the
// exact crossings of the line with the TIN's triangles as chainage and
// height, split into pieces where the surface is absent.
#pragma once

#include <vector>

#include "core/triangle.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

/// A vertex of a section: the distance along the line from its start and the surface's height there.
struct SectionPoint {
    double chainage = 0;
    double z = 0;
};

/// A run of the section over the surface without a gap: chainages strictly increasing.
struct SectionPiece {
    std::vector<SectionPoint> points;
};

/// The surface along the segment from `from` to `to` in plan (their z unused):
/// a point where the segment enters or leaves the surface, at every edge it
/// crosses and every TIN vertex it passes through (an edge it runs along
/// gives its two ends), each piece at least two points, in the order of
/// chainage; a gap between pieces where no triangle holds the segment (beyond
/// the outline, in a hole). The side of every corner decided exactly
/// (Orient2d); a crossing computed from the edge's ends in one order, so two
/// triangles sharing an edge give the same point to the bit; arithmetic
/// relative to `from`. Triangles of no area or not finite are left out. Scans
/// every triangle: O(triangles) a segment. Empty for a segment of no length.
std::vector<SectionPiece> SectionAlong(const TinMesh& mesh, Corner<double> from, Corner<double> to);

/// The surface along the polyline `line` (its z unused): SectionAlong of each
/// segment, chainage running on over the line's vertices (the sum of the
/// segments' lengths before), a piece carried on over a vertex where the
/// surface holds it, split at gaps. Segments of no length are skipped.
std::vector<SectionPiece> ProfileAlong(const TinMesh& mesh, const std::vector<Corner<double>>& line);

}  // namespace scarpix::host::survey
