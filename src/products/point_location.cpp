#include "products/point_location.h"

#include <algorithm>
#include <limits>

#include "exchange/free_format_output.h"

namespace scarpix {

// Rounding a double to single precision relies on IEEE arithmetic: a value
// beyond the single range becomes an infinity, never undefined behaviour.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

namespace {

// `Difference` is the type in which the corner differences and the factor
// are held (float or double); everything else is evaluated in double and
// rounded once, when stored. Returns false for a triangle whose corners do
// not run counter-clockwise; its circle is then r2 = 0 centred at p1.
template <typename Difference>
bool CircleOf(const Triangle<float>& t, Circumcircle& circle) {
    const Difference dx2 = Difference(t.p2.x) - Difference(t.p1.x);
    const Difference dy2 = Difference(t.p2.y) - Difference(t.p1.y);
    const Difference dx3 = Difference(t.p3.x) - Difference(t.p1.x);
    const Difference dy3 = Difference(t.p3.y) - Difference(t.p1.y);
    // Twice the signed area: positive for counter-clockwise corners.
    const double d = double(dx2) * dy3 - double(dx3) * dy2;
    if (!(d > 0)) {
        circle = {t.p1.x, t.p1.y, 0.0f};
        return false;
    }
    const Difference f = Difference((1.0 / d) * 0.5);
    const double s2 = double(dx2) * dx2 + double(dy2) * dy2;
    const double s3 = double(dx3) * dx3 + double(dy3) * dy3;
    const double u = (s2 * dy3 - s3 * dy2) * f;
    const double v = (dx2 * s3 - dx3 * s2) * f;
    circle = {float(t.p1.x + u), float(t.p1.y + v), float(u * u + v * v)};
    return true;
}

// The four tests after the surface check: the circle pre-filter, then the
// point left of or on each directed edge. All comparisons are inclusive.
bool Contains(const Triangle<float>& t, const Circumcircle& c, double x, double y) {
    if (!(c.r2 > 0)) return false;
    const double ex = double(c.cx) - x;
    const double ey = double(c.cy) - y;
    if (!(ex * ex + ey * ey <= double(c.r2))) return false;
    const double x1 = t.p1.x, y1 = t.p1.y, x2 = t.p2.x, y2 = t.p2.y, x3 = t.p3.x, y3 = t.p3.y;
    if (!((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) >= 0)) return false;
    if (!((x3 - x2) * (y - y2) - (y3 - y2) * (x - x2) >= 0)) return false;
    return (x1 - x3) * (y - y3) - (y1 - y3) * (x - x3) >= 0;
}

// The trapezoid sum over the closed path a -> b -> g -> a: minus the signed
// area of the triangle a, b, g.
double TrapezoidSum(double xa, double ya, double xb, double yb, double xg, double yg) {
    return 0.5 * (xb - xa) * (yb + ya) + 0.5 * (xg - xb) * (yg + yb) + 0.5 * (xa - xg) * (ya + yg);
}

}  // namespace

CircumcircleTable BuildCircumcircleTable(const TriangleList& triangles, CircleArithmetic arithmetic) {
    CircumcircleTable table;
    table.circles.entries.resize(triangles.entries.size());
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        if (arithmetic == CircleArithmetic::DoubleSilent) {
            CircleOf<double>(triangles[t], table.circles[t]);
        } else if (!CircleOf<float>(triangles[t], table.circles[t])) {
            WriteConsoleRecord({"TRIANGLE ", t, " HAD DUPLICATE OR MISSING NODES",
                                "OR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED"});
        }
    }
    return table;
}

std::int32_t LocatePoint(const TriangleList& triangles, const CircumcircleTable& table, double x,
                         double y, std::int32_t startTriangle, const SurfaceFilter& filter) {
    const auto found = [&](std::int32_t t) {
        if (filter.surfaceFlag != nullptr && (*filter.surfaceFlag)[t] != filter.wanted) return false;
        return Contains(triangles[t], table.circles[t], x, y);
    };
    const std::int32_t count = triangles.Count();
    // The whole upward run from the start comes before the first step down.
    for (std::int32_t t = startTriangle; t <= count; ++t) {
        if (found(t)) return t;
    }
    for (std::int32_t t = std::min(startTriangle - 1, count); t >= 1; --t) {
        if (found(t)) return t;
    }
    return NoEntry;
}

double InterpolateHeight(const Triangle<float>& triangle, double x, double y) {
    const Corner<float>& p1 = triangle.p1;
    const Corner<float>& p2 = triangle.p2;
    const Corner<float>& p3 = triangle.p3;
    // Each weight is the area the point cuts off opposite its corner.
    const double w1 = TrapezoidSum(x, y, p2.x, p2.y, p3.x, p3.y);
    const double w2 = TrapezoidSum(p3.x, p3.y, p1.x, p1.y, x, y);
    const double w3 = TrapezoidSum(p1.x, p1.y, p2.x, p2.y, x, y);
    return (w3 * p3.z + w1 * p1.z + w2 * p2.z) * (1.0 / (w3 + w1 + w2));
}

float SampleHeight(const TriangleList& triangles, const CircumcircleTable& table, double x, double y,
                   std::int32_t& startTriangle) {
    const std::int32_t t = LocatePoint(triangles, table, x, y, startTriangle);
    if (t == NoEntry) return NoDataValue;
    startTriangle = t;
    return float(InterpolateHeight(triangles[t], x, y));
}

}  // namespace scarpix
