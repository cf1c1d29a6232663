// Contour lines level by level: each triangle's range of bands is computed
// once and the triangle listed under every level it crosses, so a level's
// work is its own triangles only; levels are shared out over threads and
// gathered in order.
#include "host/survey/contour_lines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace scarpix::host::survey {
namespace {

enum class Where : std::uint8_t { NoBand, Above, On };

// Each vertex's band and whether it lies on that level exactly.
struct Places {
    std::vector<std::int64_t> band;
    std::vector<Where> where;
};

// Runs body(i) for every i in [0, count), shared out over the threads; an
// exception in any is thrown again here.
template <typename Body>
void ShareOut(std::size_t count, unsigned threads, const Body& body) {
    const std::size_t workers = std::min<std::size_t>(std::max(threads, 1U), count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            try {
                for (std::size_t i = next++; i < count; i = next++) body(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        });
    }
    for (std::thread& worker : pool) worker.join();
    if (failure) std::rethrow_exception(failure);
}

Places PlacesOf(const TinMesh& mesh, const Decimal& interval, unsigned threads) {
    const std::size_t n = std::min({mesh.x.size(), mesh.y.size(), mesh.z.size()});
    Places places{std::vector<std::int64_t>(n, 0), std::vector<Where>(n, Where::NoBand)};
    constexpr std::size_t Block = 1 << 14;
    ShareOut((n + Block - 1) / Block, threads, [&](std::size_t block) {
        for (std::size_t v = block * Block; v < std::min(n, (block + 1) * Block); ++v) {
            if (const std::optional<LevelPlace> place = PlaceOnLevels(mesh.z[v], interval)) {
                places.band[v] = place->band;
                places.where[v] = place->onLevel ? Where::On : Where::Above;
            }
        }
    });
    return places;
}

// The least and greatest band of the triangle's corners; none where a corner has none.
std::optional<std::array<std::int64_t, 2>> BandRange(const Places& places, const std::array<VertexIndex, 3>& c) {
    std::array<std::int64_t, 2> range = {std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};
    for (const VertexIndex v : c) {
        if (v >= places.where.size() || places.where[v] == Where::NoBand) return std::nullopt;
        range[0] = std::min(range[0], places.band[v]);
        range[1] = std::max(range[1], places.band[v]);
    }
    return range;
}

std::uint64_t LevelsCrossed(const std::array<std::int64_t, 2>& range) {
    return static_cast<std::uint64_t>(range[1]) - static_cast<std::uint64_t>(range[0]);
}

int Next(int edge) { return edge == 2 ? 0 : edge + 1; }

using LinePoint = Corner<double>;

// An order of coordinates that holds for every double: NaN after all others.
bool Less(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

bool Before(const LinePoint& a, const LinePoint& b) {
    return Less(a.x, b.x) || (!Less(b.x, a.x) && Less(a.y, b.y));
}

bool Same(const LinePoint& a, const LinePoint& b) { return !Before(a, b) && !Before(b, a); }

// A line as traced through the triangles, with whether each vertex is a
// mesh vertex on the level.
struct Traced {
    std::vector<LinePoint> vertices;
    std::vector<std::uint8_t> atVertex;
};

ContourLine LineOf(std::vector<LinePoint>&& vertices, std::int64_t level, double height) {
    ContourLine line;
    line.level = level;
    line.height = height;
    line.closed = vertices.size() >= 3 && Same(vertices.front(), vertices.back());
    line.vertices = std::move(vertices);
    return line;
}

// A segment between two mesh vertices on the level, as one traced line runs it.
struct OnLevelSegment {
    LinePoint from, to;
    std::size_t line, index;
};

bool ByEnds(const OnLevelSegment& a, const OnLevelSegment& b) {
    if (!Same(a.from, b.from)) return Before(a.from, b.from);
    if (!Same(a.to, b.to)) return Before(a.to, b.to);
    return a.line < b.line || (a.line == b.line && a.index < b.index);
}

// Joins pieces end to start, pieces that no other piece leads into first,
// a traced piece before a segment of a ridge.
std::vector<std::vector<LinePoint>> Join(std::vector<std::vector<LinePoint>>&& pieces,
                                         const std::vector<bool>& ridge) {
    std::vector<LinePoint> starts, ends;
    for (const std::vector<LinePoint>& piece : pieces) {
        starts.push_back(piece.front());
        ends.push_back(piece.back());
    }
    std::vector<std::size_t> byStart(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) byStart[i] = i;
    std::sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
        if (!Same(starts[a], starts[b])) return Before(starts[a], starts[b]);
        return ridge[a] != ridge[b] ? !ridge[a] : a < b;
    });
    std::sort(ends.begin(), ends.end(), Before);
    const auto ledInto = [&](const LinePoint& p) {
        const auto at = std::lower_bound(ends.begin(), ends.end(), p, Before);
        return at != ends.end() && Same(*at, p);
    };
    std::vector<bool> used(pieces.size(), false);
    std::vector<std::vector<LinePoint>> chains;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (used[i] || (pass == 0 && ledInto(starts[i]))) continue;
            used[i] = true;
            std::vector<LinePoint> chain = std::move(pieces[i]);
            while (!(chain.size() >= 3 && Same(chain.front(), chain.back()))) {
                auto at = std::lower_bound(byStart.begin(), byStart.end(), chain.back(),
                                           [&](std::size_t a, const LinePoint& p) { return Before(starts[a], p); });
                while (at != byStart.end() && used[*at] && Same(starts[*at], chain.back())) ++at;
                if (at == byStart.end() || !Same(starts[*at], chain.back())) break;
                used[*at] = true;
                chain.insert(chain.end(), pieces[*at].begin() + 1, pieces[*at].end());
            }
            chains.push_back(std::move(chain));
        }
    }
    return chains;
}

// The traced lines as contour lines. Where a ridge edge lies on the level
// with lower ground on both sides, the lines run it twice, once each way
// (the thin region above the level, closed to nothing): it is kept once,
// and the lines cut there are joined again end to start.
std::vector<ContourLine> Untangle(std::vector<Traced>&& traced, std::int64_t level, double height) {
    std::vector<OnLevelSegment> candidates;
    for (std::size_t i = 0; i < traced.size(); ++i) {
        const Traced& t = traced[i];
        for (std::size_t j = 0; j + 1 < t.vertices.size(); ++j) {
            if (t.atVertex[j] && t.atVertex[j + 1]) candidates.push_back({t.vertices[j], t.vertices[j + 1], i, j});
        }
    }
    std::sort(candidates.begin(), candidates.end(), ByEnds);
    // For each traced line, its segments run both ways: whether this one is kept.
    std::vector<std::vector<std::pair<std::size_t, bool>>> twice(traced.size());
    for (const OnLevelSegment& c : candidates) {
        const OnLevelSegment reverse{c.to, c.from, 0, 0};
        const auto at = std::lower_bound(candidates.begin(), candidates.end(), reverse, ByEnds);
        if (at == candidates.end() || !Same(at->from, c.to) || !Same(at->to, c.from)) continue;
        const bool first = c.line < at->line || (c.line == at->line && c.index < at->index);
        twice[c.line].push_back({c.index, first});
    }

    std::vector<ContourLine> lines;
    std::vector<std::vector<LinePoint>> pieces;
    std::vector<bool> ridge;
    const auto keep = [&](std::vector<LinePoint>&& piece, bool isRidge) {
        if (piece.size() < 2) return;
        pieces.push_back(std::move(piece));
        ridge.push_back(isRidge);
    };
    for (std::size_t i = 0; i < traced.size(); ++i) {
        std::vector<LinePoint>& v = traced[i].vertices;
        if (twice[i].empty()) {
            if (v.size() >= 2) lines.push_back(LineOf(std::move(v), level, height));
            continue;
        }
        std::sort(twice[i].begin(), twice[i].end());
        const std::size_t segments = v.size() - 1;
        const bool closed = Same(v.front(), v.back());
        // A closed line is cut first after its first segment run twice.
        const std::size_t start = closed ? twice[i].front().first + 1 : 0;
        std::vector<LinePoint> piece{v[start % segments]};
        for (std::size_t n = 0; n < segments; ++n) {
            const std::size_t j = (start + n) % segments;
            const auto at =
                std::lower_bound(twice[i].begin(), twice[i].end(), std::pair<std::size_t, bool>{j, false});
            if (at != twice[i].end() && at->first == j) {
                keep(std::move(piece), false);
                if (at->second) keep({v[j], v[j + 1]}, true);
                piece = {v[j + 1]};
            } else {
                piece.push_back(v[j + 1]);
            }
        }
        keep(std::move(piece), false);
    }
    for (std::vector<LinePoint>& chain : Join(std::move(pieces), ridge))
        lines.push_back(LineOf(std::move(chain), level, height));
    std::stable_partition(lines.begin(), lines.end(), [](const ContourLine& line) { return !line.closed; });
    return lines;
}

// The lines of one level through its crossed triangles (ascending).
class LevelTracer {
public:
    LevelTracer(const TinMesh& mesh, const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                const Places& places, std::int64_t level, double height, std::vector<TriangleIndex> crossed)
        : mesh_(mesh),
          neighbours_(neighbours),
          places_(places),
          level_(level),
          height_(height),
          crossed_(std::move(crossed)),
          visited_(crossed_.size(), 0) {}

    std::vector<ContourLine> Lines() {
        std::vector<Traced> traced;
        for (std::size_t slot = 0; slot < crossed_.size(); ++slot) {
            if (visited_[slot]) continue;
            const TriangleIndex t = crossed_[slot];
            for (int e = 0; e < 3; ++e) {
                if (Crossed(t, e) && !Across(t, e)) {
                    traced.push_back(Trace(t, e, slot));
                    break;
                }
            }
        }
        for (std::size_t slot = 0; slot < crossed_.size(); ++slot) {
            if (visited_[slot]) continue;
            const TriangleIndex t = crossed_[slot];
            const std::array<VertexIndex, 3>& c = mesh_.triangles[t];
            for (int e = 0; e < 3; ++e) {
                if (Crossed(t, e) && Above(c[static_cast<std::size_t>(Next(e))])) {
                    traced.push_back(Trace(t, e, slot));
                    break;
                }
            }
        }
        return Untangle(std::move(traced), level_, height_);
    }

private:
    struct Step {
        TriangleIndex triangle;
        int edge;
        std::size_t slot;
    };

    VertexIndex Corner(TriangleIndex t, int i) const { return mesh_.triangles[t][static_cast<std::size_t>(i)]; }
    bool Above(VertexIndex v) const { return places_.band[v] >= level_; }
    bool Crossed(TriangleIndex t, int e) const { return Above(Corner(t, e)) != Above(Corner(t, Next(e))); }

    int Other(TriangleIndex t, int in) const {
        for (int e = 0; e < 3; ++e) {
            if (e != in && Crossed(t, e)) return e;
        }
        return in;
    }

    // The triangle across the edge, crossed at this level, and the edge there.
    std::optional<Step> Across(TriangleIndex t, int e) const {
        const TriangleIndex u = neighbours_[t][static_cast<std::size_t>(e)];
        if (u == NoTriangle || u >= mesh_.triangles.size()) return std::nullopt;
        const VertexIndex a = Corner(t, e), b = Corner(t, Next(e));
        for (int f = 0; f < 3; ++f) {
            const VertexIndex p = Corner(u, f), q = Corner(u, Next(f));
            if ((p == a && q == b) || (p == b && q == a)) {
                const auto at = std::lower_bound(crossed_.begin(), crossed_.end(), u);
                if (at == crossed_.end() || *at != u) return std::nullopt;
                return Step{u, f, static_cast<std::size_t>(at - crossed_.begin())};
            }
        }
        return std::nullopt;
    }

    // The edge's crossing: its upper end where that lies on the level, else
    // from its lower-index end to its higher-index one.
    LinePoint Crossing(TriangleIndex t, int e, bool& atVertex) const {
        const VertexIndex a = Corner(t, e), b = Corner(t, Next(e));
        const VertexIndex upper = Above(a) ? a : b;
        atVertex = places_.where[upper] == Where::On && places_.band[upper] == level_;
        if (atVertex) return {mesh_.x[upper], mesh_.y[upper], height_};
        const VertexIndex from = std::min(a, b), to = std::max(a, b);
        const double s = std::clamp((height_ - mesh_.z[from]) / (mesh_.z[to] - mesh_.z[from]), 0.0, 1.0);
        return {mesh_.x[from] + s * (mesh_.x[to] - mesh_.x[from]),
                mesh_.y[from] + s * (mesh_.y[to] - mesh_.y[from]), height_};
    }

    // Twice the signed area, at coordinates relative to the first corner.
    double Area(TriangleIndex t) const {
        const VertexIndex a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
        return (mesh_.x[b] - mesh_.x[a]) * (mesh_.y[c] - mesh_.y[a]) -
               (mesh_.y[b] - mesh_.y[a]) * (mesh_.x[c] - mesh_.x[a]);
    }

    // From the crossing of edge `e0` of triangle t0 through the triangles,
    // back to it or to the outline. The direction is that of the line's
    // largest triangle: entered where its corner ahead (counter-clockwise)
    // is above, the higher ground is on the right.
    Traced Trace(TriangleIndex t0, int e0, std::size_t slot0) {
        Traced traced;
        std::vector<LinePoint>& v = traced.vertices;
        const auto add = [&traced, &v](const LinePoint& p, bool atVertex) {
            if (!v.empty() && Same(p, v.back())) return;
            v.push_back(p);
            traced.atVertex.push_back(atVertex ? 1 : 0);
        };
        bool atVertex = false;
        const LinePoint start = Crossing(t0, e0, atVertex);
        add(start, atVertex);
        TriangleIndex t = t0;
        int in = e0;
        std::size_t slot = slot0;
        double largest = -1;
        bool forward = true;
        for (;;) {
            visited_[slot] = 1;
            const double area = Area(t);
            if (std::fabs(area) > largest) {
                largest = std::fabs(area);
                forward = Above(Corner(t, Next(in))) == (area >= 0);
            }
            const int out = Other(t, in);
            const std::optional<Step> next = Across(t, out);
            if (next && next->triangle == t0 && next->edge == e0) {
                const LinePoint first = v.front();
                add(first, traced.atVertex.front() != 0);
                break;
            }
            const LinePoint crossing = Crossing(t, out, atVertex);
            add(crossing, atVertex);
            if (!next || visited_[next->slot]) break;
            t = next->triangle;
            in = next->edge;
            slot = next->slot;
        }
        if (!forward) {
            std::reverse(v.begin(), v.end());
            std::reverse(traced.atVertex.begin(), traced.atVertex.end());
        }
        return traced;
    }

    const TinMesh& mesh_;
    const std::vector<std::array<TriangleIndex, 3>>& neighbours_;
    const Places& places_;
    std::int64_t level_;
    double height_;
    std::vector<TriangleIndex> crossed_;
    std::vector<std::uint8_t> visited_;
};

}  // namespace

std::vector<ContourLine> ContourLines(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const Decimal& interval, unsigned threads) {
    if (interval.mantissa <= 0 || neighbours.size() != mesh.triangles.size()) return {};
    const Places places = PlacesOf(mesh, interval, threads);

    // Each triangle under every level it crosses, by level, then triangle.
    struct Entry {
        std::int64_t level;
        TriangleIndex triangle;
    };
    std::uint64_t total = 0;
    for (const std::array<VertexIndex, 3>& c : mesh.triangles) {
        if (const auto range = BandRange(places, c)) {
            total =
                std::min(total + std::min(LevelsCrossed(*range), std::uint64_t{1} << 62), std::uint64_t{1} << 62);
        }
    }
    std::vector<Entry> entries;
    // Beyond what a vector holds: the length error a caller meets when it did not check the estimate.
    if (total > entries.max_size()) throw std::length_error("contour lines: too many crossings");
    entries.reserve(static_cast<std::size_t>(total));
    for (TriangleIndex t = 0; t < mesh.triangles.size(); ++t) {
        const auto range = BandRange(places, mesh.triangles[t]);
        if (!range) continue;
        for (std::int64_t k = (*range)[0]; k < (*range)[1];) entries.push_back({++k, t});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.level < b.level; });
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].level != entries[i - 1].level) starts.push_back(i);
    }
    starts.push_back(entries.size());

    const std::size_t levels = starts.size() - 1;
    std::vector<std::vector<ContourLine>> perLevel(levels);
    ShareOut(levels, threads, [&](std::size_t g) {
        std::vector<TriangleIndex> crossed;
        crossed.reserve(starts[g + 1] - starts[g]);
        for (std::size_t i = starts[g]; i < starts[g + 1]; ++i) crossed.push_back(entries[i].triangle);
        const std::int64_t level = entries[starts[g]].level;
        LevelTracer tracer(mesh, neighbours, places, level, LevelHeight(level, interval), std::move(crossed));
        perLevel[g] = tracer.Lines();
    });

    std::vector<ContourLine> lines;
    std::size_t count = 0;
    for (const std::vector<ContourLine>& some : perLevel) count += some.size();
    lines.reserve(count);
    for (std::vector<ContourLine>& some : perLevel) {
        for (ContourLine& line : some) lines.push_back(std::move(line));
    }
    return lines;
}

std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval) {
    constexpr std::size_t Refused = std::numeric_limits<std::size_t>::max();
    if (interval.mantissa <= 0) return Refused;
    const Places places = PlacesOf(mesh, interval, 1);
    std::size_t sum = 0;
    for (const std::array<VertexIndex, 3>& c : mesh.triangles) {
        const auto range = BandRange(places, c);
        if (!range) return Refused;
        const std::uint64_t crossed = LevelsCrossed(*range);
        if (crossed > Refused - sum) return Refused;
        sum += static_cast<std::size_t>(crossed);
    }
    return sum;
}

}  // namespace scarpix::host::survey
