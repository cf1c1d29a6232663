/*
 * Makes the small pieces of text that messages and drawings are built from: counts, XML text,
 * letter case and numbers. XmlEscaped and IsXmlText both step through the bytes by
 * XmlCharacterLength, so they agree on what XML can hold. The number functions differ in their
 * treatment of trailing zeros and of values that are not finite.
 */
#include "host/base/host_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace scarpix::host {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// The length of the UTF-8 sequence of a character XML holds at `at`; 0 for
// a byte that starts none (a control character, a byte that is no UTF-8).
std::size_t XmlCharacterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return first >= 0x20 || first == '\t' || first == '\n' || first == '\r' ? 1 : 0;
    // Bytes 0x80 to 0xC1 give 0: they are continuation bytes, or would start an overlong form of
    // two bytes.
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) return 0;
    // The shift leaves just the payload bits of the first byte. For E2 82 AC the code grows from
    // 0x2 to 0x82 to 0x20AC, the euro sign.
    std::uint32_t code = first & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length: the smallest code that needs so many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < least[length] || code > 0x10FFFF || surrogate || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = XmlCharacterLength(text, at);
        // Only one byte is skipped, so the scan picks up again at the next valid character. A
        // cut-off E2 82 therefore gives two replacement characters.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // Looking at one byte is enough, since a longer sequence starts at 0xC2 or above and falls
        // to the default.
        switch (text[at]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Written literally, these three would be turned into spaces when an XML parser
            // normalizes an attribute value.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

bool IsXmlText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = XmlCharacterLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The longest such text has 24 characters, as in -2.2250738585072014e-308, so the buffer suffices.
std::string ShortestText(double value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string ShortDecimal(double value, int decimals) {
    // Room for every digit of the largest double and the decimals asked.
    char text[512];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0,
                                                       std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return "0";
    std::string result(text, written.ptr);
    // Without a point the zeros are digits that count: 100 must not become 1. With two decimals,
    // 2.50 becomes 2.5, 3.00 becomes 3, and -0.001 goes from -0.00 to -0 and then to 0.
    if (result.find('.') != std::string::npos) {
        result.erase(result.find_last_not_of('0') + 1);
        if (result.back() == '.') result.pop_back();
    }
    return result == "-0" ? "0" : result;
}

std::string FixedDecimal(double value, int decimals) {
    if (!std::isfinite(value)) return "not known";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    // Drops the sign only when no other digit than 0 is left: -0.000 loses it, -0.010 keeps it.
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
    return result;
}

}  // namespace scarpix::host
