// A sum of doubles kept exactly: each value added into a fixed-point integer
// wide enough for every finite double, rounded once when it is read, so that
// the same values in any order give the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scarpix::host::survey {

/// Digits of 32 bits from 2^-1074 (the least subnormal) up: 66 reach past
/// the largest double, the rest hold the carries of 2^64 additions. Each
/// digit is kept in 64 bits, so that additions need no carry until
/// `pending` reaches ExactSumCarryEvery.
inline constexpr std::size_t ExactSumDigits = 70;
inline constexpr std::uint32_t ExactSumCarryEvery = 1u << 30;
// A digit below 2^32 once carried, and each addition adds less than 2^32 to it.
static_assert((std::uint64_t(ExactSumCarryEvery) + 1) << 32 < std::uint64_t(1) << 63);

struct ExactSum {
    std::array<std::int64_t, ExactSumDigits> digit{};
    std::uint32_t pending = 0;  // additions since the carries were last taken
    // Values that are no finite number: the sum is then no finite number either.
    bool plusInfinity = false, minusInfinity = false, notANumber = false;
};

/// Adds the value exactly.
void Add(ExactSum& sum, double value);

/// Adds another sum exactly.
void Add(ExactSum& sum, const ExactSum& other);

/// The sum rounded to the nearest double, ties to even (infinite where it
/// is beyond the largest double, NaN for a NaN or infinities of both signs).
double Rounded(const ExactSum& sum);

/// The sum with its carries taken: every digit but the last in [0, 2^32),
/// the last holding the sign. Two equal sums are then equal digit for digit.
void Carry(ExactSum& sum);

}  // namespace scarpix::host::survey
