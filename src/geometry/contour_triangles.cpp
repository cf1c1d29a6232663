#include "geometry/contour_triangles.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/run_end.h"

namespace scarpix {

namespace {

struct HeightRange {
    double zmin;
    double zmax;
};

// The comparisons run in this order, with <=, so that of equal heights the
// same corner wins as always (it only matters for the sign of a zero).
HeightRange HeightsOf(const Triangle<double>& t) {
    double zmin = t.p1.z;
    if (t.p3.z <= zmin) zmin = t.p3.z;
    if (t.p2.z <= zmin) zmin = t.p2.z;
    double zmax = t.p1.z;
    if (t.p1.z <= t.p3.z) zmax = t.p3.z;
    if (zmax <= t.p2.z) zmax = t.p2.z;
    return {zmin, zmax};
}

// Distance between neighbouring doubles in the binade of a magnitude m; no
// double of magnitude m or less has a wider gap to the next one above it.
double SpacingAt(double m) {
    constexpr double largest = std::numeric_limits<double>::max();
    return m < largest ? std::nextafter(m, largest) - m : m - std::nextafter(m, 0.0);
}

std::string Shown(double value) {
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// The levels of a triangle run from firstLevel to zmax by adding dz; they
// would stop moving where dz is no more than half the spacing of the
// doubles there. Every level lies within the larger magnitude of the two
// ends, so checking that magnitude finds every such triangle at once,
// before anything is written.
void CheckLevelsMove(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles) {
    for (std::int32_t t = 1; t <= count; ++t) {
        const HeightRange range = HeightsOf(triangles[t]);
        if (range.zmin == range.zmax) continue;
        const double firstLevel = FirstContourLevel(range.zmin, dz);
        if (!(firstLevel <= range.zmax)) continue;
        const double largest = std::fmax(std::fabs(firstLevel), std::fabs(range.zmax));
        if (dz <= SpacingAt(largest) * 0.5) {
            ReportFailure(FailureKind::InvalidParameter, {},
                          "contour interval " + Shown(dz) + " is too small for the heights near " + Shown(largest) +
                              ": adding it would no longer change the level");
        }
    }
}

}  // namespace

void CheckContourInterval(double dz) {
    if (!(std::isfinite(dz) && dz > 0.0 && std::isfinite(1.0 / dz))) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      "contour interval " + Shown(dz) + " is not a positive finite number");
    }
}

double FirstContourLevel(double zmin, double dz) {
    const double q = zmin * (1.0 / dz);
    // Multiples of dz this dense lie closer together than the doubles near
    // zmin: zmin itself is the nearest one there is.
    if (!std::isfinite(q)) return zmin;
    const double a = std::trunc(q);
    if (zmin - a * dz == 0.0) return zmin;
    // The multiple stays a double: exactly the integer value wherever it
    // fits 32 bits, and no overflow beyond. Adding 0.0 makes -0 a plain 0.
    const double n = (zmin > 0.0 ? a + 1.0 : a) + 0.0;
    return n * dz;
}

bool CutTriangleAtLevel(const Triangle<double>& triangle, double level, Segment& segment) {
    const std::array<const Corner<double>*, 3> corners{&triangle.p1, &triangle.p2, &triangle.p3};
    std::array<Corner<double>, 2> found{};
    std::size_t count = 0;
    for (const Corner<double>* corner : corners) {
        if (count < 2 && corner->z == level) found[count++] = {corner->x, corner->y, level};
    }
    for (std::size_t e = 0; e < 3 && count < 2; ++e) {
        const Corner<double>& a = *corners[e];
        const Corner<double>& b = *corners[(e + 1) % 3];
        if (a.z == b.z) continue;
        // An edge ending on the level adds nothing: its corner is collected
        // already, and r may come out just short of 1 and add a point beside
        // it in place of the true crossing.
        if (a.z == level || b.z == level) continue;
        const double r = (level - a.z) * (1.0 / (b.z - a.z));
        if (r < 1.0 && r > 0.0) found[count++] = {a.x + r * (b.x - a.x), a.y + r * (b.y - a.y), level};
    }
    if (count < 2) return false;
    segment = {found[0], found[1]};
    return true;
}

double CutToSixDecimals(double value) {
    // Whole parts held as doubles: the same values as 32-bit integers where
    // they fit, no overflow beyond. Adding 0.0 makes -0 a plain 0.
    const double k = std::trunc(value) + 0.0;
    const double m = std::trunc((value - k) * 1000000.0) + 0.0;
    return k + m * 0.000001;
}

void CheckContourLevels(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles) {
    CheckContourInterval(dz);
    CheckLevelsMove(dz, count, triangles);
}

bool CutTriangles(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles,
                  ContourPosition& position, SegmentBuffer& buffer) {
    for (; position.triangle <= count; ++position.triangle, position.levelsBegun = false) {
        const Triangle<double>& triangle = triangles[position.triangle];
        const HeightRange range = HeightsOf(triangle);
        if (range.zmin == range.zmax) continue;
        if (!position.levelsBegun) {
            position.level = FirstContourLevel(range.zmin, dz);
            position.levelsBegun = true;
        }
        // Levels by repeated addition, not by multiplication: the level
        // values, and so which corners lie on them, depend on it.
        while (position.level <= range.zmax) {
            if (buffer.Full()) return false;
            Segment segment;
            if (CutTriangleAtLevel(triangle, position.level, segment)) buffer.Add(segment);
            position.level += dz;
        }
    }
    return true;
}

}  // namespace scarpix
