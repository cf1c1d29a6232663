// Areas between sections by a merge of the two sections' vertices: between
// consecutive breaks both heights are linear, so the difference is too.
#include "host/survey/end_areas.h"

#include <algorithm>
#include <cstddef>

namespace scarpix::host::survey {
namespace {

// The piece's height at s within its span; a vertex's own height at a vertex.
double HeightAt(const std::vector<SectionPoint>& p, double s) {
    // The first vertex strictly beyond s, so a vertex at s itself becomes `a` below and its height
    // is returned without interpolation.
    const auto after =
        std::upper_bound(p.begin(), p.end(), s, [](double v, const SectionPoint& q) { return v < q.chainage; });
    if (after == p.begin()) return p.front().z;
    const SectionPoint& a = *(after - 1);
    // The end test must come before `after` is dereferenced; past it, a.chainage < s < b.chainage,
    // so the divisor is positive.
    if (a.chainage == s || after == p.end()) return a.z;
    const SectionPoint& b = *after;
    return a.z + (s - a.chainage) / (b.chainage - a.chainage) * (b.z - a.z);
}

// The difference d0 at s0 to d1 at s1, linear between, into cut and fill.
void AddSpan(double w, double d0, double d1, SectionAreas& sum) {
    // Written as a negation so that a NaN width is dropped too.
    if (!(w > 0)) return;
    sum.width += w;
    if (d0 >= 0 && d1 >= 0) {
        sum.cut += (d0 + d1) / 2 * w;
    } else if (d0 <= 0 && d1 <= 0) {
        // The mean is zero or negative here, so subtracting it keeps fill positive.
        sum.fill -= (d0 + d1) / 2 * w;
    } else {
        // The signs differ strictly, so the divisor is not zero. With d0 = 2, d1 = -1, w = 3: t =
        // 2/3, area0 = 2, area1 = -0.5, giving cut 2 and fill 0.5.
        const double t = d0 / (d0 - d1);  // the crossing, a fraction of the span
        const double area0 = d0 * t * w / 2;
        const double area1 = d1 * (1 - t) * w / 2;
        if (d0 > 0) {
            sum.cut += area0;
            sum.fill -= area1;
        } else {
            sum.fill -= area0;
            sum.cut += area1;
        }
    }
}

void AddPieces(const std::vector<SectionPoint>& a, const std::vector<SectionPoint>& b, SectionAreas& sum) {
    // A single vertex spans no width, and front() and back() need a vertex.
    if (a.size() < 2 || b.size() < 2) return;
    const double low = std::max(a.front().chainage, b.front().chainage);
    const double high = std::min(a.back().chainage, b.back().chainage);
    if (!(high > low)) return;
    std::vector<double> breaks{low, high};
    for (const auto* p : {&a, &b}) {
        for (const SectionPoint& q : *p) {
            // Strictly inside, as low and high are already breaks.
            if (q.chainage > low && q.chainage < high) breaks.push_back(q.chainage);
        }
    }
    std::sort(breaks.begin(), breaks.end());
    // Removes only adjacent equals, hence the sort first; a vertex at the same offset in both
    // pieces appears twice.
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    // Each break's difference is carried on as the start of the next span.
    double before = HeightAt(a, low) - HeightAt(b, low);
    for (std::size_t i = 1; i < breaks.size(); ++i) {
        const double d = HeightAt(a, breaks[i]) - HeightAt(b, breaks[i]);
        AddSpan(breaks[i] - breaks[i - 1], before, d, sum);
        before = d;
    }
}

}  // namespace

SectionAreas AreasBetween(const std::vector<SectionPiece>& first, const std::vector<SectionPiece>& second) {
    SectionAreas sum;
    for (const SectionPiece& a : first) {
        // Pairs with no common offsets add nothing, so neither list needs sorting.
        for (const SectionPiece& b : second) AddPieces(a.points, b.points, sum);
    }
    return sum;
}

std::vector<EndAreaRow> EndAreaVolumes(const std::vector<StationAreas>& stations) {
    std::vector<EndAreaRow> rows;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        EndAreaRow row;
        row.chainage = stations[i].chainage;
        row.cutArea = stations[i].areas.cut;
        row.fillArea = stations[i].areas.fill;
        if (i > 0) {
            // Refers into `rows`, so it must not be used after the push_back below, which may
            // reallocate.
            const EndAreaRow& last = rows.back();
            const double length = row.chainage - last.chainage;
            // A station out of order makes the length negative, and its volumes then reduce the
            // totals.
            row.cut = (last.cutArea + row.cutArea) / 2 * length;
            row.fill = (last.fillArea + row.fillArea) / 2 * length;
            row.totalCut = last.totalCut + row.cut;
            row.totalFill = last.totalFill + row.fill;
        }
        row.massHaul = row.totalCut - row.totalFill;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace scarpix::host::survey
