// Contour segments of a triangle surface: every triangle is cut at each whole
// multiple of the contour interval between its lowest and highest corner, and
// each cut that crosses it becomes one straight segment. Computed here in
// batches of at most SegmentCapacity segments; CON writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/numbered_array.h"
#include "core/triangle.h"

namespace scarpix {

/// Segments held before they are written. Part of the contract: the memory
/// used does not grow with the number of levels.
inline constexpr std::int32_t SegmentCapacity = 5000;

/// One contour segment; both ends carry the level as z.
struct Segment {
    Corner<double> first;
    Corner<double> second;
};

/// Segments found and not yet written, numbered 1 .. Count(). The room for
/// SegmentCapacity is reserved when the buffer is made and taken only as
/// segments come: filling it all up front was a quarter of a short run's time.
struct SegmentBuffer {
    SegmentBuffer() { segments.entries.reserve(SegmentCapacity); }

    std::int32_t Count() const { return segments.Count(); }
    bool Full() const { return segments.Count() == SegmentCapacity; }
    void Add(const Segment& segment) { segments.entries.push_back(segment); }
    void Empty() { segments.entries.clear(); }

    NumberedArray<Segment> segments;
};

/// Ends the run with the failure report unless dz can serve as contour
/// interval: finite, positive, and with a finite reciprocal (the levels are
/// found through 1 / dz).
void CheckContourInterval(double dz);

/// The smallest multiple of dz not below zmin (zmin itself when it is one).
/// Needs an interval that passes the check and a finite zmin; never converts to an integer, so
/// it gives the 32-bit results wherever zmin / dz fits and sound ones beyond.
double FirstContourLevel(double zmin, double dz);

/// Cuts the triangle at `level`: the corners exactly on the level in corner
/// order, then the crossings of edges (p1, p2), (p2, p3), (p3, p1) strictly
/// between their ends. True, with the segment from the first point to the
/// second, when at least two points were found.
bool CutTriangleAtLevel(const Triangle<double>& triangle, double level, Segment& segment);

/// A coordinate cut toward zero to six decimals: its integer part plus the
/// whole millionths of its fraction.
double CutToSixDecimals(double value);

/// Ends the run with the failure report when dz fails CheckContourInterval
/// or is so small against the heights of some triangle 1 .. count that adding
/// it could leave a level unchanged. Checks every triangle before any is cut.
void CheckContourLevels(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles);

/// Where the cutting of a surface stands: the triangle being cut and, once
/// its levels have begun, the next of them.
struct ContourPosition {
    std::int32_t triangle = 1;
    bool levelsBegun = false;
    double level = 0.0;
};

/// Cuts triangles from `position` on, up to `count`, each at its levels from
/// FirstContourLevel upward by repeated addition of dz while they do not pass
/// its highest corner, triangle after triangle, and appends every segment to
/// the buffer. Stops when the buffer is full, with `position` where to go on,
/// or when every triangle is cut (returns true). Needs a dz that passed
/// CheckContourLevels for these triangles.
bool CutTriangles(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles,
                  ContourPosition& position, SegmentBuffer& buffer);

}  // namespace scarpix
