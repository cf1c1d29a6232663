/*
 * Turns counts, words and numbers into the text the host shows. The functions keep no state;
 * StateVolumes alone judges its input, stating a net volume when both fields read as finite
 * numbers and a phrase in its place otherwise.
 */
#include "host/host_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace scarpix::host {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Changes A to Z alone, whatever the locale, so the bytes of other UTF-8 letters pass
        // through as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string ShortDecimal(double value, int decimals) {
    // Room for every digit of the largest double and the decimals asked.
    char text[512];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0,
                                                       std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return "0";
    std::string result(text, written.ptr);
    // The point must be there before zeros go, or 100 with no decimals would shrink to 1. With
    // three decimals 2.500 becomes 2.5, and -0.0004 goes from -0.000 through -0. to -0 and comes
    // out as 0.
    if (result.find('.') != std::string::npos) {
        result.erase(result.find_last_not_of('0') + 1);
        if (result.back() == '.') result.pop_back();
    }
    return result == "-0" ? "0" : result;
}

StatedVolumes StateVolumes(const std::string& above, const std::string& below) {
    StatedVolumes v;
    v.cut = above;
    v.fill = !below.empty() && below.front() == '-' ? below.substr(1) : below;
    // A field of asterisks is no number: the volume did not fit.
    const auto number = [](const std::string& field) -> std::optional<double> {
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        // The whole field must be a number: an empty field or one with trailing text gives none.
        if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
        return value;
    };
    const std::optional<double> cut = number(v.cut);
    const std::optional<double> fill = number(v.fill);
    if (cut && fill) {
        char text[64];
        // A cut of 20.000 and a fill field of -12.500, its sign dropped above, give a net of
        // 7.500.
        std::snprintf(text, sizeof text, "%.3f", *cut - *fill);
        v.net = std::string(text) == "-0.000" ? "0.000" : text;
    } else {
        v.net = "not known (a volume did not fit its field)";
    }
    return v;
}

}  // namespace scarpix::host
