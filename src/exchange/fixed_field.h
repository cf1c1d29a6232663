// The fixed w.d number field of the exchange files: a number right-justified
// in `width` characters with `decimals` decimals, rounded half away from
// zero to at most 9 significant digits for a single-precision value and 17
// for a double-precision one (later digits are written as "0"), or `width`
// asterisks when it does not fit or is not finite.
#pragma once

#include <string>

namespace scarpix {

inline constexpr int SingleDigits = 9;
inline constexpr int DoubleDigits = 17;

/// Appends the field for a double-precision value.
void AppendFixed(std::string& out, double value, int width, int decimals);

/// Appends the field for a single-precision value.
void AppendFixed(std::string& out, float value, int width, int decimals);

/// The same field computed from the exact decimal expansion of the value,
/// digit by digit. AppendFixed uses it where plain double arithmetic cannot
/// decide the rounding; the tests hold the two against each other.
void AppendFixedByExpansion(std::string& out, double value, int width, int decimals, int significantDigits);

}  // namespace scarpix
