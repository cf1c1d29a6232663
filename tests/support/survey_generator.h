// Generated surveys for the host's survey tests and the end-to-end jobs: a
// smooth hill measured at scattered points with 5 cm noise, and a building
// pad with batter slopes, at any coordinates. The same seed gives the same
// numbers on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/triangle.h"

namespace scarpix::testing {

/// The hill's height without noise over the square [x0, x0 + side] x [y0, y0 + side].
double HillHeight(double x, double y, double x0, double y0, double side);

/// `count` points scattered over that square at the hill's height plus
/// noise, uniform in +-0.05, rounded to the millimetre as a surveyor's file
/// holds them.
std::vector<Corner<double>> HillSurvey(std::size_t count, double x0, double y0, double side,
                                       std::uint64_t seed = 1);

/// A level top of `width` x `depth` with its lower left corner at (x, y),
/// at height `top`, and batters falling `batter` horizontally per unit
/// height to the toe at height `toe`, with hips at the corners.
struct Pad {
    double x = 0;
    double y = 0;
    double width = 0;
    double depth = 0;
    double top = 0;
    double toe = 0;
    double batter = 1;
    double Reach() const { return (top - toe) * batter; }
};

/// The pad as ten triangles: the top and the four batter faces (each a
/// trapezoid between two hips).
std::vector<Triangle<double>> PadTriangles(const Pad& pad);

/// Points along the top's outline and the toe's, `perSide` on each side of
/// each (8 * perSide points; 5 gives the 40 of a surveyed pad).
std::vector<Corner<double>> PadPoints(const Pad& pad, std::size_t perSide);

/// The top's outline and the toe's as closed rings (first vertex repeated)
/// and the four hips: with these as breaklines a triangulation of PadPoints
/// is the pad.
std::vector<std::vector<Corner<double>>> PadBreaklines(const Pad& pad);

/// The volume of the pad above the level `level` (toe <= level <= top).
double PadVolumeAbove(const Pad& pad, double level);

}  // namespace scarpix::testing
