// The side of a line a point lies on, decided exactly: a filter in double
// precision that settles all but nearly collinear points, then the
// determinant as an exact sum of error-free products (each product split
// into its rounded value and its error by std::fma) and sums.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace scarpix::host::survey {

namespace exact_orient_detail {

// a + b = sum + error exactly (round to nearest, no wider intermediates).
inline void TwoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

// The terms' exact sum as a nonoverlapping expansion of increasing
// magnitude (zeros dropped): its last component has the sum's sign.
template <std::size_t N>
int SignOfSum(const std::array<double, N>& terms) {
    std::array<double, N> expansion{};
    std::size_t size = 0;
    for (const double term : terms) {
        double carry = term;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            double sum = 0;
            double error = 0;
            TwoSum(carry, expansion[i], sum, error);
            if (error != 0) expansion[kept++] = error;
            carry = sum;
        }
        if (carry != 0) expansion[kept++] = carry;
        size = kept;
    }
    if (size == 0) return 0;
    return expansion[size - 1] > 0 ? 1 : -1;
}

}  // namespace exact_orient_detail

/// The sign of (b - a) x (c - a): 1 when c lies left of the line from a to
/// b (a, b, c counter-clockwise), -1 right of it, 0 on it, exactly for
/// finite coordinates whose products neither overflow nor fall below the
/// normal range (|coordinates| within 1e-140 .. 1e140, or zero).
inline int Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    // The filter's bound: the rounding of the expression above can reach no
    // more than (3 + 16 eps) eps (|left| + |right|), eps = 2^-53.
    constexpr double Eps = 0x1.0p-53;
    constexpr double Bound = (3.0 + 16.0 * Eps) * Eps;
    const double bound = Bound * (std::fabs(left) + std::fabs(right));
    if (det > bound) return 1;
    if (-det > bound) return -1;
    // det = ax by - ax cy - cx by - ay bx + ay cx + cy bx, every product
    // as its rounded value and its exact error.
    const std::array<std::array<double, 2>, 6> products{
        {{ax, by}, {-ax, cy}, {-cx, by}, {-ay, bx}, {ay, cx}, {cy, bx}}};
    std::array<double, 12> terms{};
    for (std::size_t i = 0; i < products.size(); ++i) {
        const double p = products[i][0] * products[i][1];
        terms[2 * i] = p;
        terms[2 * i + 1] = std::fma(products[i][0], products[i][1], -p);
    }
    return exact_orient_detail::SignOfSum(terms);
}

}  // namespace scarpix::host::survey
