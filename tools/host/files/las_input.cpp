/*
 * Turns the point records of an uncompressed LAS file into lines of decimal text, computed in
 * integers so that no coordinate passes through floating-point rounding. A read opens the file,
 * checks its header, searches its variable-length records for a coordinate system, and then
 * decodes the points in chunks. Each axis is reduced to integer form once, before the first point,
 * and the writers then use 64-bit arithmetic, or limbs where that could overflow. One Selection
 * passes through the chunks in file order, because the class rule can change partway. Later steps
 * rely on ranges proved by earlier ones, so their order matters.
 */
#include "host/files/las_input.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/host_text.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The size of a record of each point format, 0 to 10.
constexpr std::array<std::size_t, 11> FormatSize = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
// Indexed by the minor version, so ReadHeader must refuse a minor above 4 before it looks here.
// These are minimums: a header may be longer, and the records then start after its stated size.
constexpr std::array<std::size_t, 5> HeaderSizeOfMinor = {227, 227, 227, 235, 375};
constexpr std::size_t VlrHeaderSize = 54;
constexpr std::size_t EvlrHeaderSize = 60;
// Bytes of point records read at a time, rounded down to whole records: with records of 34 bytes a
// chunk holds 30,840 of them.
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;
// A longer projection record is passed over instead of loaded. An ordinary record's 16-bit length
// cannot reach this, but an extended record has a 64-bit length that would otherwise decide how
// much memory is allocated.
constexpr std::uint64_t LongestRecordRead = std::uint64_t(1) << 24;

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to an unsigned 32-bit value before its shift; as a plain int, a high byte
// of 0x80 or more would be shifted into the sign bit. Assembling by bytes also makes the result
// independent of the host's byte order and of alignment.
std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint64_t U64(const unsigned char* p) { return std::uint64_t(U32(p)) | (std::uint64_t(U32(p + 4)) << 32); }

// Two's complement, as C++20 defines the conversion.
std::int32_t I32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

double F64(const unsigned char* p) { return std::bit_cast<double>(U64(p)); }

// --- Exact decimals -------------------------------------------------------

// A magnitude in limbs of nine decimal digits, the lowest first.
using Big = std::vector<std::uint32_t>;
// The largest power of ten whose double still fits in 32 bits, which lets Add and Subtract work on
// limbs without widening them. Zero is the empty vector, and Compare needs the top limb to be
// nonzero.
constexpr std::uint32_t LimbBase = 1000000000;

// Twenty entries, 10^0 to 10^19, are all the powers of ten that 64 unsigned bits can hold.
constexpr std::array<std::uint64_t, 20> PowerOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
}();

// The two characters of every number from 0 to 99, at twice the number: 7 finds "07" at index 14.
// The leading zero is wanted, since WriteDigits fills fixed widths.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Zero gives an empty vector, in keeping with the rule that no top limb is zero. 12,000,000,005
// becomes the limbs {5, 12}.
Big BigOf(std::uint64_t value) {
    Big big;
    while (value != 0) {
        big.push_back(static_cast<std::uint32_t>(value % LimbBase));
        value /= LimbBase;
    }
    return big;
}

// The carry out of a limb is at most 9, so each round adds at most one limb. An empty value stays
// empty, and a count of zero or less changes nothing.
void Times10(Big& big, int times) {
    for (int k = 0; k < times; ++k) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : big) {
            const std::uint64_t product = std::uint64_t(limb) * 10 + carry;
            limb = static_cast<std::uint32_t>(product % LimbBase);
            carry = static_cast<std::uint32_t>(product / LimbBase);
        }
        if (carry != 0) big.push_back(carry);
    }
}

// out = big * factor, factor below 2^32.
void TimesSmall(const Big& big, std::uint64_t factor, Big& out) {
    // `out` is cleared before `big` is read, so the two must be different vectors. A factor of 0
    // leaves limbs of zero, which the caller has to trim before comparing.
    out.clear();
    std::uint64_t carry = 0;
    for (const std::uint32_t limb : big) {
        const std::uint64_t product = std::uint64_t(limb) * factor + carry;
        out.push_back(static_cast<std::uint32_t>(product % LimbBase));
        carry = product / LimbBase;
    }
    // The carry can exceed one limb, because the factor may be over 10^9: {999999999} times 2^31
    // leaves a carry of 2147483647, which takes two more limbs.
    while (carry != 0) {
        out.push_back(static_cast<std::uint32_t>(carry % LimbBase));
        carry /= LimbBase;
    }
}

// Sizes are compared first, which is right only without zero limbs at the top; otherwise {5, 0}
// would count as larger than {7}.
int Compare(const Big& a, const Big& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void Add(Big& a, const Big& b) {
    std::uint32_t carry = 0;
    // The loop runs on past the end of `b` while a carry remains, and `a` grows by a limb when it
    // is reached: {999999999} plus {1} gives {0, 1}.
    for (std::size_t i = 0; i < b.size() || carry != 0; ++i) {
        if (i == a.size()) a.push_back(0);
        const std::uint32_t sum = a[i] + (i < b.size() ? b[i] : 0) + carry;
        carry = sum >= LimbBase ? 1 : 0;
        a[i] = sum - carry * LimbBase;
    }
}

// a -= b, a not below b.
void Subtract(Big& a, const Big& b) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::uint32_t take = (i < b.size() ? b[i] : 0) + borrow;
        borrow = a[i] < take ? 1 : 0;
        // The borrowed base is added before the subtraction, so the unsigned value does not pass
        // below zero. {0, 1} minus {1} gives {999999999, 0}, and the trimming below then removes
        // the top zero.
        a[i] = a[i] + borrow * LimbBase - take;
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// Writes the digits of the value, "0" for zero; returns the end.
char* Digits(std::uint64_t value, char* out) {
    // Twenty characters hold the largest 64-bit value. The digits come out lowest first and are
    // then copied in reverse.
    char reversed[20];
    std::size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = reversed[--n];
    return out;
}

// The digits of a magnitude into `out` (resized), "0" for zero.
void Digits(const Big& big, std::string& out) {
    out.clear();
    if (big.empty()) {
        out.push_back('0');
        return;
    }
    // The top limb is written as it is, while those below are padded to nine digits, since their
    // leading zeros carry place value: {5, 1} is "1" followed by "000000005".
    char limb[20];
    out.append(limb, Digits(big.back(), limb));
    for (std::size_t i = big.size() - 1; i-- > 0;) {
        char* end = Digits(big[i], limb);
        out.append(std::size_t(9) - std::size_t(end - limb), '0');
        out.append(limb, end);
    }
}

// `digits` without trailing zeros makes the exponent as large as it can be, which keeps the common
// exponent chosen in AxisOf from calling for more decimals than the scale and offset need.
struct Decimal {
    bool negative = false;
    std::uint64_t digits = 0;  // zero, or without trailing zeros
    int exponent = 0;          // the value is digits times ten to the exponent
};

// The shortest decimal that reads back as the double (std::to_chars).
Decimal DecimalOf(double value) {
    char text[64];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    Decimal decimal;
    const char* p = text;
    if (p < end && *p == '-') {
        decimal.negative = true;
        ++p;
    }
    int fraction = 0;
    bool point = false;
    // Reads both notations std::to_chars may choose. For "0.0125" the digits become 125 with four
    // after the point, so the exponent is -4; leading zeros add nothing to the digits.
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
        } else {
            decimal.digits = decimal.digits * 10 + std::uint64_t(*p - '0');
            if (point) ++fraction;
        }
    }
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus sign, so the plus in text such as "1e+20"
    // has to be stepped over by hand.
    if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    decimal.exponent = exponent - fraction;
    while (decimal.digits != 0 && decimal.digits % 10 == 0) {
        decimal.digits /= 10;
        ++decimal.exponent;
    }
    return decimal;
}

// One axis: a coordinate is (integer * a + b) times ten to the exponent,
// written with `decimals` digits after the point (or `zeros` zeros after the
// digits); `fast` when every integer's value fits in 64 bits.
struct Axis {
    bool fast = false;
    std::int64_t a = 0, b = 0;
    Big aMagnitude, bMagnitude;
    bool aNegative = false, bNegative = false;
    int decimals = 0, zeros = 0;
    std::uint64_t unit = 1;   // ten to the decimals, on the fast path
    std::size_t longest = 0;  // the longest text
};

// True when the value is at most INT64_MAX. Three limbs can already exceed that, so each step is
// tested by division before the multiplication, which therefore cannot overflow. On false, `value`
// holds a partial result or is untouched, and is not to be used.
bool FitsIn63Bits(const Big& big, std::uint64_t& value) {
    if (big.size() > 3) return false;
    value = 0;
    for (std::size_t i = big.size(); i-- > 0;) {
        if (value > (std::uint64_t(INT64_MAX) - big[i]) / LimbBase) return false;
        value = value * LimbBase + big[i];
    }
    return true;
}

// Brings scale and offset to one power of ten, so that a point needs just integer * a + b. Scale
// 0.01 and offset 500000 give exponent -2, a = 1 and b = 50000000; the integer 12345 then makes
// 50012345, which is written as 500123.45.
Axis AxisOf(double scale, double offset) {
    const Decimal s = DecimalOf(scale), o = DecimalOf(offset);
    // The smaller exponent is taken so that both numbers are whole at it and Times10 has only to
    // multiply. A zero offset is whole at any exponent and has no say.
    const int exponent = o.digits == 0 ? s.exponent : std::min(s.exponent, o.exponent);
    Axis axis;
    axis.aMagnitude = BigOf(s.digits);
    Times10(axis.aMagnitude, s.exponent - exponent);
    axis.bMagnitude = BigOf(o.digits);
    if (o.digits != 0) Times10(axis.bMagnitude, o.exponent - exponent);
    axis.aNegative = s.negative;
    axis.bNegative = o.negative;
    axis.decimals = exponent < 0 ? -exponent : 0;
    // At most one of `decimals` and `zeros` is nonzero. Scale 10 with offset 1000 gives exponent
    // 1, a = 1 and b = 100, so the integer 5 makes 105 and one zero is appended: 1050.
    axis.zeros = exponent > 0 ? exponent : 0;
    std::uint64_t a = 0, b = 0;
    constexpr std::uint64_t LargestInteger = std::uint64_t(1) << 31;  // of an int32's magnitude
    // The fast path needs a * 2^31 + b to stay within INT64_MAX, 2^31 being the magnitude of the
    // lowest int32. The test divides instead of multiplying, so it cannot overflow itself, and it
    // ignores the signs, so it holds for every combination of them.
    if (FitsIn63Bits(axis.aMagnitude, a) && FitsIn63Bits(axis.bMagnitude, b) &&
        a <= (std::uint64_t(INT64_MAX) - b) / LargestInteger && axis.decimals < 19) {
        axis.fast = true;
        axis.unit = PowerOfTen[std::size_t(axis.decimals)];
        axis.a = s.negative ? -std::int64_t(a) : std::int64_t(a);
        axis.b = o.negative ? -std::int64_t(b) : std::int64_t(b);
    }
    // Sign, the digits of a * 2^31 + b, "0." and the decimals, or the zeros.
    axis.longest = 1 + 9 * (axis.aMagnitude.size() + axis.bMagnitude.size()) + 11 + 2 + std::size_t(axis.decimals) +
                   std::size_t(axis.zeros);
    return axis;
}

// The text of a signed digit string with the axis's decimals or zeros.
char* Place(char* out, bool negative, const char* digits, std::size_t length, const Axis& axis) {
    // A zero result gets neither a minus sign nor appended zeros, so "-0" and "000" do not appear.
    // With decimals it is still written out in full, as "0.00".
    const bool zero = length == 1 && digits[0] == '0';
    if (negative && !zero) *out++ = '-';
    const auto decimals = std::size_t(axis.decimals);
    if (decimals == 0) {
        std::memcpy(out, digits, length);
        out += length;
        if (!zero) {
            std::memset(out, '0', std::size_t(axis.zeros));
            out += axis.zeros;
        }
        return out;
    }
    if (length <= decimals) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', decimals - length);
        out += decimals - length;
        std::memcpy(out, digits, length);
        return out + length;
    }
    std::memcpy(out, digits, length - decimals);
    out += length - decimals;
    *out++ = '.';
    std::memcpy(out, digits + length - decimals, decimals);
    return out + decimals;
}

// Room for the slow path's numbers, kept from point to point.
struct Scratch {
    Big product, rest;
    std::string digits;
};

// The number of digits of the value, 1 for zero.
std::size_t DigitCount(std::uint64_t value) {
    // 1233 / 4096 approximates log10(2), so the bit width yields a guess that is right or one too
    // low, and the table decides. 999 and 1000 both have 10 bits and guess 3; 999 is below 10^3
    // and has 3 digits, 1000 is not and has 4. Zero guesses 0 and is raised to 1.
    const std::size_t guess = (std::size_t(std::bit_width(value)) * 1233) >> 12;
    return std::max<std::size_t>(1, value < PowerOfTen[guess] ? guess : guess + 1);
}

// Writes the lowest `count` digits of the value, with leading zeros, two at a time.
void WriteDigits(char* out, std::uint64_t value, std::size_t count) {
    // Filled from the right, where the remainders come out first. `count` sets the width exactly:
    // 5 with a count of 3 gives "005", and digits beyond the count are dropped.
    char* end = out + count;
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, DigitPairs.data() + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count == 1) *--end = static_cast<char>('0' + value % 10);
}

// The magnitude over ten to the decimals, with its decimals.
char* WriteDecimals(char* out, std::uint64_t magnitude, std::uint64_t unit, std::size_t decimals) {
    const std::uint64_t whole = magnitude / unit;
    const std::size_t count = DigitCount(whole);
    WriteDigits(out, whole, count);
    out += count;
    *out++ = '.';
    // The remainder is written at the full width, which keeps the zeros after the point: 1205 with
    // unit 100 is 12 and 5, written as "12.05".
    WriteDigits(out, magnitude - whole * unit, decimals);
    return out + decimals;
}

// The same with the decimals known as the code is compiled, for speed.
template <std::size_t Decimals>
char* WriteDecimals(char* out, std::uint64_t magnitude) {
    constexpr std::uint64_t Unit = PowerOfTen[Decimals];
    const std::uint64_t whole = magnitude / Unit;
    const std::size_t count = DigitCount(whole);
    WriteDigits(out, whole, count);
    out += count;
    *out++ = '.';
    WriteDigits(out, magnitude - whole * Unit, Decimals);
    return out + Decimals;
}

// A coordinate whose value may not fit in 64 bits, by arithmetic on limbs.
char* WriteLongCoordinate(char* out, const Axis& axis, std::int32_t integer, Scratch& scratch) {
    // Widened before it is negated, because the magnitude of the lowest int32, 2^31, does not fit
    // in an int32.
    const std::uint64_t magnitude = integer < 0 ? 0 - std::uint64_t(std::int64_t(integer)) : std::uint64_t(integer);
    TimesSmall(axis.aMagnitude, magnitude, scratch.product);
    while (!scratch.product.empty() && scratch.product.back() == 0) scratch.product.pop_back();
    // The sign of integer * a. Where it equals the sign of b the magnitudes are added; otherwise
    // the smaller is taken from the larger, whose sign the result keeps. Place removes the sign if
    // the result is zero.
    bool negative = (integer < 0) != axis.aNegative;
    if (negative == axis.bNegative) {
        Add(scratch.product, axis.bMagnitude);
    } else if (Compare(scratch.product, axis.bMagnitude) >= 0) {
        Subtract(scratch.product, axis.bMagnitude);
    } else {
        scratch.rest = axis.bMagnitude;
        Subtract(scratch.rest, scratch.product);
        // Swapped rather than copied, so that both vectors keep their storage for the next point.
        scratch.product.swap(scratch.rest);
        negative = axis.bNegative;
    }
    Digits(scratch.product, scratch.digits);
    return Place(out, negative, scratch.digits.data(), scratch.digits.size(), axis);
}

// Writes at `out` without a bounds check and returns the end of the text; the caller must have
// left `axis.longest` bytes free.
char* WriteCoordinate(char* out, const Axis& axis, std::int32_t integer, Scratch& scratch) {
    if (!axis.fast) return WriteLongCoordinate(out, axis, integer, scratch);
    // Cannot overflow, since AxisOf sets `fast` only after bounding this sum for every int32.
    const std::int64_t value = std::int64_t(integer) * axis.a + axis.b;
    std::uint64_t magnitude = std::uint64_t(value);
    if (value < 0) {
        *out++ = '-';
        // Negated as an unsigned number, which is defined for every value, while negating the
        // lowest int64 would not be.
        magnitude = 0 - magnitude;
    }
    if (axis.decimals == 0) {
        const std::size_t count = DigitCount(magnitude);
        WriteDigits(out, magnitude, count);
        out += count;
        if (magnitude != 0) {
            std::memset(out, '0', std::size_t(axis.zeros));
            out += axis.zeros;
        }
        return out;
    }
    // The common decimals with a constant divisor, which compiles to a multiplication.
    switch (axis.decimals) {
        case 1:
            return WriteDecimals<1>(out, magnitude);
        case 2:
            return WriteDecimals<2>(out, magnitude);
        case 3:
            return WriteDecimals<3>(out, magnitude);
        case 4:
            return WriteDecimals<4>(out, magnitude);
        case 5:
            return WriteDecimals<5>(out, magnitude);
        case 6:
            return WriteDecimals<6>(out, magnitude);
        default:
            return WriteDecimals(out, magnitude, axis.unit, std::size_t(axis.decimals));
    }
}

// --- The file -------------------------------------------------------------

struct Header {
    int minor = 0;
    std::uint64_t headerSize = 0, pointOffset = 0;
    std::uint32_t vlrCount = 0;
    std::size_t format = 0, recordLength = 0;
    std::uint64_t count = 0;
    std::array<double, 3> scale{}, offset{};
    std::uint64_t evlrStart = 0;
    std::uint32_t evlrCount = 0;
};

// Holds the path by reference, so the path must outlive it. `size` has to be set before ReadAt is
// called, which measures every read against it.
struct LasFile {
    const fs::path& file;
    std::string name;
    std::ifstream in;
    std::uint64_t size = 0;
};

// Reads `length` bytes at `at`; false when the file ends first.
bool ReadAt(LasFile& las, std::uint64_t at, void* bytes, std::size_t length) {
    // Compared by subtraction, after `at` is known to be within the file; the sum `at + length`
    // could wrap for offsets taken from a damaged file.
    if (at > las.size || length > las.size - at) return false;
    las.in.clear();
    las.in.seekg(static_cast<std::streamoff>(at));
    las.in.read(static_cast<char*>(bytes), static_cast<std::streamsize>(length));
    // The range lies within the known size, so a short read here is an input error rather than the
    // end of the file, and it fails instead of returning false.
    if (std::size_t(las.in.gcount()) != length) Fail(las.name + ": cannot be read");
    return true;
}

[[noreturn]] void Compressed(const std::string& name, const std::string& why) {
    Fail(name + " is a compressed LAS file (LAZ: " + why +
         "), which the host does not read: decompress it to .las first and read that file");
}

[[noreturn]] void CutShort(const LasFile& las, const std::string& what) {
    Fail(las.name + " is cut short: " + what + " (the file has " + GroupedCount(las.size) +
         " bytes); copy or export it again");
}

// The checks are ordered so that each field is read or used as an index only once it is known to
// be valid. The signature comes first, so a short file of another kind is reported as no LAS file
// rather than as one cut short.
Header ReadHeader(LasFile& las) {
    std::array<unsigned char, 375> bytes{};
    // Reads as much of the largest header as the file has. A small file with an older, shorter
    // header is valid although it has fewer than 375 bytes.
    const std::size_t start = std::size_t(std::min<std::uint64_t>(las.size, bytes.size()));
    ReadAt(las, 0, bytes.data(), start);
    if (start < 4 || std::memcmp(bytes.data(), "LASF", 4) != 0) {
        // Shows the bytes found in printable form, with the others as hexadecimal: a file that
        // starts with 50 4B 03 04 is shown as PK\x03\x04. An empty file shows nothing between the
        // quotes.
        std::string found;
        for (std::size_t i = 0; i < std::min<std::size_t>(start, 4); ++i) {
            const unsigned char c = bytes[i];
            if (c >= ' ' && c <= '~') {
                found += static_cast<char>(c);
            } else {
                found += "\\x";
                found += "0123456789ABCDEF"[c >> 4];
                found += "0123456789ABCDEF"[c & 15];
            }
        }
        Fail(las.name + " is not a LAS file: it starts with \"" + found +
             "\" where a LAS file starts with \"LASF\"; export the points as LAS or as text");
    }
    if (start < HeaderSizeOfMinor[0]) CutShort(las, "its header is incomplete");
    const int major = bytes[24], minor = bytes[25];
    if (major != 1 || minor > 4) {
        Fail(las.name + " is LAS version " + std::to_string(major) + "." + std::to_string(minor) +
             ", which the host does not read (it reads 1.0 to 1.4); export the points as LAS 1.4 or earlier");
    }
    Header header;
    header.minor = minor;
    header.headerSize = U16(bytes.data() + 94);
    if (header.headerSize < HeaderSizeOfMinor[std::size_t(minor)]) {
        Fail(las.name + ": its header size is " + std::to_string(header.headerSize) + " bytes, where LAS 1." +
             std::to_string(minor) + " has " + std::to_string(HeaderSizeOfMinor[std::size_t(minor)]) +
             "; the file is damaged");
    }
    if (start < HeaderSizeOfMinor[std::size_t(minor)]) CutShort(las, "its header is incomplete");
    header.pointOffset = U32(bytes.data() + 96);
    header.vlrCount = U32(bytes.data() + 100);
    const unsigned format = bytes[104];
    // Tested before the range of formats, since a format with either high bit set is also above 10
    // and would be reported as unknown instead of compressed.
    if ((format & 0xC0) != 0)
        Compressed(las.name, "the point format " + std::to_string(format) + " is marked compressed");
    if (format >= FormatSize.size()) {
        Fail(las.name + " has point format " + std::to_string(format) +
             ", which the host does not read (it reads formats 0 to 10)");
    }
    header.format = format;
    header.recordLength = U16(bytes.data() + 105);
    // Longer records are accepted: the decoder steps by the record length and leaves the extra
    // bytes at the end of each unread.
    if (header.recordLength < FormatSize[format]) {
        Fail(las.name + ": its point records are " + std::to_string(header.recordLength) + " bytes, where format " +
             std::to_string(format) + " needs " + std::to_string(FormatSize[format]) + "; the file is damaged");
    }
    header.count = U32(bytes.data() + 107);
    for (std::size_t k = 0; k < 3; ++k) {
        header.scale[k] = F64(bytes.data() + 131 + 8 * k);
        header.offset[k] = F64(bytes.data() + 155 + 8 * k);
        // A zero scale would put every point at the offset, and infinities and NaN have no decimal
        // digits for DecimalOf to read.
        if (!std::isfinite(header.scale[k]) || header.scale[k] == 0 || !std::isfinite(header.offset[k])) {
            Fail(las.name + ": the " + std::string(1, "XYZ"[k]) + " scale " + ShortestText(header.scale[k]) +
                 " or offset " + ShortestText(header.offset[k]) + " is no number to scale by; the file is damaged");
        }
    }
    if (minor >= 4) {
        header.evlrStart = U64(bytes.data() + 235);
        header.evlrCount = U32(bytes.data() + 243);
        // The 64-bit count, where a legacy count of 0 may stand for more than 32 bits hold.
        const std::uint64_t count = U64(bytes.data() + 247);
        // A 64-bit count of 0 leaves the legacy count in force.
        if (count != 0) header.count = count;
    }
    // ReadRecords starts at `headerSize` and subtracts it from `pointOffset`, both unsigned.
    if (header.pointOffset < header.headerSize) {
        Fail(las.name + ": its points start at byte " + std::to_string(header.pointOffset) +
             ", inside its header; the file is damaged");
    }
    return header;
}

// The user ID of a record, up to its first NUL.
std::string_view UserId(const unsigned char* bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    // The field has 16 bytes and may fill them without a NUL, hence the bounded length. The view
    // points into the caller's buffer and is valid as long as that is.
    return {text, strnlen(text, 16)};
}

struct Crs {
    std::string wkt, epsg;
};

// The EPSG code of the projected or else geographic system the GeoTIFF
// keys name: a directory header, then entries of four 16-bit words.
std::string EpsgOfGeoKeys(const std::string& payload) {
    const auto* words = reinterpret_cast<const unsigned char*>(payload.data());
    const std::size_t count = payload.size() / 2;
    if (count < 4) return {};
    // The key count comes from the file, so it is limited to the entries the payload has room for.
    // A payload of 24 bytes has 12 words, 4 for the directory header and 8 for two entries,
    // whatever count it states.
    const std::size_t keys = std::min<std::size_t>(U16(words + 6), (count - 4) / 4);
    std::uint16_t projected = 0, geographic = 0;
    for (std::size_t k = 0; k < keys; ++k) {
        const unsigned char* entry = words + 8 + 8 * k;
        if (U16(entry + 2) != 0) continue;  // a value held elsewhere, not a code
        const std::uint16_t id = U16(entry), value = U16(entry + 6);
        if (id == 3072) projected = value;
        if (id == 2048) geographic = value;
    }
    constexpr std::uint16_t UserDefined = 32767;
    // The projected code is tried first, because a projected system commonly names its geographic
    // base as well, and the points are in the projected one. A code of 0 or the user-defined mark
    // names no EPSG system, so the next is tried.
    for (const std::uint16_t code : {projected, geographic}) {
        if (code != 0 && code != UserDefined) return "EPSG:" + std::to_string(code);
    }
    return {};
}

// One VLR or EVLR: the CRS it holds, or the mark of a compressed file.
void TakeRecord(LasFile& las, const unsigned char* head, std::uint64_t at, std::uint64_t length, Crs& crs) {
    const std::string_view user = UserId(head + 2);
    const std::uint16_t id = U16(head + 18);
    if (user == "laszip encoded") Compressed(las.name, "it holds a LASzip record");
    if (user != "LASF_Projection" || (id != 2112 && id != 34735)) return;
    if (length > LongestRecordRead) return;
    std::string payload(std::size_t(length), '\0');
    if (!ReadAt(las, at, payload.data(), payload.size())) return;
    if (id == 2112) {
        // The text ends at its first NUL; white space and control characters before that are
        // trimmed. Text that ends up empty does not replace a WKT found earlier.
        payload.resize(strnlen(payload.c_str(), payload.size()));
        while (!payload.empty() && static_cast<unsigned char>(payload.back()) <= ' ') payload.pop_back();
        if (!payload.empty()) crs.wkt = payload;
    } else {
        crs.epsg = EpsgOfGeoKeys(payload);
    }
}

// Returns the WKT if a record holds one, else the EPSG code, else an empty string. Of several
// usable WKT records the last one counts. It also fails on a LASzip record, so it is needed even
// where the coordinate system is not.
std::string ReadRecords(LasFile& las, const Header& header) {
    Crs crs;
    std::uint64_t at = header.headerSize;
    for (std::uint32_t i = 0; i < header.vlrCount; ++i) {
        unsigned char head[VlrHeaderSize];
        // Records the count claims beyond the start of the points are not there.
        if (header.pointOffset - at < VlrHeaderSize || !ReadAt(las, at, head, VlrHeaderSize)) break;
        const std::uint16_t length = U16(head + 20);
        TakeRecord(las, head, at + VlrHeaderSize, length, crs);
        at += VlrHeaderSize + length;
    }
    at = header.evlrStart;
    for (std::uint32_t i = 0; i < header.evlrCount; ++i) {
        unsigned char head[EvlrHeaderSize];
        if (!ReadAt(las, at, head, EvlrHeaderSize)) {
            CutShort(las,
                     "its extended record " + std::to_string(i + 1) + " would start at byte " + std::to_string(at));
        }
        const std::uint64_t length = U64(head + 20);
        // The header was read in full, so `at` plus 60 is within the file and the subtraction
        // cannot wrap. The check also bounds the step to the next record, which a large 64-bit
        // length could otherwise wrap.
        if (length > las.size - at - EvlrHeaderSize) {
            CutShort(las, "its extended record " + std::to_string(i + 1) + " holds " + std::to_string(length) +
                              " bytes from byte " + std::to_string(at + EvlrHeaderSize));
        }
        TakeRecord(las, head, at + EvlrHeaderSize, length, crs);
        at += EvlrHeaderSize + length;
    }
    return crs.wkt.empty() ? crs.epsg : crs.wkt;
}

// --- The points -----------------------------------------------------------

enum class Choice { Unclassified, Ground, All, Chosen };

// State that lasts for the whole read. In the default mode `choice` starts as Unclassified and may
// turn to Ground once, changing `kept` with it; `count` includes classes that are not kept, so
// that an error can list what the file holds.
struct Selection {
    Choice choice = Choice::Unclassified;
    std::array<bool, 256> kept{};
    std::array<std::uint64_t, 256> count{};  // points of each class, withheld ones apart
    std::uint64_t withheld = 0;
};

bool IsNoise(std::size_t c) { return c == 7 || c == 18; }

Selection SelectionOf(const LasClasses& classes) {
    Selection selection;
    if (classes.byDefault) {
        // Applies while the file seems unclassified. Both noise classes are above 1, so in this
        // mode meeting one also makes DecodeChunk switch to ground alone.
        for (std::size_t c = 0; c < 256; ++c) selection.kept[c] = !IsNoise(c);
    } else if (classes.all) {
        selection.choice = Choice::All;
        selection.kept.fill(true);
    } else {
        selection.choice = Choice::Chosen;
        selection.kept = classes.chosen;
    }
    return selection;
}

struct Decoder {
    std::array<Axis, 3> axis;
    Scratch scratch;
    std::size_t longest = 0;  // of one point's text
    bool extended = false;    // formats 6 to 10
};

std::string ClassList(const Selection& selection) {
    std::string list;
    for (std::size_t c = 0; c < 256; ++c) {
        if (selection.count[c] == 0) continue;
        list += (list.empty() ? "" : ", ") + std::to_string(c) + " (" + GroupedCount(selection.count[c]) + ")";
    }
    return list.empty() ? "none" : list;
}

// Ground and Unclassified have names of their own because they come from the default rule; for
// classes the caller chose, `kept` is listed, as in "classes 2, 6".
std::string Chosen(const Selection& selection) {
    switch (selection.choice) {
        case Choice::Ground:
            return "ground (class 2)";
        case Choice::Unclassified:
            return "unclassified";
        case Choice::All:
            return "all classes";
        case Choice::Chosen:
            break;
    }
    std::string list;
    std::size_t n = 0;
    for (std::size_t c = 0; c < 256; ++c) {
        if (!selection.kept[c]) continue;
        list += (n++ == 0 ? "" : ", ") + std::to_string(c);
    }
    return (n == 1 ? "class " : "classes ") + list;
}

std::string Summary(const Selection& selection, std::size_t kept, std::size_t total) {
    const bool every = selection.choice == Choice::Unclassified || selection.choice == Choice::All;
    // Withheld points are part of the total but not of those kept, so a single one is enough to
    // get the longer form, such as "all classes: 4,970 of 5,000 points, 30 withheld left out".
    if (every && kept == total) return "all " + GroupedCount(total) + (total == 1 ? " point" : " points");
    std::string summary = Chosen(selection) + ": " + GroupedCount(kept) + " of " + GroupedCount(total) +
                          (total == 1 ? " point" : " points");
    if (selection.withheld != 0) summary += ", " + GroupedCount(selection.withheld) + " withheld left out";
    return summary;
}

[[noreturn]] void TooLarge(const std::string& name) {
    Fail(name + " is too large: more than 4 GiB of point text; choose fewer classes or split it");
}

// Decodes the records of one chunk, appending the kept points' texts; the
// format's kind known as the code is compiled, for speed.
template <bool Extended>
void DecodeChunk(const unsigned char* records, std::size_t n, std::size_t length, std::uint64_t first,
                 Decoder& decoder, Selection& selection, PointList& points, std::vector<char>& buffer,
                 const std::string& name) {
    // The highest line number in this chunk is first + n, so one comparison here tells whether any
    // point needs its own check.
    const bool beyondLines = first + n > UINT32_MAX;
    // Room for the worst case, every record kept at its longest text, because the coordinate
    // writers do not check bounds.
    buffer.resize(n * decoder.longest);
    char* const begin = buffer.data();
    char* out = begin;
    // The texts are gathered in the buffer and appended after the loop, so a point's start is the
    // length of the text before this chunk plus its place in the buffer.
    std::size_t base = points.text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* record = records + i * length;
        std::size_t c = 0;
        if constexpr (Extended) {
            // In formats 6 to 10 the flags have byte 15 and the class all of byte 16. The older
            // formats pack both into byte 15, with withheld as the top bit and the class in the
            // low five, which limits it to 31. A withheld point is left out of the class counts
            // and cannot trigger the switch to ground.
            if ((record[15] & 0x04) != 0) {
                ++selection.withheld;
                continue;
            }
            c = record[16];
        } else {
            if ((record[15] & 0x80) != 0) {
                ++selection.withheld;
                continue;
            }
            c = record[15] & 0x1F;
        }
        ++selection.count[c];
        if (selection.choice == Choice::Unclassified && c > 1) {
            // A classified file: the points so far are none of them ground.
            selection.choice = Choice::Ground;
            selection.kept.fill(false);
            selection.kept[2] = true;
            points.text.clear();
            points.start.clear();
            points.line.clear();
            // The texts of this chunk written so far are dropped along with the list, so the
            // buffer and `base` must start over too, or the later starts would point past their
            // texts. The current point goes on to the test below under the new rule.
            out = begin;
            base = 0;
        }
        if (!selection.kept[c]) continue;
        const std::uint64_t line = first + i + 1;
        if (beyondLines && line > UINT32_MAX) Fail(name + " holds more than 4,294,967,295 points; split it");
        points.start.push_back(static_cast<std::uint32_t>(base + std::size_t(out - begin)));
        points.line.push_back(static_cast<std::uint32_t>(line));
        out = WriteCoordinate(out, decoder.axis[0], I32(record), decoder.scratch);
        *out++ = ' ';
        out = WriteCoordinate(out, decoder.axis[1], I32(record + 4), decoder.scratch);
        *out++ = ' ';
        out = WriteCoordinate(out, decoder.axis[2], I32(record + 8), decoder.scratch);
        // No number and no code: the point's text as AppendPoint makes it.
        *out++ = '\n';
        *out++ = '\n';
        *out++ = '\n';
    }
    // Checked once for the chunk. Starts too large for 32 bits may have been stored above, but the
    // read fails here before the text is appended.
    if (base + std::size_t(out - begin) > UINT32_MAX) TooLarge(name);
    points.text.append(begin, out);
}

void DecodeChunk(const unsigned char* records, std::size_t n, std::size_t length, std::uint64_t first,
                 Decoder& decoder, Selection& selection, PointList& points, std::vector<char>& buffer,
                 const std::string& name) {
    if (decoder.extended) {
        DecodeChunk<true>(records, n, length, first, decoder, selection, points, buffer, name);
    } else {
        DecodeChunk<false>(records, n, length, first, decoder, selection, points, buffer, name);
    }
}

// Room for the points by the first chunk's share of them, so that the lists
// seldom move while they grow.
void Reserve(PointList& points, std::size_t read, std::uint64_t count) {
    const std::size_t kept = points.start.size();
    if (kept == 0) return;
    // At most one a record and 4 GiB of text, so that every conversion is in range.
    const double share = double(count) / double(read) * 1.01;
    const double expected = std::min(double(kept) * share, double(count));
    points.start.reserve(std::size_t(expected));
    points.line.reserve(std::size_t(expected));
    points.text.reserve(std::size_t(std::min(double(points.text.size()) * share, double(UINT32_MAX))));
}

}  // namespace

std::string GroupedCount(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in "1234567" that is before the
        // 2, with six left, and before the 5, with three left, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Accepts "all" in any case, or a list such as "2, 6" with spaces around the numbers. An empty
// item is an error, so an empty text, "2,,6" and "2," all fail; a repeated number has no further
// effect.
LasClasses ParseLasClasses(std::string_view text) {
    LasClasses classes;
    if (Lower(text) == "all") {
        classes.byDefault = false;
        classes.all = true;
        return classes;
    }
    // The whole text is kept for the message, since `text` is shortened as its items are read.
    const std::string all(text);
    while (true) {
        const std::size_t comma = std::min(text.find(','), text.size());
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The end must be reached, or "2x" would pass as 2. Signs are refused as well, because
        // std::from_chars takes none for an unsigned type, and numbers too large for it come back
        // as an error.
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || value > 255) {
            Fail("the classes \"" + all + "\" are not \"all\" or class numbers 0 to 255 separated by commas: \"" +
                 std::string(item) + "\" is not a class number");
        }
        classes.chosen[value] = true;
        if (comma == text.size()) break;
        text.remove_prefix(comma + 1);
    }
    classes.byDefault = false;
    return classes;
}

namespace {

void Open(LasFile& las) {
    // Judged by the name before the file is touched, so a .laz path gets the advice to decompress
    // even if no such file exists.
    if (Lower(las.file.extension().string()) == ".laz") Compressed(las.name, "its name ends in .laz");
    std::error_code error;
    if (!fs::is_regular_file(las.file, error)) Fail(las.name + ": no such file");
    las.size = fs::file_size(las.file, error);
    las.in.open(las.file, std::ios::binary);
    if (error || !las.in.is_open()) Fail(las.name + ": cannot be read");
}

}  // namespace

LasPoints ReadLasChunks(const fs::path& file, const LasClasses& classes, const LasChunkTaker& take) {
    LasFile las{file, file.string(), {}, 0};
    Open(las);
    const Header header = ReadHeader(las);
    LasPoints result;
    // Comes before the size check below, because the points of a compressed file take fewer bytes
    // than the header's count implies and would be reported as cut short instead of compressed.
    result.crs = ReadRecords(las, header);
    const std::size_t length = header.recordLength;
    // Divides rather than multiplying the count by the length, which could wrap for a damaged
    // 64-bit count. Once this holds, every chunk read below lies within the file.
    if (header.pointOffset > las.size || header.count > (las.size - header.pointOffset) / length) {
        CutShort(las, "its header gives " + GroupedCount(header.count) + " points of " + std::to_string(length) +
                          " bytes from byte " + std::to_string(header.pointOffset));
    }
    if (header.count == 0) Fail(las.name + " holds no point: its header gives 0 point records");
    if (std::uint64_t(std::size_t(header.count)) != header.count) {
        Fail(las.name + " holds " + GroupedCount(header.count) +
             " points, more than this build can count; split it");
    }
    result.total = std::size_t(header.count);

    Decoder decoder;
    decoder.extended = header.format >= 6;
    // The two spaces between the coordinates and the three newlines after them.
    decoder.longest = 5;
    for (std::size_t k = 0; k < 3; ++k) {
        decoder.axis[k] = AxisOf(header.scale[k], header.offset[k]);
        decoder.longest += decoder.axis[k].longest;
    }
    Selection selection = SelectionOf(classes);
    const std::size_t perChunk = std::max<std::size_t>(1, ChunkBytes / length);
    std::vector<unsigned char> chunk(perChunk * length);
    std::vector<char> buffer;
    PointList points;
    points.columns = "XYZ";
    for (std::uint64_t first = 0; first < header.count; first += perChunk) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(perChunk, header.count - first));
        ReadAt(las, header.pointOffset + first * length, chunk.data(), n * length);
        if (take) {
            // One list for every chunk, its room kept.
            points.text.clear();
            points.start.clear();
            points.line.clear();
            DecodeChunk(chunk.data(), n, length, first, decoder, selection, points, buffer, las.name);
            result.kept += points.start.size();
            // Called for every chunk, even one that kept nothing, and before it is known whether
            // the file keeps any point at all. The starts are relative to this chunk's text, while
            // the line numbers run through the whole file. The list is cleared and filled again
            // for the next chunk.
            take(points);
            continue;
        }
        DecodeChunk(chunk.data(), n, length, first, decoder, selection, result.points, buffer, las.name);
        // Only after the first chunk, and only if more follow, since the estimate is made from
        // that chunk's share.
        if (first == 0 && n < header.count) Reserve(result.points, n, header.count);
    }
    result.points.columns = "XYZ";
    if (!take) result.kept = result.points.start.size();
    if (result.kept == 0) {
        Fail(las.name + " holds no point to read: " + Chosen(selection) + " keeps none of its " +
             GroupedCount(result.total) + " points (its classes: " + ClassList(selection) +
             (selection.withheld != 0 ? "; " + GroupedCount(selection.withheld) + " withheld" : "") +
             "); choose the classes to read, or all");
    }
    result.selection = Summary(selection, result.kept, result.total);
    return result;
}

LasPoints ReadLasFile(const fs::path& file, const LasClasses& classes) { return ReadLasChunks(file, classes, {}); }

// The count the header states, without checking that the records are there. It gives 0 instead of
// failing where the file is missing, compressed by name or header, or has a header that ReadHeader
// refuses, so 0 does not tell these from an empty file.
std::uint64_t LasPointCount(const fs::path& file) {
    LasFile las{file, file.string(), {}, 0};
    std::error_code error;
    if (Lower(file.extension().string()) == ".laz" || !fs::is_regular_file(file, error)) return 0;
    las.size = fs::file_size(file, error);
    las.in.open(file, std::ios::binary);
    if (error || !las.in.is_open()) return 0;
    try {
        return ReadHeader(las).count;
    } catch (const HostError&) {
        return 0;
    }
}

// Reads the header and the records but no points, so a file whose points are cut short can still
// give its coordinate system. Unlike LasPointCount it lets errors through; an empty result means
// that no usable record was found.
std::string LasCrs(const fs::path& file) {
    LasFile las{file, file.string(), {}, 0};
    Open(las);
    return ReadRecords(las, ReadHeader(las));
}

}  // namespace scarpix::host
