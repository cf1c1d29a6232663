/*
 * Computes two kinds of test terrain with known shape: random points on a smooth hill, and a pad
 * given as triangles, points, breaklines and an exact volume. The pad functions take their corners
 * from one helper with one corner order, so index k means the same corner on the top and on the
 * toe, and their coordinates agree exactly.
 */
#include "support/survey_generator.h"

#include <cmath>

namespace scarpix::testing {
namespace {

// splitmix64: the same sequence everywhere, unlike the standard library's distributions.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // The shift keeps 53 bits, as many as a double holds exactly, so the largest result is 1 -
    // 2^-53 and never rounds up to 1.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
};

double Millimetres(double value) { return std::round(value * 1000) / 1000; }

// The corners of a rectangle grown by `grow` on every side, counter-clockwise.
void Rectangle(const Pad& pad, double grow, double height, Corner<double> (&corner)[4]) {
    const double x0 = pad.x - grow, y0 = pad.y - grow;
    const double x1 = pad.x + pad.width + grow, y1 = pad.y + pad.depth + grow;
    corner[0] = {x0, y0, height};
    corner[1] = {x1, y0, height};
    corner[2] = {x1, y1, height};
    corner[3] = {x0, y1, height};
}

}  // namespace

// u and v run from -0.5 to 0.5 over the square, so side must not be zero. The centre gives 112,
// the corner (x0, y0) about 99.52.
double HillHeight(double x, double y, double x0, double y0, double side) {
    const double u = (x - x0) / side - 0.5;
    const double v = (y - y0) / side - 0.5;
    return 100 + 12 * std::exp(-(u * u + v * v) / 0.08) + 3 * u - 2 * v;
}

std::vector<Corner<double>> HillSurvey(std::size_t count, double x0, double y0, double side, std::uint64_t seed) {
    Random random{seed};
    std::vector<Corner<double>> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each point takes three draws in the order x, y, noise; another order or an extra draw
        // changes the survey for a given seed.
        const double x = Millimetres(x0 + side * random.Unit());
        const double y = Millimetres(y0 + side * random.Unit());
        const double noise = 0.1 * random.Unit() - 0.05;
        // The height is taken at the rounded x and y, so rounding the position adds no error to
        // it.
        points.push_back({x, y, Millimetres(HillHeight(x, y, x0, y0, side) + noise)});
    }
    return points;
}

std::vector<Triangle<double>> PadTriangles(const Pad& pad) {
    Corner<double> top[4];
    Corner<double> toe[4];
    Rectangle(pad, 0, pad.top, top);
    Rectangle(pad, pad.Reach(), pad.toe, toe);
    std::vector<Triangle<double>> triangles{{top[0], top[1], top[2]}, {top[0], top[2], top[3]}};
    for (int side = 0; side < 4; ++side) {
        const int next = (side + 1) % 4;
        // The diagonal from toe[side] to top[next] splits the face; both halves run
        // counter-clockwise seen from above, like the top.
        triangles.push_back({toe[side], toe[next], top[next]});
        triangles.push_back({toe[side], top[next], top[side]});
    }
    return triangles;
}

std::vector<Corner<double>> PadPoints(const Pad& pad, std::size_t perSide) {
    std::vector<Corner<double>> points;
    for (const bool atTop : {true, false}) {
        Corner<double> corner[4];
        Rectangle(pad, atTop ? 0 : pad.Reach(), atTop ? pad.top : pad.toe, corner);
        for (int side = 0; side < 4; ++side) {
            const Corner<double>& a = corner[side];
            const Corner<double>& b = corner[(side + 1) % 4];
            for (std::size_t k = 0; k < perSide; ++k) {
                // t stays below 1, as the end corner is the next side's first point. With perSide
                // = 5 it takes 0, 0.2, 0.4, 0.6 and 0.8, and no corner appears twice.
                const double t = static_cast<double>(k) / static_cast<double>(perSide);
                points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z});
            }
        }
    }
    return points;
}

std::vector<std::vector<Corner<double>>> PadBreaklines(const Pad& pad) {
    Corner<double> top[4];
    Corner<double> toe[4];
    Rectangle(pad, 0, pad.top, top);
    Rectangle(pad, pad.Reach(), pad.toe, toe);
    std::vector<std::vector<Corner<double>>> lines{{top[0], top[1], top[2], top[3], top[0]},
                                                   {toe[0], toe[1], toe[2], toe[3], toe[0]}};
    for (int k = 0; k < 4; ++k) lines.push_back({top[k], toe[k]});
    return lines;
}

double PadVolumeAbove(const Pad& pad, double level) {
    const double height = pad.top - level;
    const double reach = height * pad.batter;
    // Integral of (width + 2bh)(depth + 2bh) over the depth h below the top, with b the batter.
    // For 10 x 20, height 2 and batter 1: 400 + 120 + 10.67 = 530.67.
    return pad.width * pad.depth * height + (pad.width + pad.depth) * reach * height +
           4.0 / 3.0 * height * reach * reach;
}

}  // namespace scarpix::testing
