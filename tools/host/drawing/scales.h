// The drawing's scales: colour ramps for height and depth, and the round
// numbers that ticks, scale bars and legends step by.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace scarpix::host::drawing {

/// The colour of a height on the tint, t from 0 (lowest) to 1, as "#rrggbb":
/// a perceptually uniform ramp, dark to light, lightened for print.
std::string HeightColour(double t);

/// The colour of a depth, t from -1 (deepest fill) to 1 (deepest cut):
/// fill blue, zero near white, cut red.
std::string DepthColour(double t);

/// The smallest of 1, 2 and 5 times a power of ten not below the value.
double NiceStep(double value);

/// The largest of 1, 2 and 5 times a power of ten not above the value.
double NiceBelow(double value);

/// The decimals that show multiples of the step exactly (2.5: one).
int DecimalsOf(double step);

/// A count with its thousands apart by commas: "1,843,221".
std::string Grouped(std::size_t count);

/// The smallest gap between distinct values; 0 when there are no two.
double SmallestGap(std::vector<double> values);

}  // namespace scarpix::host::drawing
