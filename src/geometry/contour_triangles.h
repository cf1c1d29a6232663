// Contour segments of a triangle surface: every triangle is cut at each whole
// multiple of the contour interval between its lowest and highest corner, and
// each cut that crosses it becomes one straight segment.
#pragma once

#include <cstdint>
#include <vector>

#include "core/numbered_array.h"
#include "core/triangle.h"

namespace scarpix {

struct OutputFile;

/// Segments held before they are written. Part of the contract: the memory
/// used does not grow with the number of levels.
inline constexpr std::int32_t SegmentCapacity = 5000;

/// One contour segment; both ends carry the level as z.
struct Segment {
    Corner<double> first;
    Corner<double> second;
};

/// Segments found and not yet written, numbered 1 .. count.
struct SegmentBuffer {
    NumberedArray<Segment> segments{SegmentCapacity};
    std::int32_t count = 0;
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

/// Cuts triangles 1 .. count of `triangles` at every level, triangle after
/// triangle and by ascending level, and writes the segments to the open
/// contour file through the buffer. Ends the run with the failure report,
/// before anything is written, when dz fails the check or is so small
/// against some triangle's heights that adding it could leave a level
/// unchanged. Returns with the buffer empty.
void ContourTriangles(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles,
                      SegmentBuffer& buffer, OutputFile& contourFile);

/// Writes the buffered segments in order, skipping those whose ends share x
/// and y, with x and y cut to six decimals; then empties the buffer.
void WriteSegments(SegmentBuffer& buffer, OutputFile& contourFile);

}  // namespace scarpix
