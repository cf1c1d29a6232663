// Exact volumes by clipping in double precision at local coordinates: each
// triangle of the first surface is clipped by each triangle of the second
// that its box meets (convex polygon clipping), the difference of the two
// planes is linear over the piece, so its integral is the piece's area times
// the mean of the difference at a fan's corners, split first at the zero line.
#include "host/survey/exact_volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/survey/local_origin.h"

namespace scarpix::host::survey {
namespace {

struct Vertex2 {
    double x;
    double y;
};

// A convex polygon: a triangle clipped by three lines, or six with a
// region's triangle, has at most nine corners; rounding that bends the
// piece a little cannot run past the end.
struct Polygon {
    std::array<Vertex2, 12> corner;
    std::array<double, 12> value;  // the difference at each corner, once known
    std::size_t size = 0;
    void Add(Vertex2 p, double v = 0) {
        if (size == corner.size()) return;
        corner[size] = p;
        value[size++] = v;
    }
};

struct Plane {
    double x1, y1, z1, gx, gy;
    double At(Vertex2 p) const { return z1 + gx * (p.x - x1) + gy * (p.y - y1); }
};

double Cross(Vertex2 o, Vertex2 a, Vertex2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

Plane PlaneOf(const SurfaceTriangle& t, double twiceArea) {
    const double dx2 = t.p2.x - t.p1.x, dy2 = t.p2.y - t.p1.y, dz2 = t.p2.z - t.p1.z;
    const double dx3 = t.p3.x - t.p1.x, dy3 = t.p3.y - t.p1.y, dz3 = t.p3.z - t.p1.z;
    return Plane{t.p1.x, t.p1.y, t.p1.z, (dz2 * dy3 - dz3 * dy2) / twiceArea, (dx2 * dz3 - dx3 * dz2) / twiceArea};
}

bool Before(const Corner<double>& a, const Corner<double>& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The triangle counter-clockwise from its least corner (by x, then y); none
// when it has no area. One triangle given in any order and either
// orientation so has one plane to the last bit: against itself the
// difference is exactly zero.
bool Orient(SurfaceTriangle& t, double& twiceArea) {
    if (Before(t.p2, t.p1) && !Before(t.p3, t.p2)) {
        std::swap(t.p1, t.p2);
        std::swap(t.p2, t.p3);
    } else if (Before(t.p3, t.p1) && Before(t.p3, t.p2)) {
        std::swap(t.p1, t.p3);
        std::swap(t.p2, t.p3);
    }
    twiceArea = Cross({t.p1.x, t.p1.y}, {t.p2.x, t.p2.y}, {t.p3.x, t.p3.y});
    if (twiceArea < 0) {
        std::swap(t.p2, t.p3);
        twiceArea = -twiceArea;
    }
    return twiceArea > 0;
}

// Keeps the part of the polygon left of (on) the directed line e0 -> e1.
Polygon ClipLeft(const Polygon& in, Vertex2 e0, Vertex2 e1) {
    Polygon out;
    for (std::size_t i = 0; i < in.size; ++i) {
        const Vertex2 p = in.corner[i];
        const Vertex2 q = in.corner[(i + 1) % in.size];
        const double sp = Cross(e0, e1, p);
        const double sq = Cross(e0, e1, q);
        if (sp >= 0) out.Add(p);
        if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) {
            const double t = sp / (sp - sq);
            out.Add({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

// Twice the area and twice the integral of a linear function given at the corners.
void Integrate(const Polygon& p, double& area, double& integral) {
    area = 0;
    integral = 0;
    for (std::size_t i = 1; i + 1 < p.size; ++i) {
        const double a = Cross(p.corner[0], p.corner[i], p.corner[i + 1]);
        area += a;
        integral += a * (p.value[0] + p.value[i] + p.value[i + 1]) / 3;
    }
}

// The piece split where the difference changes sign into its parts at or
// above zero and at or below; the zero line's chord is returned in `ends`.
void SplitAtZero(const Polygon& piece, Polygon& above, Polygon& below, std::array<Vertex2, 2>& ends,
                 std::size_t& endCount) {
    endCount = 0;
    for (std::size_t i = 0; i < piece.size; ++i) {
        const std::size_t j = (i + 1) % piece.size;
        const double dp = piece.value[i];
        const double dq = piece.value[j];
        if (dp >= 0) above.Add(piece.corner[i], dp);
        if (dp <= 0) below.Add(piece.corner[i], dp);
        if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
            const double t = dp / (dp - dq);
            const Vertex2 p = piece.corner[i];
            const Vertex2 q = piece.corner[j];
            const Vertex2 zero{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
            above.Add(zero, 0);
            below.Add(zero, 0);
            if (endCount < 2) ends[endCount++] = zero;
        }
    }
}

void AddPiece(Polygon& piece, const Plane& a, const Plane& b, ExactVolumes& sum) {
    for (std::size_t i = 0; i < piece.size; ++i) {
        piece.value[i] = a.At(piece.corner[i]) - b.At(piece.corner[i]);
        sum.maxDifference = std::max(sum.maxDifference, std::fabs(piece.value[i]));
    }
    double area = 0;
    double integral = 0;
    Integrate(piece, area, integral);
    if (area <= 0) return;
    Add(sum.sums.overlapArea, area / 2);
    sum.maxGradient = std::max(sum.maxGradient, std::hypot(a.gx - b.gx, a.gy - b.gy));
    // Where the surfaces coincide the split below would put the whole piece
    // both above and below zero.
    if (std::all_of(piece.value.begin(), piece.value.begin() + static_cast<std::ptrdiff_t>(piece.size),
                    [](double v) { return v == 0; })) {
        Add(sum.sums.unchangedArea, area / 2);
        return;
    }
    Polygon above;
    Polygon below;
    std::array<Vertex2, 2> ends{};
    std::size_t endCount = 0;
    SplitAtZero(piece, above, below, ends, endCount);
    Integrate(above, area, integral);
    Add(sum.sums.cut, integral / 2);
    Add(sum.sums.cutArea, area / 2);
    Integrate(below, area, integral);
    Add(sum.sums.fill, -(integral / 2));
    Add(sum.sums.fillArea, area / 2);
    if (endCount == 2) {
        Add(sum.sums.zeroLineSpan, std::fabs(ends[1].x - ends[0].x) + std::fabs(ends[1].y - ends[0].y));
        ++sum.zeroLinePieces;
    }
}

bool IsFinite(const SurfaceTriangle& t) {
    for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
    }
    return true;
}

struct Box {
    double x0, y0, x1, y1;
};

Box BoxOf(const SurfaceTriangle& t) {
    return Box{std::min({t.p1.x, t.p2.x, t.p3.x}), std::min({t.p1.y, t.p2.y, t.p3.y}),
               std::max({t.p1.x, t.p2.x, t.p3.x}), std::max({t.p1.y, t.p2.y, t.p3.y})};
}

// The finite triangles at local coordinates, moved in place.
std::vector<SurfaceTriangle> Local(std::vector<SurfaceTriangle> triangles, const LocalOrigin& origin) {
    triangles.erase(
        std::remove_if(triangles.begin(), triangles.end(), [](const SurfaceTriangle& t) { return !IsFinite(t); }),
        triangles.end());
    for (SurfaceTriangle& t : triangles) {
        for (Corner<double>* c : {&t.p1, &t.p2, &t.p3}) {
            c->x = ToLocal(c->x, origin.x);
            c->y = ToLocal(c->y, origin.y);
        }
    }
    return triangles;
}

// The triangles of a surface in a grid of buckets, each in every bucket its box meets.
struct Buckets {
    Box box{};
    double size = 1;
    std::size_t columns = 1;
    std::size_t rows = 1;
    std::vector<std::size_t> start;  // per bucket, into `items`; one more at the end
    std::vector<std::size_t> items;

    std::size_t Column(double x) const { return Index(x - box.x0, columns); }
    std::size_t Row(double y) const { return Index(y - box.y0, rows); }
    std::size_t Index(double offset, std::size_t count) const {
        const double cell = std::floor(offset / size);
        if (!(cell > 0)) return 0;  // also for no number
        return cell >= static_cast<double>(count - 1) ? count - 1 : static_cast<std::size_t>(cell);
    }
};

Buckets Sort(const std::vector<SurfaceTriangle>& triangles) {
    Buckets b;
    if (triangles.empty()) return b;
    b.box = BoxOf(triangles.front());
    for (const SurfaceTriangle& t : triangles) {
        const Box box = BoxOf(t);
        b.box = Box{std::min(b.box.x0, box.x0), std::min(b.box.y0, box.y0), std::max(b.box.x1, box.x1),
                    std::max(b.box.y1, box.y1)};
    }
    // About one triangle a bucket, at most 4096 buckets a side.
    const double width = b.box.x1 - b.box.x0;
    const double height = b.box.y1 - b.box.y0;
    b.size = std::max(
        {std::sqrt(width * height / static_cast<double>(triangles.size())), width / 4096, height / 4096, 1e-9});
    b.columns = static_cast<std::size_t>(width / b.size) + 1;
    b.rows = static_cast<std::size_t>(height / b.size) + 1;
    b.start.assign(b.columns * b.rows + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t i = 1; i < b.start.size(); ++i) b.start[i] += b.start[i - 1];
            b.items.resize(b.start.back());
        }
        for (std::size_t k = 0; k < triangles.size(); ++k) {
            const Box box = BoxOf(triangles[k]);
            for (std::size_t r = b.Row(box.y0); r <= b.Row(box.y1); ++r) {
                for (std::size_t c = b.Column(box.x0); c <= b.Column(box.x1); ++c) {
                    const std::size_t bucket = r * b.columns + c;
                    if (pass == 0)
                        ++b.start[bucket + 1];
                    else
                        b.items[--b.start[bucket + 1]] = k;
                }
            }
        }
    }
    // The second pass counted each bucket's end back to its start, which it
    // left one place on: move the starts back and close with the end.
    for (std::size_t i = 0; i + 1 < b.start.size(); ++i) b.start[i] = b.start[i + 1];
    b.start.back() = b.items.size();
    return b;
}

// The polygon clipped by a triangle counter-clockwise (Orient).
Polygon ClipBy(Polygon piece, const SurfaceTriangle& t) {
    const std::array<Vertex2, 3> clip{{{t.p1.x, t.p1.y}, {t.p2.x, t.p2.y}, {t.p3.x, t.p3.y}}};
    for (std::size_t i = 0; i < 3 && piece.size >= 3; ++i) piece = ClipLeft(piece, clip[i], clip[(i + 1) % 3]);
    return piece;
}

// Calls `visit` once for each item in the buckets the box meets, `seen`
// holding for each item the last `visitor` it was given to.
template <typename Fn>
void Visit(const Buckets& b, const Box& box, std::size_t visitor, std::vector<std::size_t>& seen, Fn visit) {
    if (b.items.empty()) return;
    for (std::size_t r = b.Row(box.y0); r <= b.Row(box.y1); ++r) {
        for (std::size_t c = b.Column(box.x0); c <= b.Column(box.x1); ++c) {
            const std::size_t bucket = r * b.columns + c;
            for (std::size_t k = b.start[bucket]; k < b.start[bucket + 1]; ++k) {
                const std::size_t item = b.items[k];
                if (seen[item] == visitor) continue;
                seen[item] = visitor;
                visit(item);
            }
        }
    }
}

bool Meets(const Box& a, const Box& b) { return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0); }

// The piece of `a` (of the first surface) under `b` (of the second) and the
// two planes; false where they share no area.
bool Overlay(const SurfaceTriangle& a, const SurfaceTriangle& b, Polygon& piece, Plane& planeA, Plane& planeB) {
    SurfaceTriangle first = a;
    SurfaceTriangle second = b;
    double areaA = 0;
    double areaB = 0;
    if (!Orient(first, areaA) || !Orient(second, areaB)) return false;
    if (!Meets(BoxOf(first), BoxOf(second))) return false;
    piece = Polygon{};
    piece.Add({first.p1.x, first.p1.y});
    piece.Add({first.p2.x, first.p2.y});
    piece.Add({first.p3.x, first.p3.y});
    piece = ClipBy(piece, second);
    if (piece.size < 3) return false;
    planeA = PlaneOf(first, areaA);
    planeB = PlaneOf(second, areaB);
    return true;
}

// The origin ExactVolume takes: from the least x and y of both surfaces.
template <typename EachFirst>
LocalOrigin OriginOf(const EachFirst& eachFirst, const std::vector<SurfaceTriangle>& second) {
    double minX = HUGE_VAL;
    double minY = HUGE_VAL;
    const auto include = [&](const SurfaceTriangle& t) {
        if (!IsFinite(t)) return;
        const Box box = BoxOf(t);
        minX = std::min(minX, box.x0);
        minY = std::min(minY, box.y0);
    };
    eachFirst(include);
    for (const SurfaceTriangle& t : second) include(t);
    return ChooseOrigin(minX, minY);
}

// The volumes of ExactVolume at the origin, over only the plan of the
// region's triangles when there is one; `eachFirst(f)` calls f with each
// triangle of the first surface.
template <typename EachFirst>
ExactVolumes Volumes(const EachFirst& eachFirst, std::vector<SurfaceTriangle> second,
                     const std::vector<SurfaceTriangle>* region, const LocalOrigin& origin) {
    const std::vector<SurfaceTriangle> b = Local(std::move(second), origin);
    std::vector<SurfaceTriangle> r;
    if (region != nullptr) {
        for (SurfaceTriangle t : Local(*region, origin)) {
            double twiceArea = 0;
            if (Orient(t, twiceArea)) r.push_back(t);
        }
    }
    const Buckets buckets = Sort(b);
    const Buckets regionBuckets = Sort(r);
    std::vector<std::size_t> seen(b.size(), SIZE_MAX);  // the last triangle of the first that met each
    std::vector<std::size_t> seenRegion(r.size(), SIZE_MAX);
    std::vector<std::size_t> near;  // the region's triangles whose boxes meet the box of a
    ExactVolumes sum;
    std::size_t i = 0;
    // The first surface's triangles are made local one at a time: it is never held whole a second time.
    const auto overlay = [&](const SurfaceTriangle& given) {
        if (!IsFinite(given)) return;
        SurfaceTriangle a = given;
        for (Corner<double>* c : {&a.p1, &a.p2, &a.p3}) {
            c->x = ToLocal(c->x, origin.x);
            c->y = ToLocal(c->y, origin.y);
        }
        const std::size_t visitor = i++;
        const Box box = BoxOf(a);
        if (region != nullptr) {
            near.clear();
            Visit(regionBuckets, box, visitor, seenRegion, [&](std::size_t k) {
                if (Meets(BoxOf(r[k]), box)) near.push_back(k);
            });
            if (near.empty()) return;
        }
        Visit(buckets, box, visitor, seen, [&](std::size_t j) {
            if (region == nullptr) {
                AddOverlap(a, b[j], sum);
                return;
            }
            Polygon piece;
            Plane planeA{};
            Plane planeB{};
            if (!Overlay(a, b[j], piece, planeA, planeB)) return;
            for (const std::size_t k : near) {
                Polygon part = ClipBy(piece, r[k]);
                if (part.size >= 3) AddPiece(part, planeA, planeB, sum);
            }
        });
    };
    if (!b.empty()) eachFirst(overlay);
    RoundVolumes(sum);
    return sum;
}

// The triangles of a list, for Volumes.
struct EachOfList {
    const std::vector<SurfaceTriangle>& triangles;
    template <typename Fn>
    void operator()(const Fn& f) const {
        for (const SurfaceTriangle& t : triangles) f(t);
    }
};

}  // namespace

void AddOverlap(const SurfaceTriangle& a, const SurfaceTriangle& b, ExactVolumes& sum) {
    Polygon piece;
    Plane planeA{};
    Plane planeB{};
    if (Overlay(a, b, piece, planeA, planeB)) AddPiece(piece, planeA, planeB, sum);
}

void RoundVolumes(ExactVolumes& v) {
    v.cut = Rounded(v.sums.cut);
    v.fill = Rounded(v.sums.fill);
    v.net = v.cut - v.fill;
    v.cutArea = Rounded(v.sums.cutArea);
    v.fillArea = Rounded(v.sums.fillArea);
    v.unchangedArea = Rounded(v.sums.unchangedArea);
    v.overlapArea = Rounded(v.sums.overlapArea);
    v.zeroLineSpan = Rounded(v.sums.zeroLineSpan);
}

ExactVolumes ExactVolume(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second) {
    const EachOfList each{first};
    return Volumes(each, second, nullptr, OriginOf(each, second));
}

ExactVolumes ExactVolume(std::vector<SurfaceTriangle>&& first, std::vector<SurfaceTriangle>&& second) {
    const std::vector<SurfaceTriangle> held = std::move(first);
    const EachOfList each{held};
    const LocalOrigin origin = OriginOf(each, second);
    return Volumes(each, std::move(second), nullptr, origin);
}

ExactVolumes ExactVolume(const TinMesh& first, std::vector<SurfaceTriangle>&& second) {
    const auto each = [&first](const auto& f) {
        for (const std::array<VertexIndex, 3>& t : first.triangles)
            f(SurfaceTriangle{first.At(t[0]), first.At(t[1]), first.At(t[2])});
    };
    const LocalOrigin origin = OriginOf(each, second);
    return Volumes(each, std::move(second), nullptr, origin);
}

ExactVolumes ExactVolumeAt(const std::vector<SurfaceTriangle>& first, std::vector<SurfaceTriangle>&& second,
                           const LocalOrigin& origin) {
    return Volumes(EachOfList{first}, std::move(second), nullptr, origin);
}

ExactVolumes ExactVolumeOver(const std::vector<SurfaceTriangle>& first, const std::vector<SurfaceTriangle>& second,
                             const std::vector<SurfaceTriangle>& region) {
    const EachOfList each{first};
    return Volumes(each, second, &region, OriginOf(each, second));
}

void AddVolumes(ExactVolumes& sum, const ExactVolumes& part) {
    Add(sum.sums.cut, part.sums.cut);
    Add(sum.sums.fill, part.sums.fill);
    Add(sum.sums.cutArea, part.sums.cutArea);
    Add(sum.sums.fillArea, part.sums.fillArea);
    Add(sum.sums.unchangedArea, part.sums.unchangedArea);
    Add(sum.sums.overlapArea, part.sums.overlapArea);
    RoundVolumes(sum);
}

void AddPart(ExactVolumes& sum, const ExactVolumes& part) {
    Add(sum.sums.zeroLineSpan, part.sums.zeroLineSpan);
    sum.zeroLinePieces += part.zeroLinePieces;
    sum.maxDifference = std::max(sum.maxDifference, part.maxDifference);
    sum.maxGradient = std::max(sum.maxGradient, part.maxGradient);
    AddVolumes(sum, part);
}

}  // namespace scarpix::host::survey
