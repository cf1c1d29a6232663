#include "host/survey/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace scarpix::host::survey {
namespace {

constexpr int MaxSignificant = 18;
constexpr long long MaxExponent = 1000;
constexpr std::uint64_t TwoTo53 = std::uint64_t{1} << 53;
constexpr double TwoTo52 = 4503599627370496.0;
constexpr std::uint64_t TwoTo63 = std::uint64_t{1} << 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The magnitude as unsigned: no overflow at the least int64.
std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The decimal digits of a * b, exactly (schoolbook on digit strings).
std::string ProductDigits(std::uint64_t a, std::uint64_t b) {
    const std::string x = std::to_string(a), y = std::to_string(b);
    std::vector<unsigned> sum(x.size() + y.size(), 0);
    for (std::size_t i = x.size(); i-- > 0;) {
        for (std::size_t j = y.size(); j-- > 0;) {
            sum[i + j + 1] += static_cast<unsigned>(x[i] - '0') * static_cast<unsigned>(y[j] - '0');
        }
    }
    for (std::size_t i = sum.size(); i-- > 1;) {
        sum[i - 1] += sum[i] / 10;
        sum[i] %= 10;
    }
    std::string digits;
    for (const unsigned d : sum) {
        if (!digits.empty() || d != 0) digits.push_back(static_cast<char>('0' + d));
    }
    return digits.empty() ? std::string("0") : digits;
}

// floor(value / interval) with value = digits * 10^exponent, exactly, by
// long division in unsigned 64-bit integers; whether it divides exactly.
std::optional<LevelPlace> ExactPlace(const Decimal& value, const Decimal& interval) {
    if (value.mantissa == 0) return LevelPlace{0, true};
    const std::uint64_t a = Magnitude(value.mantissa);
    const auto b = static_cast<std::uint64_t>(interval.mantissa);  // positive, below 10^18
    const long long shift = static_cast<long long>(value.exponent) - interval.exponent;
    std::uint64_t q = 0, r = 0;
    if (shift <= 0) {
        // Divide by b * 10^-shift; a divisor beyond 2^64 exceeds a (below 10^18).
        std::uint64_t divisor = b;
        bool beyond = false;
        for (long long i = 0; i < -shift && !beyond; ++i) {
            if (divisor > std::numeric_limits<std::uint64_t>::max() / 10) {
                beyond = true;
            } else {
                divisor *= 10;
            }
        }
        q = beyond ? 0 : a / divisor;
        r = beyond ? a : a % divisor;
    } else {
        // One decimal digit of a * 10^shift / b at a time; r < b < 10^18, so 10r fits.
        q = a / b;
        r = a % b;
        for (long long i = 0; i < shift; ++i) {
            if (q > TwoTo63 / 10) return std::nullopt;
            const std::uint64_t r10 = r * 10;
            q = q * 10 + r10 / b;
            r = r10 % b;
            if (q > TwoTo63) return std::nullopt;
        }
    }
    if (value.mantissa > 0) {
        if (q >= TwoTo63) return std::nullopt;
        return LevelPlace{static_cast<std::int64_t>(q), r == 0};
    }
    // floor of a negative quotient: one lower where there is a remainder.
    const std::uint64_t down = q + (r != 0 ? 1 : 0);
    if (down > TwoTo63) return std::nullopt;
    const std::int64_t band =
        down == TwoTo63 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(down);
    return LevelPlace{band, r == 0};
}

// The place where doubles decide it clearly: z / width is off the exact
// ratio by a few parts in 10^16 (z and width each within half an ulp of
// their decimals, one rounding in the division); a margin of 10^-14 of it
// keeps clear of every integer.
std::optional<LevelPlace> FastPlace(double z, double width) {
    if (!std::isnormal(z) || !std::isnormal(width) || width < 0) return std::nullopt;
    const double q = z / width;
    if (!std::isnormal(q) || std::fabs(q) > TwoTo52) return std::nullopt;
    const double margin = std::fabs(q) * 1e-14;
    const double low = std::floor(q - margin);
    if (low != std::floor(q + margin)) return std::nullopt;
    return LevelPlace{static_cast<std::int64_t>(low), false};
}

}  // namespace

std::optional<Decimal> ParseDecimal(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string digits;
    long long fraction = 0;
    while (at < text.size() && IsDigit(text[at])) digits.push_back(text[at++]);
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) digits.push_back(text[at++]), ++fraction;
    }
    if (digits.empty()) return std::nullopt;
    long long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E' || text[at] == 'd' || text[at] == 'D')) {
        ++at;
        bool down = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
        const std::size_t start = at;
        while (at < text.size() && IsDigit(text[at])) {
            exponent = exponent * 10 + (text[at++] - '0');
            if (exponent > 100 * MaxExponent) return std::nullopt;
        }
        if (at == start) return std::nullopt;
        if (down) exponent = -exponent;
    }
    if (at != text.size()) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return Decimal{0, 0};
    const std::size_t last = digits.find_last_not_of('0');
    if (last + 1 - first > static_cast<std::size_t>(MaxSignificant)) return std::nullopt;
    const long long value = exponent - fraction + static_cast<long long>(digits.size() - 1 - last);
    if (value < -MaxExponent || value > MaxExponent) return std::nullopt;
    std::int64_t mantissa = 0;
    for (std::size_t i = first; i <= last; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
    return Decimal{negative ? -mantissa : mantissa, static_cast<int>(value)};
}

std::optional<LevelPlace> PlaceOnLevels(double z, const Decimal& interval) {
    if (!std::isfinite(z) || interval.mantissa <= 0) return std::nullopt;
    if (z == 0) return LevelPlace{0, true};
    if (const std::optional<LevelPlace> fast = FastPlace(z, LevelHeight(1, interval))) return fast;
    std::array<char, 64> text{};
    // Scientific: the fewest significant digits that read back (the plain
    // shortest form writes a large whole double's every digit instead).
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), z, std::chars_format::scientific);
    const std::optional<Decimal> value =
        ParseDecimal(std::string_view(text.data(), std::size_t(written.ptr - text.data())));
    if (!value) return std::nullopt;
    return ExactPlace(*value, interval);
}

std::optional<std::int64_t> LevelBand(double z, const Decimal& interval) {
    const std::optional<LevelPlace> place = PlaceOnLevels(z, interval);
    if (!place) return std::nullopt;
    return place->band;
}

bool OnLevel(double z, std::int64_t k, const Decimal& interval) {
    const std::optional<LevelPlace> place = PlaceOnLevels(z, interval);
    return place && place->onLevel && place->band == k;
}

double LevelHeight(std::int64_t k, const Decimal& interval) {
    const std::uint64_t a = Magnitude(k), b = Magnitude(interval.mantissa);
    if (a == 0 || b == 0) return 0;
    const bool negative = (k < 0) != (interval.mantissa < 0);
    // Both factors exact in doubles, one rounding: correctly rounded.
    constexpr std::array<double, 23> tens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (a <= TwoTo53 / b && interval.exponent >= -22 && interval.exponent <= 22) {
        const auto product = static_cast<double>(a * b);
        const double ten = tens[static_cast<std::size_t>(std::abs(interval.exponent))];
        const double value = interval.exponent >= 0 ? product * ten : product / ten;
        return negative ? -value : value;
    }
    const std::string digits = ProductDigits(a, b);
    const std::string text = digits + "e" + std::to_string(interval.exponent);
    double value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range) {
        const long long magnitude = static_cast<long long>(digits.size()) + interval.exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace scarpix::host::survey
