// The orientation of three points decided exactly on their doubles: the
// determinant in floating point where its error bound settles the sign,
// else summed exactly from error-free products and sums (Dekker, Knuth) as
// a nonoverlapping expansion, whose largest part carries the sign. Needs
// -ffp-contract=off (the build has it): a fused multiply-add breaks the
// error-free transforms.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace scarpix::host::survey {
namespace exact {

// a + b = sum + error exactly.
inline void TwoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

// a = high + low, each of at most 26 significant bits.
inline void Split(double a, double& high, double& low) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
}

// a * b = product + error exactly.
inline void TwoProduct(double a, double b, double& product, double& error) {
    product = a * b;
    double aHigh = 0, aLow = 0, bHigh = 0, bLow = 0;
    Split(a, aHigh, aLow);
    Split(b, bHigh, bLow);
    error = aLow * bLow - (((product - aHigh * bHigh) - aLow * bHigh) - aHigh * bLow);
}

}  // namespace exact

/// The sign of the turn from a to b to c: 1 counter-clockwise (c left of
/// the line from a to b), -1 clockwise, 0 on one line. Exact for finite
/// coordinates whose differences' products neither overflow nor underflow
/// (any survey's: |differences| between 1e-140 and 1e140, or 0).
inline int Orientation(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    // Shewchuk's first bound, (3 + 16 eps) eps, eps = 2^-53.
    const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
    if (det > bound) return 1;
    if (-det > bound) return -1;
    if (left == 0 && right == 0) return 0;
    // Each difference exactly as a sum of two, each product of them as two.
    double d[4], e[4];
    exact::TwoSum(ax, -cx, d[0], e[0]);
    exact::TwoSum(by, -cy, d[1], e[1]);
    exact::TwoSum(ay, -cy, d[2], e[2]);
    exact::TwoSum(bx, -cx, d[3], e[3]);
    const std::array<double, 2> u{d[0], e[0]}, v{d[1], e[1]}, w{d[2], e[2]}, s{d[3], e[3]};
    std::array<double, 16> parts{};  // left - right, in increasing magnitude after growing
    std::size_t count = 0;
    const auto grow = [&](double term) {
        // Grow the nonoverlapping expansion by one term (Shewchuk's Grow-Expansion).
        for (std::size_t i = 0; i < count; ++i) exact::TwoSum(term, parts[i], term, parts[i]);
        parts[count++] = term;
    };
    for (const double x : u) {
        for (const double y : v) {
            double product = 0, error = 0;
            exact::TwoProduct(x, y, product, error);
            grow(error);
            grow(product);
        }
    }
    for (const double x : w) {
        for (const double y : s) {
            double product = 0, error = 0;
            exact::TwoProduct(x, y, product, error);
            grow(-error);
            grow(-product);
        }
    }
    for (std::size_t i = count; i-- > 0;) {
        if (parts[i] != 0) return parts[i] > 0 ? 1 : -1;
    }
    return 0;
}

}  // namespace scarpix::host::survey
