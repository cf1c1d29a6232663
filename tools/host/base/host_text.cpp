#include "host/base/host_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace scarpix::host {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
    return result;
}

}  // namespace scarpix::host
