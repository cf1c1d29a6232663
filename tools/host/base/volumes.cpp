/*
 * Turns the two volumes of VOL, or two sums in double precision, into cut, fill and net as text.
 * Fields that VOL wrote keep their digits; only net is computed from them.
 */
#include "host/base/volumes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/base/host_text.h"

namespace scarpix::host {

StatedVolumes StateVolumes(const std::string& above, const std::string& below) {
    StatedVolumes v;
    v.cut = above;
    // The sign is dropped from the text, not from a number, so the digits stay as written:
    // "-3.250" gives fill "3.250", and with a cut of "12.500" net becomes "9.250".
    v.fill = !below.empty() && below.front() == '-' ? below.substr(1) : below;
    // A field of asterisks is no number: the volume did not fit.
    const auto number = [](const std::string& field) -> std::optional<double> {
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
        return value;
    };
    const std::optional<double> cut = number(v.cut);
    const std::optional<double> fill = number(v.fill);
    if (cut && fill) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", *cut - *fill);
        // A difference just below zero that rounds to zero still prints its sign, hence the
        // comparison of texts.
        v.net = std::string(text) == "-0.000" ? "0.000" : text;
    } else {
        v.net = "not known (a volume did not fit its field)";
    }
    return v;
}

StatedVolumes StateSums(double cut, double fill) {
    return {FixedDecimal(cut, 3), FixedDecimal(fill, 3), FixedDecimal(cut - fill, 3)};
}

}  // namespace scarpix::host
