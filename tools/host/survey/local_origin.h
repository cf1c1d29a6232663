// The local origin of a survey: a round offset subtracted from every
// coordinate before the work and added back to every result, so that
// projected coordinates (eastings near 500,000, northings near 5,700,000)
// keep their full precision in single-precision runs and in constructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scarpix::host::survey {

/// A round offset in x and y, whole multiples of `OriginUnit`.
struct LocalOrigin {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

inline constexpr std::int64_t OriginUnit = 1000;

/// The value floored to a multiple of `unit` (positive); none for a value
/// that is not finite or beyond +-1e15, where no offset is needed or none fits.
std::optional<std::int64_t> RoundOffset(double value, std::int64_t unit = OriginUnit);

/// The origin for coordinates whose least x and y are given: each floored
/// to a multiple of `unit`; 0 where RoundOffset has none.
LocalOrigin ChooseOrigin(double minX, double minY, std::int64_t unit = OriginUnit);

/// The number text less `offset`, computed on the decimal digits, so exact:
/// the text is a number as a person writes it (optional sign, digits with an
/// optional point, optional exponent E or D), the result plain decimal
/// ("-12.50", "345.678"), with as many decimals as the text's value has as
/// written. None for a text of another form or an exponent beyond +-400.
std::optional<std::string> SubtractOffset(std::string_view text, std::int64_t offset);

/// The number text plus `offset`, exactly, as SubtractOffset. Blanks around
/// the number are kept as a fixed-format field has them: the result is
/// right-justified in the text's width when it fits ("     345.678901"
/// plus 512000 gives "  512345.678901"), longer otherwise. None for a field
/// that holds no number (asterisks: the value did not fit).
std::optional<std::string> AddOffset(std::string_view text, std::int64_t offset);

/// The decimals the number text's value needs ("1.50" and "15e-1" need 1,
/// "1200" and "12e2" none), computed on the digits as SubtractOffset reads
/// them; blanks around the number are ignored. None for a text of another form.
std::optional<std::size_t> DecimalsOf(std::string_view text);

/// The number text's value times 10^decimals as an integer, computed on the
/// digits: exact where the text needs no more decimals, else rounded half
/// away from zero. Blanks around the number are ignored. None for a text of
/// another form and for a result beyond int64.
std::optional<std::int64_t> ScaledInteger(std::string_view text, std::size_t decimals);

/// The coordinate less the offset in double precision. Exact (no rounding)
/// when 0 <= offset <= value < 2^53, as for an origin chosen by ChooseOrigin
/// at non-negative coordinates.
inline double ToLocal(double value, std::int64_t offset) { return value - static_cast<double>(offset); }

/// The local coordinate moved back: rounded once, to the nearest double.
inline double FromLocal(double local, std::int64_t offset) { return local + static_cast<double>(offset); }

}  // namespace scarpix::host::survey
