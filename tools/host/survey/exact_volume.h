// The exact volume between two triangulated surfaces: the overlay of their
// triangles, the difference of the two planes integrated over each piece of
// it and split where it changes sign.
#pragma once

#include <cstddef>
#include <vector>

#include "core/triangle.h"
#include "host/survey/exact_sum.h"
#include "host/survey/local_origin.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

using SurfaceTriangle = Triangle<double>;

/// The sums of ExactVolumes kept exactly: the parts of a job (its tiles, its
/// zones) add to the sums of the whole in any order, to the bit.
struct VolumeSums {
    ExactSum cut, fill, cutArea, fillArea, unchangedArea, overlapArea, zeroLineSpan;
};

/// Volumes of the first surface less the second: cut where the first is
/// above, fill (a positive number) where it is below, net = cut - fill; the
/// plan areas of cut, of fill, of the ground where the two coincide (the
/// difference exactly zero on a piece: neither cut nor fill) and of the
/// overlap of the two surfaces, cutArea + fillArea + unchangedArea =
/// overlapArea to rounding. The rest describes the difference for the grid
/// method's bound (GridBound).
struct ExactVolumes {
    double cut = 0;
    double fill = 0;
    double net = 0;
    double cutArea = 0;
    double fillArea = 0;
    double unchangedArea = 0;
    double overlapArea = 0;
    double maxDifference = 0;  // the largest |first - second| on the overlap
    double maxGradient = 0;    // the steepest slope of first - second on the overlap
    double zeroLineSpan = 0;   // the sum of |dx| + |dy| over the pieces of the zero line
    std::size_t zeroLinePieces = 0;
    VolumeSums sums;  // the doubles above are these rounded once (RoundVolumes)
};

/// Sets the volumes and areas from their exact sums: each the nearest double
/// to its sum, net the difference of cut and fill so rounded.
void RoundVolumes(ExactVolumes& volumes);

/// The volumes between the triangles of two surfaces, each a triangulation
/// (its triangles do not overlap; either orientation, triangles of no area
/// are left out). Works relative to a local origin, so projected
/// coordinates lose nothing; candidate pairs come from a grid of buckets
/// over the second surface: 10^5 triangles a surface take under a
/// second.
ExactVolumes ExactVolume(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second);

/// The same, the triangles' room taken over for the work.
ExactVolumes ExactVolume(std::vector<SurfaceTriangle>&& first, std::vector<SurfaceTriangle>&& second);

/// The same, the first surface's triangles made one at a time from its mesh.
ExactVolumes ExactVolume(const TinMesh& first, std::vector<SurfaceTriangle>&& second);

/// ExactVolume at a given origin over some of the first surface's triangles
/// against `second`, which holds at least every triangle of the second
/// surface whose box meets theirs: each pair's piece is the same to the bit
/// as in ExactVolume of the whole surfaces when `origin` is the one it takes
/// (ChooseOrigin of the least x and y of both), so that parts of the first
/// surface, each triangle in one, add (AddVolumes) to ExactVolume's volumes.
ExactVolumes ExactVolumeAt(const std::vector<SurfaceTriangle>& first, std::vector<SurfaceTriangle>&& second,
                           const LocalOrigin& origin);

/// ExactVolume over only the plan of the region's triangles (their heights
/// unused; they must not overlap, e.g. a polygon triangulated): each piece of
/// the overlay clipped by each region triangle it meets. At the local origin
/// ExactVolume takes for the two surfaces, so regions that tile the overlap
/// sum to ExactVolume to rounding.
ExactVolumes ExactVolumeOver(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second,
                             const std::vector<SurfaceTriangle>& region);

/// Adds the volumes and areas of a part (a zone, a tile) to the sum of the
/// whole, exactly (then rounded, RoundVolumes); the description of the
/// difference (maxDifference ...) is left as it is.
void AddVolumes(ExactVolumes& sum, const ExactVolumes& part);

/// AddVolumes, and the description of the difference too: parts of the
/// first surface's triangles (ExactVolumeAt) so add to the whole job's
/// ExactVolumes, every field to the bit.
void AddPart(ExactVolumes& sum, const ExactVolumes& part);

/// The part of one pair: `a` of the first surface clipped by `b` of the
/// second, both already at local coordinates, into the exact sums alone:
/// added over every pair in any order, then RoundVolumes, this is
/// ExactVolume to the bit.
void AddOverlap(const SurfaceTriangle& a, const SurfaceTriangle& b, ExactVolumes& sum);

}  // namespace scarpix::host::survey
