#include "exchange/fixed_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace scarpix {

namespace {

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
    std::string kept(
        digits.substr(0, static_cast<std::size_t>(std::min<long>(keep, static_cast<long>(digits.size())))));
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

// Lays out the field from the rounded value times 10^decimals, given as
// decimal digits (empty for zero).
void AppendLaidOut(std::string& out, std::string scaled, bool negativeValue, int width, int decimals) {
    scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
    const bool negative = negativeValue && !scaled.empty();
    if (static_cast<int>(scaled.size()) < decimals + 1) {
        const auto places = static_cast<std::size_t>(decimals);
        scaled.insert(0, places - std::min(scaled.size(), places), '0');
    }
    const std::size_t integerDigits = scaled.size() - static_cast<std::size_t>(decimals);
    const std::size_t signWidth = negative ? 1 : 0;
    const bool leadingZero = integerDigits == 0 && scaled.size() + 1 + signWidth < static_cast<std::size_t>(width);
    const std::size_t length = signWidth + (leadingZero ? 1 : 0) + scaled.size() + 1;
    if (length > static_cast<std::size_t>(width)) {
        AppendAsterisks(out, width);
        return;
    }
    out.append(static_cast<std::size_t>(width) - length, ' ');
    if (negative) out.push_back('-');
    if (leadingZero) out.push_back('0');
    out.append(scaled, 0, integerDigits);
    out.push_back('.');
    out.append(scaled, integerDigits, std::string::npos);
}

// Exact powers of ten, 10^0 .. 10^9.
constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double FastPathLimit = 1e9;
constexpr double LargestExactInteger = 4503599627370496.0;  // 2^52

// The widest field the fast path lays out itself; wider ones are rare and go
// to the exact method.
constexpr int FastPathWidth = 64;

// The common case in plain double arithmetic: the magnitude times a power of
// ten is rounded once, and the result is used only when it lies clearly away
// from a rounding half. The field is laid out as AppendLaidOut does, in a
// local buffer and appended at once, since millions of fields may be written.
// Returns false when the exact method must decide.
bool AppendFixedFast(std::string& out, double value, int width, int decimals, int significantDigits) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < FastPathLimit) || decimals < 0 || decimals > 9 || width < 1 || width > FastPathWidth) {
        return false;
    }
    int before = 0;  // digits before the point, for a magnitude of 1 or more
    while (before < 10 && magnitude >= PowersOfTen[before]) ++before;
    const int shift = before + decimals > significantDigits ? significantDigits - before : decimals;
    if (shift < 0) return false;
    const double product = magnitude * PowersOfTen[shift];
    if (!(product < LargestExactInteger)) return false;
    const double whole = std::floor(product);
    const double fraction = product - whole;
    const double margin = product * 0x1p-50 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= margin) return false;
    const std::uint64_t rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);

    // The rounded value times 10^decimals as digits without leading zeros
    // (none for zero), then padded with zeros in front to at least `decimals`.
    char scaled[40];
    int length = 0;
    if (rounded != 0) {
        length = static_cast<int>(std::to_chars(scaled, scaled + 24, rounded).ptr - scaled);
        std::memset(scaled + length, '0', static_cast<std::size_t>(decimals - shift));
        length += decimals - shift;
    }
    const bool negative = value < 0 && length > 0;
    if (length < decimals) {
        std::memmove(scaled + (decimals - length), scaled, static_cast<std::size_t>(length));
        std::memset(scaled, '0', static_cast<std::size_t>(decimals - length));
        length = decimals;
    }
    const int integerDigits = length - decimals;
    const int signWidth = negative ? 1 : 0;
    const bool leadingZero = integerDigits == 0 && length + 1 + signWidth < width;
    const int used = signWidth + (leadingZero ? 1 : 0) + length + 1;
    if (used > width) {
        AppendAsterisks(out, width);
        return true;
    }
    char field[FastPathWidth];
    char* at = field;
    std::memset(at, ' ', static_cast<std::size_t>(width - used));
    at += width - used;
    if (negative) *at++ = '-';
    if (leadingZero) *at++ = '0';
    std::memcpy(at, scaled, static_cast<std::size_t>(integerDigits));
    at += integerDigits;
    *at++ = '.';
    std::memcpy(at, scaled + integerDigits, static_cast<std::size_t>(decimals));
    out.append(field, static_cast<std::size_t>(width));
    return true;
}

}  // namespace

void AppendFixedByExpansion(std::string& out, double value, int width, int decimals, int significantDigits) {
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
    const auto converted =
        std::to_chars(expansion, expansion + sizeof expansion, magnitude, std::chars_format::fixed, places);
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
    AppendLaidOut(out, std::move(scaled), value < 0, width, decimals);
}

void AppendFixed(std::string& out, double value, int width, int decimals) {
    if (!AppendFixedFast(out, value, width, decimals, DoubleDigits)) {
        AppendFixedByExpansion(out, value, width, decimals, DoubleDigits);
    }
}

void AppendFixed(std::string& out, float value, int width, int decimals) {
    const double widened = static_cast<double>(value);
    if (!AppendFixedFast(out, widened, width, decimals, SingleDigits)) {
        AppendFixedByExpansion(out, widened, width, decimals, SingleDigits);
    }
}

}  // namespace scarpix
