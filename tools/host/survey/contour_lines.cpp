// Contour lines level by level: each triangle's range of bands is computed
// once and the triangle listed under every level it crosses, so a level's
// work is its own triangles only; levels are shared out over threads and
// gathered in order.
#include "host/survey/contour_lines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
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

// The triangle whose area is the larger, ties to the lesser corners: the
// same choice whichever part of a mesh finds it first.
bool Larger(double area, const std::array<VertexIndex, 3>& key, double than,
            const std::array<VertexIndex, 3>& thanKey) {
    return area > than || (area == than && key < thanKey);
}

// The pieces of one level's lines through its crossed triangles (ascending).
class LevelTracer {
public:
    LevelTracer(const TinMesh& mesh, const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                const std::vector<VertexIndex>& global, const Places& places, std::int64_t level, double height,
                std::vector<TriangleIndex> crossed)
        : mesh_(mesh),
          neighbours_(neighbours),
          global_(global),
          places_(places),
          level_(level),
          height_(height),
          crossed_(std::move(crossed)),
          visited_(crossed_.size(), 0) {}

    std::vector<ContourPiece> Pieces() {
        std::vector<ContourPiece> pieces;
        for (std::size_t slot = 0; slot < crossed_.size(); ++slot) {
            if (visited_[slot]) continue;
            const TriangleIndex t = crossed_[slot];
            for (int e = 0; e < 3; ++e) {
                if (Crossed(t, e) && !Across(t, e)) {
                    pieces.push_back(Trace(t, e, slot));
                    break;
                }
            }
        }
        for (std::size_t slot = 0; slot < crossed_.size(); ++slot) {
            if (visited_[slot]) continue;
            const TriangleIndex t = crossed_[slot];
            for (int e = 0; e < 3; ++e) {
                if (Crossed(t, e)) {
                    pieces.push_back(Trace(t, e, slot));
                    break;
                }
            }
        }
        return pieces;
    }

private:
    struct Step {
        TriangleIndex triangle;
        int edge;
        std::size_t slot;
    };

    VertexIndex Corner(TriangleIndex t, int i) const { return mesh_.triangles[t][static_cast<std::size_t>(i)]; }
    VertexIndex Global(VertexIndex v) const { return global_.empty() ? v : global_[v]; }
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
    ContourCrossing Crossing(TriangleIndex t, int e) const {
        const VertexIndex a = Corner(t, e), b = Corner(t, Next(e));
        ContourCrossing crossing;
        crossing.edge = {std::min(Global(a), Global(b)), std::max(Global(a), Global(b))};
        const VertexIndex upper = Above(a) ? a : b;
        crossing.atVertex = places_.where[upper] == Where::On && places_.band[upper] == level_;
        if (crossing.atVertex) {
            crossing.x = mesh_.x[upper];
            crossing.y = mesh_.y[upper];
            return crossing;
        }
        const VertexIndex from = Global(a) < Global(b) ? a : b, to = from == a ? b : a;
        const double s = std::clamp((height_ - mesh_.z[from]) / (mesh_.z[to] - mesh_.z[from]), 0.0, 1.0);
        crossing.x = mesh_.x[from] + s * (mesh_.x[to] - mesh_.x[from]);
        crossing.y = mesh_.y[from] + s * (mesh_.y[to] - mesh_.y[from]);
        return crossing;
    }

    // The corner of the least index first, the others in turn.
    int FirstCorner(TriangleIndex t) const {
        int first = 0;
        for (int i = 1; i < 3; ++i) {
            if (Global(Corner(t, i)) < Global(Corner(t, first))) first = i;
        }
        return first;
    }

    // Twice the signed area, at coordinates relative to the corner of the least index.
    double Area(TriangleIndex t, int first) const {
        const VertexIndex a = Corner(t, first), b = Corner(t, Next(first)), c = Corner(t, Next(Next(first)));
        return (mesh_.x[b] - mesh_.x[a]) * (mesh_.y[c] - mesh_.y[a]) -
               (mesh_.y[b] - mesh_.y[a]) * (mesh_.x[c] - mesh_.x[a]);
    }

    // From the crossing of edge `e0` of triangle t0 through the triangles,
    // back to it or to where the line leaves them; with the direction of its
    // largest triangle: entered where its corner ahead (counter-clockwise)
    // is above, the higher ground is on the right.
    ContourPiece Trace(TriangleIndex t0, int e0, std::size_t slot0) {
        ContourPiece piece;
        piece.level = level_;
        piece.crossings.push_back(Crossing(t0, e0));
        TriangleIndex t = t0;
        int in = e0;
        std::size_t slot = slot0;
        for (;;) {
            visited_[slot] = 1;
            const int first = FirstCorner(t);
            const double area = Area(t, first);
            const std::array<VertexIndex, 3> key = {Global(Corner(t, first)), Global(Corner(t, Next(first))),
                                                    Global(Corner(t, Next(Next(first))))};
            if (Larger(std::fabs(area), key, piece.largest, piece.largestKey)) {
                piece.largest = std::fabs(area);
                piece.largestKey = key;
                piece.forward = Above(Corner(t, Next(in))) == (area >= 0);
            }
            const int out = Other(t, in);
            const std::optional<Step> next = Across(t, out);
            if (next && next->triangle == t0 && next->edge == e0) {
                piece.closed = true;
                break;
            }
            piece.crossings.push_back(Crossing(t, out));
            if (!next || visited_[next->slot]) break;
            t = next->triangle;
            in = next->edge;
            slot = next->slot;
        }
        return piece;
    }

    const TinMesh& mesh_;
    const std::vector<std::array<TriangleIndex, 3>>& neighbours_;
    const std::vector<VertexIndex>& global_;
    const Places& places_;
    std::int64_t level_;
    double height_;
    std::vector<TriangleIndex> crossed_;
    std::vector<std::uint8_t> visited_;
};

// A line of pieces joined, its crossings in order, before it is given its direction and start.
struct Chain {
    std::vector<ContourCrossing> crossings;
    bool closed = false;
    double largest = -1;
    std::array<VertexIndex, 3> largestKey{};
    bool forward = true;
};

void Append(Chain& chain, ContourPiece& piece, bool reversed) {
    if (reversed) std::reverse(piece.crossings.begin(), piece.crossings.end());
    // Where two pieces meet, both hold the crossing of the edge between them.
    const std::size_t skip = chain.crossings.empty() ? 0 : 1;
    chain.crossings.insert(chain.crossings.end(), piece.crossings.begin() + static_cast<std::ptrdiff_t>(skip),
                           piece.crossings.end());
    std::vector<ContourCrossing>().swap(piece.crossings);
    if (Larger(piece.largest, piece.largestKey, chain.largest, chain.largestKey)) {
        chain.largest = piece.largest;
        chain.largestKey = piece.largestKey;
        chain.forward = piece.forward != reversed;
    }
}

// The pieces of one level joined at the edges where one's end meets another's.
std::vector<Chain> Chains(std::vector<ContourPiece>&& pieces) {
    struct End {
        std::array<VertexIndex, 2> edge;
        std::size_t piece;
        int end;
    };
    std::vector<End> ends;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].closed || pieces[i].crossings.empty()) continue;
        ends.push_back({pieces[i].crossings.front().edge, i, 0});
        ends.push_back({pieces[i].crossings.back().edge, i, 1});
    }
    std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.piece != b.piece ? a.piece < b.piece : a.end < b.end;
    });
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    // For each piece's ends, the piece and end it meets; an edge is crossed once, so two ends meet or none.
    std::vector<std::array<std::pair<std::size_t, int>, 2>> link(pieces.size(), {{{None, 0}, {None, 0}}});
    for (std::size_t i = 0; i < ends.size();) {
        std::size_t j = i + 1;
        while (j < ends.size() && ends[j].edge == ends[i].edge) ++j;
        if (j - i == 2 && ends[i].piece != ends[i + 1].piece) {
            link[ends[i].piece][static_cast<std::size_t>(ends[i].end)] = {ends[i + 1].piece, ends[i + 1].end};
            link[ends[i + 1].piece][static_cast<std::size_t>(ends[i + 1].end)] = {ends[i].piece, ends[i].end};
        }
        i = j;
    }
    std::vector<bool> used(pieces.size(), false);
    std::vector<Chain> chains;
    // From a piece entered at `from`'s other end, on through the ends that meet.
    const auto follow = [&](Chain& chain, std::size_t i, bool reversed) {
        std::size_t at = i;
        int out = reversed ? 0 : 1;
        for (;;) {
            used[at] = true;
            const auto [next, end] = link[at][static_cast<std::size_t>(out)];
            if (next == None) return;
            if (used[next]) {
                // Round to the first piece: its first crossing is the last one's.
                chain.closed = true;
                chain.crossings.pop_back();
                return;
            }
            Append(chain, pieces[next], end == 1);
            at = next;
            out = 1 - end;
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (used[i]) continue;
            Chain chain;
            if (pieces[i].closed) {
                if (pass == 1) continue;
                used[i] = true;
                Append(chain, pieces[i], false);
                chain.closed = true;
            } else {
                // Lines with an end first, from that end; what is left goes round.
                const bool reversed = link[i][0].first != None;
                if (pass == 0 && reversed && link[i][1].first != None) continue;
                Append(chain, pieces[i], reversed);
                follow(chain, i, reversed);
            }
            chains.push_back(std::move(chain));
        }
    }
    return chains;
}

// The lines of one level from its pieces: each chain in its direction, a
// closed one from the crossing of its least edge, the vertices that repeat
// a crossing's place left out; open lines before closed ones, each by its
// first edge.
std::vector<ContourLine> LevelLines(std::vector<ContourPiece>&& pieces, std::int64_t level, double height) {
    std::vector<Chain> chains = Chains(std::move(pieces));
    for (Chain& chain : chains) {
        std::vector<ContourCrossing>& c = chain.crossings;
        if (!chain.forward) std::reverse(c.begin(), c.end());
        if (chain.closed && !c.empty()) {
            const auto least = std::min_element(
                c.begin(), c.end(),
                [](const ContourCrossing& a, const ContourCrossing& b) { return a.edge < b.edge; });
            std::rotate(c.begin(), least, c.end());
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (!chains[i].crossings.empty()) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (chains[a].closed != chains[b].closed) return !chains[a].closed;
        return chains[a].crossings.front().edge < chains[b].crossings.front().edge;
    });
    std::vector<Traced> traced;
    traced.reserve(order.size());
    for (const std::size_t i : order) {
        Traced t;
        const auto add = [&t](const ContourCrossing& c, double z) {
            const LinePoint p{c.x, c.y, z};
            if (!t.vertices.empty() && Same(p, t.vertices.back())) return;
            t.vertices.push_back(p);
            t.atVertex.push_back(c.atVertex ? 1 : 0);
        };
        for (const ContourCrossing& c : chains[i].crossings) add(c, height);
        if (chains[i].closed) add(chains[i].crossings.front(), height);
        std::vector<ContourCrossing>().swap(chains[i].crossings);
        traced.push_back(std::move(t));
    }
    return Untangle(std::move(traced), level, height);
}

// The levels' crossed triangles: each owned triangle under every level it
// crosses, by level, then triangle; the start of each level's run.
struct LevelEntries {
    std::vector<std::int64_t> level;
    std::vector<TriangleIndex> triangle;
    std::vector<std::size_t> starts;
};

LevelEntries EntriesOf(const TinMesh& mesh, const Places& places, const std::vector<std::uint8_t>& owned) {
    struct Entry {
        std::int64_t level;
        TriangleIndex triangle;
    };
    const auto mine = [&owned](TriangleIndex t) { return owned.empty() || (t < owned.size() && owned[t] != 0); };
    std::uint64_t total = 0;
    for (TriangleIndex t = 0; t < mesh.triangles.size(); ++t) {
        if (!mine(t)) continue;
        if (const auto range = BandRange(places, mesh.triangles[t])) {
            total =
                std::min(total + std::min(LevelsCrossed(*range), std::uint64_t{1} << 62), std::uint64_t{1} << 62);
        }
    }
    std::vector<Entry> entries;
    // Beyond what a vector holds: the length error a caller meets when it did not check the estimate.
    if (total > entries.max_size()) throw std::length_error("contour lines: too many crossings");
    entries.reserve(static_cast<std::size_t>(total));
    for (TriangleIndex t = 0; t < mesh.triangles.size(); ++t) {
        if (!mine(t)) continue;
        const auto range = BandRange(places, mesh.triangles[t]);
        if (!range) continue;
        for (std::int64_t k = (*range)[0]; k < (*range)[1];) entries.push_back({++k, t});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.level < b.level; });
    LevelEntries out;
    out.level.reserve(entries.size());
    out.triangle.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].level != entries[i - 1].level) out.starts.push_back(i);
        out.level.push_back(entries[i].level);
        out.triangle.push_back(entries[i].triangle);
    }
    out.starts.push_back(entries.size());
    return out;
}

// The pieces of level run g.
std::vector<ContourPiece> LevelPieces(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const std::vector<VertexIndex>& global, const Places& places,
                                      const LevelEntries& entries, std::size_t g, const Decimal& interval) {
    const std::size_t from = entries.starts[g], to = entries.starts[g + 1];
    std::vector<TriangleIndex> crossed(entries.triangle.begin() + static_cast<std::ptrdiff_t>(from),
                                       entries.triangle.begin() + static_cast<std::ptrdiff_t>(to));
    const std::int64_t level = entries.level[from];
    LevelTracer tracer(mesh, neighbours, global, places, level, LevelHeight(level, interval), std::move(crossed));
    return tracer.Pieces();
}

template <typename Item>
std::vector<Item> Gathered(std::vector<std::vector<Item>>&& parts) {
    std::size_t count = 0;
    for (const std::vector<Item>& some : parts) count += some.size();
    std::vector<Item> all;
    all.reserve(count);
    for (std::vector<Item>& some : parts) {
        for (Item& item : some) all.push_back(std::move(item));
        std::vector<Item>().swap(some);
    }
    return all;
}

}  // namespace

std::vector<ContourLine> ContourLines(const TinMesh& mesh,
                                      const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                      const Decimal& interval, unsigned threads) {
    if (interval.mantissa <= 0 || neighbours.size() != mesh.triangles.size()) return {};
    const Places places = PlacesOf(mesh, interval, threads);
    const LevelEntries entries = EntriesOf(mesh, places, {});
    const std::size_t levels = entries.starts.size() - 1;
    std::vector<std::vector<ContourLine>> perLevel(levels);
    ShareOut(levels, threads, [&](std::size_t g) {
        const std::int64_t level = entries.level[entries.starts[g]];
        perLevel[g] = LevelLines(LevelPieces(mesh, neighbours, {}, places, entries, g, interval), level,
                                 LevelHeight(level, interval));
    });
    return Gathered(std::move(perLevel));
}

std::vector<ContourPiece> ContourPieces(const TinMesh& mesh,
                                        const std::vector<std::array<TriangleIndex, 3>>& neighbours,
                                        const Decimal& interval, const std::vector<VertexIndex>& global,
                                        const std::vector<std::uint8_t>& owned, unsigned threads) {
    if (interval.mantissa <= 0 || neighbours.size() != mesh.triangles.size()) return {};
    if (!global.empty() && global.size() < mesh.Vertices()) return {};
    const Places places = PlacesOf(mesh, interval, threads);
    const LevelEntries entries = EntriesOf(mesh, places, owned);
    const std::size_t levels = entries.starts.size() - 1;
    std::vector<std::vector<ContourPiece>> perLevel(levels);
    ShareOut(levels, threads, [&](std::size_t g) {
        perLevel[g] = LevelPieces(mesh, neighbours, global, places, entries, g, interval);
    });
    return Gathered(std::move(perLevel));
}

std::vector<ContourLine> JoinContourPieces(std::vector<ContourPiece>&& pieces, const Decimal& interval,
                                           unsigned threads) {
    if (interval.mantissa <= 0) return {};
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const ContourPiece& a, const ContourPiece& b) { return a.level < b.level; });
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 || pieces[i].level != pieces[i - 1].level) starts.push_back(i);
    }
    starts.push_back(pieces.size());
    const std::size_t levels = starts.size() - 1;
    std::vector<std::vector<ContourLine>> perLevel(levels);
    ShareOut(levels, threads, [&](std::size_t g) {
        std::vector<ContourPiece> some(
            std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(starts[g])),
            std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(starts[g + 1])));
        const std::int64_t level = some.front().level;
        perLevel[g] = LevelLines(std::move(some), level, LevelHeight(level, interval));
    });
    return Gathered(std::move(perLevel));
}

namespace {

// The levels crossed by the triangles `counted` takes, saturating.
template <typename Counted>
std::size_t EstimateOver(const TinMesh& mesh, const Decimal& interval, Counted counted) {
    constexpr std::size_t Refused = std::numeric_limits<std::size_t>::max();
    if (interval.mantissa <= 0) return Refused;
    const Places places = PlacesOf(mesh, interval, 1);
    std::size_t sum = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (!counted(t)) continue;
        const auto range = BandRange(places, mesh.triangles[t]);
        if (!range) return Refused;
        const std::uint64_t crossed = LevelsCrossed(*range);
        if (crossed > Refused - sum) return Refused;
        sum += static_cast<std::size_t>(crossed);
    }
    return sum;
}

}  // namespace

std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval) {
    return EstimateOver(mesh, interval, [](std::size_t) { return true; });
}

std::size_t EstimateSegments(const TinMesh& mesh, const Decimal& interval, const std::vector<std::uint8_t>& owned) {
    return EstimateOver(mesh, interval, [&owned](std::size_t t) { return t < owned.size() && owned[t] != 0; });
}

}  // namespace scarpix::host::survey
