#include "exchange/fixed_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace scarpix {

namespace {

constexpr int SingleDigits = 9;
constexpr int DoubleDigits = 17;

// Every field is far narrower than this; a magnitude at or above it cannot fit.
constexpr double TooWideForAnyField = 1e30;

void AppendAsterisks(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

// `value * 10^shift` truncated to an integer, as decimal digits, from the
// exact decimal expansion of `digits` (the magnitude with `pointAt` digits
// before its point); also reports the first digit dropped.
std::string ShiftedDigits(std::string_view digits, long pointAt, long shift, int& firstDropped) {
    const long keep = pointAt + shift;
    firstDropped = 0;
    if (keep < 0) return {};
    std::string kept(digits.substr(0, static_cast<std::size_t>(std::min<long>(keep, static_cast<long>(digits.size())))));
    if (static_cast<long>(kept.size()) < keep) kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
    if (keep < static_cast<long>(digits.size())) firstDropped = digits[static_cast<std::size_t>(keep)] - '0';
    return kept;
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
    for (std::size_t k = digits.size(); k-- > 0;) {
        if (digits[k] != '9') {
            ++digits[k];
            return;
        }
        digits[k] = '0';
    }
    digits.insert(digits.begin(), '1');
}

void AppendFixedWithDigits(std::string& out, double value, int width, int decimals, int significantDigits) {
    if (!std::isfinite(value) || std::fabs(value) >= TooWideForAnyField) {
        AppendAsterisks(out, width);
        return;
    }
    const double magnitude = std::fabs(value);

    // The exact decimal expansion: a binary fraction with b fractional bits
    // has exactly b decimal places.
    int binaryExponent = 0;
    std::frexp(magnitude, &binaryExponent);
    const int places = std::max(0, 53 - binaryExponent);
    char expansion[1200];
    const auto converted = std::to_chars(expansion, expansion + sizeof expansion, magnitude,
                                         std::chars_format::fixed, places);
    std::string_view text(expansion, static_cast<std::size_t>(converted.ptr - expansion));

    // Digits without the point, leading zeros dropped; pointAt is the number
    // of digits before the point (0 or negative below 1).
    const std::size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    if (point != std::string_view::npos) digits.append(text.substr(point + 1));
    long pointAt = static_cast<long>(point == std::string_view::npos ? text.size() : point);
    const std::size_t leadingZeros = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, leadingZeros);
    pointAt -= static_cast<long>(leadingZeros);

    // Round to decimals places, but to no more than significantDigits
    // significant digits; the places beyond those are written as zeros.
    long shift = decimals;
    if (!digits.empty() && pointAt + decimals > significantDigits) shift = significantDigits - pointAt;
    int firstDropped = 0;
    std::string scaled = digits.empty() ? std::string() : ShiftedDigits(digits, pointAt, shift, firstDropped);
    if (firstDropped >= 5) Increment(scaled);  // halves away from zero
    scaled.append(static_cast<std::size_t>(decimals - shift), '0');
    scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));

    const bool negative = value < 0 && !scaled.empty();
    if (static_cast<int>(scaled.size()) < decimals + 1) {
        scaled.insert(0, static_cast<std::size_t>(decimals) - std::min<std::size_t>(scaled.size(), decimals), '0');
    }
    std::string field;
    const std::size_t integerDigits = scaled.size() - static_cast<std::size_t>(decimals);
    field.append(scaled, 0, integerDigits);
    field.push_back('.');
    field.append(scaled, integerDigits, std::string::npos);
    const int signWidth = negative ? 1 : 0;
    if (integerDigits == 0 && static_cast<int>(field.size()) + signWidth < width) field.insert(0, 1, '0');
    if (negative) field.insert(0, 1, '-');
    if (static_cast<int>(field.size()) > width) {
        AppendAsterisks(out, width);
        return;
    }
    out.append(static_cast<std::size_t>(width) - field.size(), ' ');
    out.append(field);
}

}  // namespace

void AppendFixed(std::string& out, double value, int width, int decimals) {
    AppendFixedWithDigits(out, value, width, decimals, DoubleDigits);
}

void AppendFixed(std::string& out, float value, int width, int decimals) {
    AppendFixedWithDigits(out, static_cast<double>(value), width, decimals, SingleDigits);
}

}  // namespace scarpix
