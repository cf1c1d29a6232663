#include "exchange/free_format_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/run_end.h"
#include "exchange/exchange_file.h"

namespace scarpix {

namespace {

constexpr std::size_t LongestMantissa = 30;  // sign and digits before the exponent
constexpr int ExponentLimit = 100000;        // beyond any double; keeps the sum in range

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsSeparator(char c) { return IsBlank(c) || c == ',' || c == '/'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the items come from: the text of one record or command line.
struct Scanner {
    std::string_view text;
    std::size_t position = 0;
    std::string_view source;
};

bool AtEndOfText(const Scanner& scanner) { return scanner.position >= scanner.text.size(); }

// Skips blanks; false when the text ends. A read that goes on over further
// records takes the end of one as a blank.
bool SkipBlanks(Scanner& scanner) {
    while (!AtEndOfText(scanner) && IsBlank(scanner.text[scanner.position])) ++scanner.position;
    return !AtEndOfText(scanner);
}

// A number as written: sign, digits with the decimal point, decimal exponent.
// Held without allocation, since files of millions of numbers are read.
struct NumberText {
    bool negative = false;
    char digits[LongestMantissa];  // all mantissa digits, leading zeros included
    std::size_t digitCount = 0;    // a count beyond LongestMantissa is a failure
    std::size_t pointAt = 0;       // digits before the decimal point
    int exponent = 0;              // power of ten applied to the mantissa
};

std::string_view Digits(const NumberText& number) {
    return {number.digits, std::min(number.digitCount, LongestMantissa)};
}

[[noreturn]] void Malformed(const Scanner& scanner, FailureKind kind) {
    ReportFailure(kind, std::string(scanner.source));
}

// Parses the number at the scanner position and checks that a separator or
// the end of the text follows.
NumberText ParseNumber(Scanner& scanner) {
    const std::string_view text = scanner.text;
    std::size_t at = scanner.position;
    NumberText number;
    std::size_t signLength = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        number.negative = text[at] == '-';
        signLength = 1;
        ++at;
    }
    bool seenPoint = false;
    while (at < text.size()) {
        const char c = text[at];
        if (IsDigit(c)) {
            if (number.digitCount < LongestMantissa) number.digits[number.digitCount] = c;
            ++number.digitCount;
            if (!seenPoint) ++number.pointAt;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
        ++at;
    }
    if (number.digitCount == 0 || signLength + number.digitCount > LongestMantissa) {
        Malformed(scanner, FailureKind::MalformedNumber);
    }
    if (at < text.size()) {
        const char c = text[at];
        const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        if (letter || c == '+' || c == '-') {
            ++at;
            bool negativeExponent = false;
            if (letter && at < text.size() && (text[at] == '+' || text[at] == '-')) {
                negativeExponent = text[at] == '-';
                ++at;
            } else if (!letter) {
                negativeExponent = c == '-';
            }
            if (at >= text.size() || !IsDigit(text[at])) Malformed(scanner, FailureKind::MalformedNumber);
            int exponent = 0;
            while (at < text.size() && IsDigit(text[at])) {
                exponent = std::min(ExponentLimit, exponent * 10 + (text[at] - '0'));
                ++at;
            }
            number.exponent = negativeExponent ? -exponent : exponent;
        }
    }
    if (at < text.size() && !IsSeparator(text[at])) {
        Malformed(scanner, FailureKind::NoSeparatorAfterNumber);
    }
    scanner.position = at;
    return number;
}

// Decimal exponent of the leading non-zero digit (1.5 gives 0, 0.05 gives
// -2); nothing when every digit is zero.
std::optional<long> LeadingExponent(const NumberText& number) {
    const std::size_t first = Digits(number).find_first_not_of('0');
    if (first == std::string_view::npos) return std::nullopt;
    return static_cast<long>(number.pointAt) - static_cast<long>(first) - 1 + number.exponent;
}

template <typename Real>
Real ToReal(const NumberText& number, const Scanner& scanner) {
    const std::optional<long> leading = LeadingExponent(number);
    if (!leading) return number.negative ? -Real(0) : Real(0);
    // Normalised text for the conversion: 0.DIGITS e(exponent + point).
    char normal[3 + LongestMantissa + 1 + 24];
    char* at = normal;
    if (number.negative) *at++ = '-';
    *at++ = '0';
    *at++ = '.';
    const std::string_view digits = Digits(number);
    at = std::copy(digits.begin(), digits.end(), at);
    *at++ = 'e';
    at = std::to_chars(at, normal + sizeof normal, static_cast<long>(number.pointAt) + number.exponent).ptr;
    Real value{};
    const auto [end, error] = std::from_chars(normal, at, value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        if (*leading > 0) Malformed(scanner, FailureKind::NumberOutOfRange);
        return number.negative ? -Real(0) : Real(0);  // too small for the type
    }
    if (error != std::errc()) Malformed(scanner, FailureKind::MalformedNumber);
    return value;
}

// The number truncated toward zero, exactly from its digits.
std::int32_t ToInteger(const NumberText& number, const Scanner& scanner) {
    const std::optional<long> leading = LeadingExponent(number);
    if (!leading || *leading < 0) return 0;
    if (*leading > 9) Malformed(scanner, FailureKind::IntegerOutOfRange);
    const std::string_view digits = Digits(number);
    const std::size_t first = digits.find_first_not_of('0');
    std::int64_t magnitude = 0;
    for (long power = *leading, k = static_cast<long>(first); power >= 0; --power, ++k) {
        const int digit = k < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0;
        magnitude = magnitude * 10 + digit;
    }
    const std::int64_t value = number.negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        Malformed(scanner, FailureKind::IntegerOutOfRange);
    }
    return static_cast<std::int32_t>(value);
}

// A text item: quoted (doubled quotes stand for one) or up to a separator.
std::string ParseText(Scanner& scanner) {
    const std::string_view text = scanner.text;
    std::size_t at = scanner.position;
    std::string value;
    const char quote = text[at];
    if (quote == '\'' || quote == '"') {
        ++at;
        while (at < text.size()) {
            if (text[at] == quote) {
                if (at + 1 < text.size() && text[at + 1] == quote) {
                    value.push_back(quote);
                    at += 2;
                    continue;
                }
                ++at;
                break;
            }
            value.push_back(text[at++]);
        }
    } else {
        while (at < text.size() && !IsSeparator(text[at])) value.push_back(text[at++]);
    }
    scanner.position = at;
    return value;
}

// Reads one value of the item's type at the scanner position.
void ParseValue(Scanner& scanner, const ReadItem& item) {
    if (const TextTarget* target = std::get_if<TextTarget>(&item)) {
        std::string value = ParseText(scanner);
        value.resize(target->length, ' ');
        *target->text = std::move(value);
        return;
    }
    const NumberText number = ParseNumber(scanner);
    if (std::int32_t* const* integer = std::get_if<std::int32_t*>(&item)) {
        **integer = ToInteger(number, scanner);
    } else if (float* const* single = std::get_if<float*>(&item)) {
        **single = ToReal<float>(number, scanner);
    } else {
        **std::get_if<double*>(&item) = ToReal<double>(number, scanner);
    }
}

// A repeat count r* at the position, if there is one; the scanner moves past
// the star. Zero is a failure.
std::optional<std::int64_t> ParseRepeatCount(Scanner& scanner) {
    std::size_t at = scanner.position;
    std::int64_t count = 0;
    while (at < scanner.text.size() && IsDigit(scanner.text[at])) {
        count =
            std::min<std::int64_t>(count * 10 + (scanner.text[at] - '0'), std::numeric_limits<std::int32_t>::max());
        ++at;
    }
    if (at == scanner.position || at >= scanner.text.size() || scanner.text[at] != '*') return std::nullopt;
    if (count == 0) Malformed(scanner, FailureKind::ZeroRepeatCount);
    scanner.position = at + 1;
    return count;
}

// Reads the items from progress.itemsDone on. The text can end only where
// no repeat is pending (a repeat count gives all its values at once), so the
// place reached in the items and whether the comma after the last one was
// passed are all that a read going on over the next record needs.
ReadOutcome ReadItems(Scanner& scanner, std::span<const ReadItem> items, FreeFormatProgress& progress) {
    std::int64_t repeatsLeft = 0;
    bool repeatIsEmpty = false;
    std::string repeatedValue;  // the value text that a repeat count stands for
    for (; progress.itemsDone < items.size(); ++progress.itemsDone) {
        const ReadItem& item = items[progress.itemsDone];
        if (repeatsLeft > 0) {
            --repeatsLeft;
            if (!repeatIsEmpty) {
                Scanner repeated{repeatedValue, 0, scanner.source};
                ParseValue(repeated, item);
            }
            continue;
        }
        // One comma between items belongs to the separator; a comma at the
        // very start of the read is an empty first item.
        if (!progress.commaPassed) {
            if (!SkipBlanks(scanner)) return ReadOutcome::EndOfInput;
            if (progress.itemsDone > 0 && scanner.text[scanner.position] == ',') {
                ++scanner.position;
                progress.commaPassed = true;
            }
        }
        if (!SkipBlanks(scanner)) return ReadOutcome::EndOfInput;
        progress.commaPassed = false;
        const char next = scanner.text[scanner.position];
        if (next == ',') continue;  // empty item: keeps its value
        if (next == '/') return ReadOutcome::Complete;
        if (const std::optional<std::int64_t> count = ParseRepeatCount(scanner)) {
            repeatsLeft = *count - 1;
            repeatIsEmpty = AtEndOfText(scanner) || IsSeparator(scanner.text[scanner.position]);
            if (repeatIsEmpty) continue;
            const std::size_t start = scanner.position;
            ParseValue(scanner, item);
            repeatedValue.assign(scanner.text.substr(start, scanner.position - start));
            continue;
        }
        ParseValue(scanner, item);
    }
    return ReadOutcome::Complete;
}

}  // namespace

ReadOutcome ReadFreeFormat(std::string_view text, std::initializer_list<ReadItem> items, std::string_view source) {
    FreeFormatProgress progress;
    return ReadFreeFormatRecord(text, {items.begin(), items.size()}, progress, source);
}

ReadOutcome ReadFreeFormatRecord(std::string_view record, std::span<const ReadItem> items,
                                 FreeFormatProgress& progress, std::string_view source) {
    Scanner scanner{record, 0, source};
    return ReadItems(scanner, items, progress);
}

ReadOutcome ReadFreeFormat(InputFile& file, std::initializer_list<ReadItem> items) {
    FreeFormatProgress progress;
    while (ReadRecord(file, file.record)) {
        if (ReadFreeFormatRecord(file.record, {items.begin(), items.size()}, progress, file.path) ==
            ReadOutcome::Complete) {
            return ReadOutcome::Complete;
        }
    }
    return ReadOutcome::EndOfInput;
}

std::vector<std::string_view> FreeFormatItemTexts(std::string_view record, std::size_t count,
                                                  std::string_view source) {
    Scanner scanner{record, 0, source};
    std::vector<std::string_view> texts;
    const auto skipValue = [&scanner] {
        const std::size_t start = scanner.position;
        while (!AtEndOfText(scanner) && !IsSeparator(scanner.text[scanner.position])) ++scanner.position;
        return scanner.text.substr(start, scanner.position - start);
    };
    // The separators as ReadItems passes them.
    while (texts.size() < count && SkipBlanks(scanner)) {
        if (!texts.empty() && scanner.text[scanner.position] == ',') {
            ++scanner.position;
            if (!SkipBlanks(scanner)) break;
        }
        const char next = scanner.text[scanner.position];
        if (next == '/') break;
        if (next == ',') {
            texts.emplace_back();
            continue;
        }
        const std::optional<std::int64_t> repeat = ParseRepeatCount(scanner);
        const std::string_view value = skipValue();
        const std::size_t times =
            std::min<std::size_t>(static_cast<std::size_t>(repeat.value_or(1)), count - texts.size());
        texts.insert(texts.end(), times, value);
    }
    return texts;
}

void ReadFreeFormatRequired(std::string_view text, std::span<const ReadItem> items, std::string_view source) {
    FreeFormatProgress progress;
    if (ReadFreeFormatRecord(text, items, progress, source) == ReadOutcome::EndOfInput) {
        ReportFailure(FailureKind::EndOfInput, std::string(source));
    }
}

void ReadFreeFormatRequired(std::string_view text, std::initializer_list<ReadItem> items, std::string_view source) {
    ReadFreeFormatRequired(text, std::span<const ReadItem>(items.begin(), items.size()), source);
}

}  // namespace scarpix
