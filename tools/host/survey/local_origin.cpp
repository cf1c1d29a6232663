/*
 * Shifts numbers held as text by a whole offset, working on their decimal digits so that no binary
 * rounding enters. Text is parsed into a sign, a digit string and a count of decimals; the offset
 * is put in the same form, the two are added as signed magnitudes, and the result is written as
 * plain decimal. DecimalsOf and ScaledInteger use the same parse but read their answer straight
 * from the digits. The parser accepts no blanks, so callers that allow them strip them first.
 * RoundOffset and ChooseOrigin work on doubles instead.
 */
#include "host/survey/local_origin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace scarpix::host::survey {
namespace {

// A decimal number as digits and a count of decimals: the value is
// (negative ? -1 : 1) * digits * 10^-decimals.
struct Decimal {
    bool negative = false;
    // May have leading zeros, and may be shorter than decimals: "1e-5" gives "1" with 5 decimals.
    std::string digits;
    std::size_t decimals = 0;
};

// Bounds the zeros a positive exponent can append to the digits.
constexpr long MaxExponent = 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Decimal> ParseDecimal(std::string_view text) {
    Decimal number;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
    std::size_t fraction = 0;
    while (at < text.size() && IsDigit(text[at])) number.digits += text[at++];
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) number.digits += text[at++], ++fraction;
    }
    // Rejects a lone sign or point, while "5." and ".5" both pass.
    if (number.digits.empty()) return std::nullopt;
    long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E' || text[at] == 'd' || text[at] == 'D')) {
        ++at;
        bool down = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
        const std::size_t start = at;
        while (at < text.size() && IsDigit(text[at])) {
            exponent = exponent * 10 + (text[at++] - '0');
            // Checked at each digit, so the exponent cannot overflow however long its text is.
            if (exponent > MaxExponent) return std::nullopt;
        }
        if (at == start) return std::nullopt;
        if (down) exponent = -exponent;
    }
    if (at != text.size()) return std::nullopt;
    // "1.25e1" has 2 - 1 = 1 decimal, so 125 reads as 12.5; "12e2" has -2, so two zeros are
    // appended and the decimals stay 0.
    const long decimals = static_cast<long>(fraction) - exponent;
    if (decimals < 0) {
        number.digits.append(static_cast<std::size_t>(-decimals), '0');
    } else {
        number.decimals = static_cast<std::size_t>(decimals);
    }
    return number;
}

Decimal FromInteger(std::int64_t value, std::size_t decimals) {
    Decimal number;
    number.negative = value < 0;
    // The magnitude as unsigned: no overflow at the least int64.
    std::uint64_t magnitude =
        number.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The zeros bring the integer to the given decimals without changing its value: 512 with 3
    // decimals is 512000.
    number.digits = std::to_string(magnitude) + std::string(decimals, '0');
    number.decimals = decimals;
    return number;
}

std::string WithoutLeadingZeros(const std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// -1, 0 or 1 as |a| is less than, equal to or greater than |b| (same decimals).
int CompareMagnitude(const std::string& a, const std::string& b) {
    const std::string x = WithoutLeadingZeros(a);
    const std::string y = WithoutLeadingZeros(b);
    // With leading zeros gone, the longer string is the larger number, and strings of one length
    // compare as numbers do.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x < y ? -1 : (x == y ? 0 : 1);
}

// Digit strings of one length: the sum, or the difference of the larger less the smaller.
std::string AddDigits(const std::string& a, const std::string& b) {
    // One place more than the inputs, for the last carry.
    std::string sum(a.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const int digit = (a[i] - '0') + (b[i] - '0') + carry;
        sum[i + 1] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    sum[0] = static_cast<char>('0' + carry);
    return sum;
}

// The first argument must not be the smaller, or the last borrow would be lost; Sum compares the
// magnitudes first.
std::string SubtractDigits(const std::string& larger, const std::string& smaller) {
    std::string difference(larger.size(), '0');
    int borrow = 0;
    for (std::size_t i = larger.size(); i-- > 0;) {
        int digit = (larger[i] - '0') - (smaller[i] - '0') - borrow;
        borrow = digit < 0 ? 1 : 0;
        difference[i] = static_cast<char>('0' + digit + 10 * borrow);
    }
    return difference;
}

Decimal Sum(Decimal a, Decimal b) {
    // One count of decimals, one length of digits.
    const std::size_t decimals = std::max(a.decimals, b.decimals);
    // Zeros on the right equalise the decimals, then zeros on the left the lengths: 12.5 and 0.25
    // become 1250 and 0025.
    a.digits.append(decimals - a.decimals, '0');
    b.digits.append(decimals - b.decimals, '0');
    const std::size_t width = std::max(a.digits.size(), b.digits.size());
    a.digits.insert(0, width - a.digits.size(), '0');
    b.digits.insert(0, width - b.digits.size(), '0');
    Decimal sum;
    sum.decimals = decimals;
    if (a.negative == b.negative) {
        sum.negative = a.negative;
        sum.digits = AddDigits(a.digits, b.digits);
    } else if (CompareMagnitude(a.digits, b.digits) >= 0) {
        // The larger magnitude gives the sign. Equal ones give a zero that may be marked negative,
        // which Format writes without a sign.
        sum.negative = a.negative;
        sum.digits = SubtractDigits(a.digits, b.digits);
    } else {
        sum.negative = b.negative;
        sum.digits = SubtractDigits(b.digits, a.digits);
    }
    return sum;
}

std::string Format(const Decimal& number) {
    // At least one digit before the point.
    std::string digits(number.digits.size() <= number.decimals ? number.decimals + 1 - number.digits.size() : 0,
                       '0');
    // Digits "5" with 3 decimals become "0005", written as "0.005".
    digits.append(number.digits);
    const std::size_t whole = digits.size() - number.decimals;
    // Skips leading zeros but stops at the last digit before the point; for all zeros the search
    // gives npos and the minimum still holds.
    const std::size_t first = std::min(digits.find_first_not_of('0'), whole - 1);
    std::string text;
    // No sign on a zero: "-0.000" would read as a different text of one value.
    if (number.negative && digits.find_first_not_of('0') != std::string::npos) text.push_back('-');
    text.append(digits, first, whole - first);
    if (number.decimals > 0) {
        text.push_back('.');
        text.append(digits, whole, std::string::npos);
    }
    return text;
}

std::optional<std::string> Shifted(std::string_view text, std::int64_t offset) {
    const std::optional<Decimal> number = ParseDecimal(text);
    if (!number) return std::nullopt;
    // The offset takes the text's decimals, so trailing zeros survive: "1.50" plus 2 is "3.50".
    return Format(Sum(*number, FromInteger(offset, number->decimals)));
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

}  // namespace

std::optional<std::size_t> DecimalsOf(std::string_view text) {
    const std::optional<Decimal> number = ParseDecimal(Trimmed(text));
    if (!number) return std::nullopt;
    const std::size_t last = number->digits.find_last_not_of('0');
    if (last == std::string::npos) return 0;
    const std::size_t zeros = number->digits.size() - 1 - last;
    // Zeros before the point must not count, or the unsigned difference would wrap: "1200" has two
    // trailing zeros but no decimals.
    return number->decimals - std::min(zeros, number->decimals);
}

std::optional<std::int64_t> ScaledInteger(std::string_view text, std::size_t decimals) {
    std::optional<Decimal> number = ParseDecimal(Trimmed(text));
    if (!number) return std::nullopt;
    std::string& digits = number->digits;
    bool up = false;
    if (number->decimals <= decimals) {
        digits.append(decimals - number->decimals, '0');
    } else {
        const std::size_t drop = number->decimals - decimals;
        // The first dropped digit decides, and must be read before the resize: "2.345" to 2
        // decimals gives 234, then 235. When more places are dropped than there are digits, that
        // digit is an implied 0.
        up = drop <= digits.size() && digits[digits.size() - drop] >= '5';
        digits.resize(drop < digits.size() ? digits.size() - drop : 0);
    }
    // The magnitude as unsigned, with room for the least int64.
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the magnitude never passes 2^63.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (up) {
        if (magnitude == limit) return std::nullopt;
        ++magnitude;
    }
    if (number->negative) {
        // 2^63 has no positive int64 to negate, so the least value is returned directly.
        if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude == limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> RoundOffset(double value, std::int64_t unit) {
    // Within 1e15 doubles hold every whole number exactly and the cast below stays in range.
    if (unit <= 0 || !std::isfinite(value) || std::fabs(value) > 1e15) return std::nullopt;
    // Floor, not truncation, keeps the offset at or below a negative value: -1500 with unit 1000
    // gives -2000.
    const double units = std::floor(value / static_cast<double>(unit));
    return static_cast<std::int64_t>(units) * unit;
}

LocalOrigin ChooseOrigin(double minX, double minY, std::int64_t unit) {
    return LocalOrigin{RoundOffset(minX, unit).value_or(0), RoundOffset(minY, unit).value_or(0)};
}

std::optional<std::string> SubtractOffset(std::string_view text, std::int64_t offset) {
    // The least int64 has no negation; no round offset is that large.
    if (offset == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    // Blanks are not stripped here, so a padded text gives none.
    return Shifted(text, -offset);
}

std::optional<std::string> AddOffset(std::string_view text, std::int64_t offset) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(' ');
    std::optional<std::string> sum = Shifted(text.substr(first, last + 1 - first), offset);
    // Padding goes on the left only, so trailing blanks move to the front: " 1.5 " plus 10 gives "
    // 11.5".
    if (sum && sum->size() < text.size()) sum->insert(0, text.size() - sum->size(), ' ');
    return sum;
}

}  // namespace scarpix::host::survey
