#include "host/survey/exact_sum.h"

#include <bit>
#include <cmath>

namespace scarpix::host::survey {
namespace {

constexpr int LeastExponent = -1074;  // of the least subnormal's one bit
constexpr std::int64_t DigitMask = 0xFFFFFFFF;

// Bit `i` of digits that are all in [0, 2^32).
bool Bit(const ExactSum& sum, std::size_t i) {
    return ((static_cast<std::uint64_t>(sum.digit[i / 32]) >> (i % 32)) & 1u) != 0;
}

void Negate(ExactSum& sum) {
    for (std::int64_t& d : sum.digit) d = -d;
    Carry(sum);
}

}  // namespace

void Carry(ExactSum& sum) {
    for (std::size_t i = 0; i + 1 < ExactSumDigits; ++i) {
        // Arithmetic shifts: a negative digit borrows from the next.
        const std::int64_t carry = sum.digit[i] >> 32;
        sum.digit[i] &= DigitMask;
        sum.digit[i + 1] += carry;
    }
    sum.pending = 0;
}

void Add(ExactSum& sum, double value) {
    if (!std::isfinite(value)) {
        if (std::isnan(value)) {
            sum.notANumber = true;
        } else {
            (value > 0 ? sum.plusInfinity : sum.minusInfinity) = true;
        }
        return;
    }
    if (value == 0) return;
    // value = mantissa * 2^(bit - 1074), from the fields of the double; a subnormal is at the least exponent.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto field = static_cast<std::size_t>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    if (field > 0) mantissa |= std::uint64_t(1) << 52;
    const std::size_t bit = field > 0 ? field - 1 : 0;
    const std::size_t at = bit / 32;
    const unsigned shift = bit % 32;
    const std::uint64_t parts[3] = {(mantissa << shift) & DigitMask,
                                    (shift == 0 ? mantissa >> 32 : mantissa >> (32 - shift)) & DigitMask,
                                    shift == 0 ? 0 : mantissa >> (64 - shift)};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto part = static_cast<std::int64_t>(parts[k]);
        sum.digit[at + k] += value < 0 ? -part : part;
    }
    if (++sum.pending == ExactSumCarryEvery) Carry(sum);
}

void Add(ExactSum& sum, const ExactSum& other) {
    ExactSum more = other;
    Carry(more);
    Carry(sum);
    for (std::size_t i = 0; i < ExactSumDigits; ++i) sum.digit[i] += more.digit[i];
    Carry(sum);
    sum.plusInfinity = sum.plusInfinity || other.plusInfinity;
    sum.minusInfinity = sum.minusInfinity || other.minusInfinity;
    sum.notANumber = sum.notANumber || other.notANumber;
}

double Rounded(const ExactSum& given) {
    if (given.notANumber || (given.plusInfinity && given.minusInfinity)) return std::nan("");
    if (given.plusInfinity) return HUGE_VAL;
    if (given.minusInfinity) return -HUGE_VAL;
    ExactSum sum = given;
    Carry(sum);
    const bool negative = sum.digit[ExactSumDigits - 1] < 0;
    if (negative) Negate(sum);
    std::size_t top = ExactSumDigits;
    while (top > 0 && sum.digit[top - 1] == 0) --top;
    if (top == 0) return 0;
    std::size_t high = 32 * top - 1;  // the highest one bit
    while (!Bit(sum, high)) --high;
    // At most 53 bits are kept: below that a value is a whole multiple of
    // 2^-1074 that a double holds exactly.
    const std::size_t from = high >= 52 ? high - 52 : 0;
    std::uint64_t mantissa = 0;
    for (std::size_t i = high + 1; i-- > from;) mantissa = (mantissa << 1) | (Bit(sum, i) ? 1u : 0u);
    if (from > 0 && Bit(sum, from - 1)) {
        bool sticky = false;
        for (std::size_t i = 0; i + 1 < from && !sticky; ++i) sticky = Bit(sum, i);
        if (sticky || (mantissa & 1u) != 0) ++mantissa;  // to nearest, ties to even
    }
    const double magnitude = std::ldexp(static_cast<double>(mantissa), static_cast<int>(from) + LeastExponent);
    return negative ? -magnitude : magnitude;
}

}  // namespace scarpix::host::survey
