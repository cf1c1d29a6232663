/*
 * Turns normalised values into colours and raw values into round steps and readable counts. Both
 * colour functions run through Ramp, which picks and mixes two neighbouring stops, and end in Hex.
 * The number helpers compare with small tolerances, so a value off by a rounding error is treated
 * as the round number it stands for.
 */
#include "host/drawing/scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace scarpix::host::drawing {

namespace {

struct Rgb {
    double r, g, b;
};

std::string Hex(const Rgb& c) {
    // Exactly seven characters and the terminator; the clamp in channel keeps each part to two
    // digits.
    char text[8];
    const auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

Rgb Mix(const Rgb& a, const Rgb& b, double f) {
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

// Evenly spaced stops from 0 to 1, interpolated in sRGB.
template <std::size_t N>
Rgb Ramp(const std::array<Rgb, N>& stops, double t) {
    // The finite test must come before the clamp, which would let NaN through. Infinities also
    // land in the middle, not at an end.
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    const double at = t * double(N - 1);
    // The cap leaves a stop to the right at t = 1, where the fraction becomes 1 and yields the
    // last stop. With five stops, t = 0.8 gives 3.2: a fifth of the way from stop 3 to stop 4.
    const std::size_t i = std::min(std::size_t(at), N - 2);
    return Mix(stops[i], stops[i + 1], at - double(i));
}

}  // namespace

// Readable by colour-blind readers; lightened so that contour lines and
// labels stay legible in print.
std::string HeightColour(double t) {
    static const std::array<Rgb, 11> viridis = {{{68, 1, 84},
                                                 {72, 36, 117},
                                                 {65, 68, 135},
                                                 {53, 95, 141},
                                                 {42, 120, 142},
                                                 {33, 145, 140},
                                                 {34, 168, 132},
                                                 {68, 191, 112},
                                                 {122, 209, 81},
                                                 {189, 223, 38},
                                                 {253, 231, 37}}};
    return Hex(Mix(Ramp(viridis, t), {255, 255, 255}, 0.35));
}

std::string DepthColour(double t) {
    static const std::array<Rgb, 5> diverging = {
        {{33, 102, 172}, {146, 197, 222}, {247, 247, 247}, {244, 165, 130}, {178, 24, 43}}};
    // Shifts -1..1 to 0..1, so a depth of zero falls exactly on the near-white middle stop.
    return Hex(Ramp(diverging, (t + 1) / 2));
}

double NiceStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        // The slack keeps a value a hair above 2 from jumping to 5. Without such noise 3.2 gives 5
        // and 7 gives 10.
        if (factor * power >= value * (1 - 1e-9)) return factor * power;
    }
    return 10 * power;
}

double NiceBelow(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    // Tried from the largest down, so the first that fits is the answer: 37 gives 20.
    for (const double factor : {5.0, 2.0, 1.0}) {
        if (factor * power <= value * (1 + 1e-9)) return factor * power;
    }
    return power;
}

std::string Grouped(std::size_t count) {
    std::string digits = std::to_string(count), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three; the test on i prevents a
        // leading one for 100.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

int DecimalsOf(double step) {
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        // 0.25 passes through 0.25 and 2.5 before 25 is whole, giving 2.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return decimals;
    }
    return 6;
}

double SmallestGap(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double gap = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        // Values closer than the tolerance count as duplicates, and a gap of 0 means none found
        // yet.
        if (d > 1e-9 * std::max(1.0, std::fabs(values[i])) && (gap == 0 || d < gap)) gap = d;
    }
    return gap;
}

}  // namespace scarpix::host::drawing
