// A contour interval as the user wrote it, exactly, and the levels it makes:
// which multiple of it a height lies on or above, decided on the height's
// decimal (the fewest digits that read back as the double), so a height
// written as 10.1 lies on the 101st level of 0.1 though 101 * 0.1 is not
// 10.1 in doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace scarpix::host::survey {

/// The value mantissa * 10^exponent; from ParseDecimal the mantissa has no
/// trailing zero (0 is 0 * 10^0).
struct Decimal {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

/// The number as a person writes it: an optional sign, digits with an
/// optional point, an optional exponent (E, e, D or d, optional sign). None
/// for another form (blanks included), for more than 18 significant digits,
/// or for a value's exponent beyond +-1000.
std::optional<Decimal> ParseDecimal(std::string_view text);

/// The greatest k with k * interval <= z, z taken as the decimal of the
/// fewest significant digits that reads back as z (std::to_chars,
/// scientific): for a height read from a text of up to 15 significant
/// digits, the value written. None for a z that is not finite, an interval that
/// is not positive, or a k beyond the range of int64.
std::optional<std::int64_t> LevelBand(double z, const Decimal& interval);

/// Where a height lies among the levels: its band (LevelBand) and whether
/// it is on that level exactly (OnLevel).
struct LevelPlace {
    std::int64_t band = 0;
    bool onLevel = false;
};

/// LevelBand and OnLevel at the band, in one pass; none as LevelBand.
std::optional<LevelPlace> PlaceOnLevels(double z, const Decimal& interval);

/// True where z (as that decimal) is k * interval exactly;
/// false wherever LevelBand has none.
bool OnLevel(double z, std::int64_t k, const Decimal& interval);

/// The double nearest to k * interval (ties to even); +-infinity beyond the
/// range of doubles, 0 below it.
double LevelHeight(std::int64_t k, const Decimal& interval);

}  // namespace scarpix::host::survey
