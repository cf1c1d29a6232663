// The ordering of points by x as it first stood, moving point numbers and
// looking up their x at every comparison: kept as the reference that the
// ordering of the tool, which moves each x with its point, is held against.
#pragma once

#include <cstdint>

#include "core/numbered_array.h"

namespace scarpix::testing {

/// As OrderPointsByX.
void LiteralOrderPointsByX(std::int32_t n, const NumberedArray<double>& x, NumberedArray<std::int32_t>& sortIndex);

}  // namespace scarpix::testing
