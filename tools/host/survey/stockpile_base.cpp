/*
 * Builds triangles for the base over a toe polygon. Except for a given level, the toe's vertices
 * first take the surface's heights, and from these comes a lowest level, a mean level or a fitted
 * plane. The ring is then triangulated in plan and its corners are set to the chosen height, while
 * the toe kind keeps the sampled heights. A vertex without a height stops the work with an empty
 * result.
 */
#include "host/survey/stockpile_base.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/survey/polygon_triangles.h"
#include "host/survey/sample_grid.h"

namespace scarpix::host::survey {

std::vector<double> ToeHeights(const TinMesh& surface, const std::vector<Corner<double>>& toe) {
    std::vector<double> heights;
    heights.reserve(toe.size());
    for (const Corner<double>& c : toe) {
        // A grid of one node at the vertex itself.
        const std::vector<double> z = SampleHeights(surface, NodeGrid{c.x, c.y, 1, 1, 1, -1}, 1);
        heights.push_back(z.empty() ? std::nan("") : z.front());
    }
    return heights;
}

std::vector<Triangle<double>> StockpileBase(const TinMesh& surface, const std::vector<Corner<double>>& toe,
                                            BaseChoice choice) {
    if (toe.size() < 3) return {};
    std::vector<Corner<double>> ring = toe;
    if (choice.kind != BaseKind::level) {
        const std::vector<double> heights = ToeHeights(surface, toe);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (!std::isfinite(heights[i])) return {};
            ring[i].z = heights[i];
        }
    }
    const double count = static_cast<double>(ring.size());
    double level = choice.level;
    double cx = 0;
    double cy = 0;
    double b = 0;
    double c = 0;
    if (choice.kind == BaseKind::lowest) {
        level =
            std::min_element(ring.begin(), ring.end(), [](const auto& p, const auto& q) { return p.z < q.z; })->z;
    } else if (choice.kind == BaseKind::mean || choice.kind == BaseKind::plane) {
        level = 0;
        for (const Corner<double>& p : ring) {
            level += p.z;
            // Summed as offsets from the first vertex, so large projected coordinates do not use
            // up the digits of the sum.
            cx += p.x - ring[0].x;
            cy += p.y - ring[0].y;
        }
        level /= count;
        cx = ring[0].x + cx / count;
        cy = ring[0].y + cy / count;
    }
    if (choice.kind == BaseKind::plane) {
        // Normal equations about the centroid: the mean height is the plane's height there.
        double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
        for (const Corner<double>& p : ring) {
            const double x = p.x - cx, y = p.y - cy, z = p.z - level;
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
            sxz += x * z;
            syz += y * z;
        }
        const double det = sxx * syy - sxy * sxy;
        // Relative to the spreads, so the test does not depend on the toe's size: vertices (0,0),
        // (1,1), (2,2) give sxx = sxy = syy = 2 and det 0, which is refused. Written negated so
        // that a NaN is refused too.
        if (!(det > 1e-12 * sxx * syy)) return {};
        b = (sxz * syy - syz * sxy) / det;
        c = (syz * sxx - sxz * sxy) / det;
    }
    std::vector<Triangle<double>> base = TriangulatePolygon({ring});
    if (choice.kind == BaseKind::toe) return base;
    for (Triangle<double>& t : base) {
        // The slopes b and c stay 0 except for a plane, so the other kinds get the flat level
        // here.
        for (Corner<double>* p : {&t.p1, &t.p2, &t.p3}) p->z = level + b * (p->x - cx) + c * (p->y - cy);
    }
    return base;
}

}  // namespace scarpix::host::survey
