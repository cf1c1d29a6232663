// The triangulation's engine, with CGAL or without: it works in the
// surface's frame (scaled integers where the decimals allow) on checked
// input (finite, lines of two distinct vertices and more, rings of three and
// more; a vertex may repeat the one before it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/survey/triangulate.h"

namespace scarpix::host::survey::detail {

/// A place in the frame: (x * 10^decimals - x0, y * 10^decimals - y0), or
/// the double as given where the frame is not scaled.
using Place = std::array<double, 2>;

struct Frame {
    bool scaled = false;
    std::size_t decimals = 0;
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
};

struct LocalSurvey {
    SurveyInput& input;  // the user's values: heights and what vertices keep; the engine frees the points once its
                         // vertices hold them
    Frame frame;
    std::vector<Place> points;  // input.points in the frame; the engine frees them
    /// Every point's x and y is RebuiltCoordinate of its place, bit for bit:
    /// the engine needs only the points' heights beside their places.
    bool rebuilds = false;
    std::vector<std::vector<Place>> lines;  // breaklines, then rings, in the frame
    double maxEdge = 0;                     // in the frame's units
};

/// A place of the frame at the user's coordinates, rounded once or twice.
Point FromFrame(const Frame& frame, const Place& at, double z);

/// A scaled frame's coordinate from its place: (place + least) / 10^d,
/// the integer exact and divided once, as the reading of a decimal text
/// with d decimals rounds it; the check that it gives back a point's value
/// decides `rebuilds`.
double RebuiltCoordinate(const Frame& frame, double place, std::size_t axis);

/// The triangulation; vertices and warnings at the user's coordinates.
SurveyTin TriangulateLocal(LocalSurvey& local);

}  // namespace scarpix::host::survey::detail
