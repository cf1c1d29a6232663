// The fixed w.d number field of the exchange files: a number right-justified
// in `width` characters with `decimals` decimals, rounded half away from
// zero to at most 9 significant digits for a single-precision value and 17
// for a double-precision one (later digits are written as "0"), or `width`
// asterisks when it does not fit or is not finite.
#pragma once

#include <string>

namespace scarpix {

/// Appends the field for a double-precision value.
void AppendFixed(std::string& out, double value, int width, int decimals);

/// Appends the field for a single-precision value.
void AppendFixed(std::string& out, float value, int width, int decimals);

}  // namespace scarpix
