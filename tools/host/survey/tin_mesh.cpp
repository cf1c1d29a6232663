#include "host/survey/tin_mesh.h"

#include <algorithm>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

namespace scarpix::host::survey {

namespace {

// Every edge once from each side, the side numbered triangle * 3 + edge, in
// buckets by its lower end; in a bucket by its higher end, then by number:
// the two sides of an inner edge come next to each other, in the order a
// sort of all sides by (lower, higher, triangle, edge) gives them.
template <typename Side>
std::vector<std::array<TriangleIndex, 3>> NeighboursBySide(const TinMesh& mesh, unsigned threads) {
    const std::size_t count = mesh.triangles.size() * 3;
    const auto ends = [&mesh](Side s) {
        const std::array<VertexIndex, 3>& c = mesh.triangles[s / 3];
        const VertexIndex a = c[s % 3], b = c[(s % 3 + 1) % 3];
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    std::size_t vertices = 0;
    for (const std::array<VertexIndex, 3>& c : mesh.triangles)
        vertices = std::max<std::size_t>(vertices, std::size_t(*std::max_element(c.begin(), c.end())) + 1);
    // Counted to each bucket's end, then filled backwards: each start ends at its bucket's beginning.
    std::vector<Side> start(vertices + 1, 0);
    for (Side s = 0; s < count; ++s) ++start[ends(s).first];
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<Side> sides(count);
    for (Side s = Side(count); s-- > 0;) sides[--start[ends(s).first]] = s;
    std::vector<std::array<TriangleIndex, 3>> across(mesh.triangles.size(), {NoTriangle, NoTriangle, NoTriangle});
    // Each side lies in one bucket: the buckets of a thread set entries no other thread sets.
    const auto pair = [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            const auto begin = sides.begin() + std::ptrdiff_t(start[v]);
            const auto end = sides.begin() + std::ptrdiff_t(start[v + 1]);
            // The bucket holds its sides by number already, and a few of them: an
            // insertion sort on the higher end keeps that order within one end.
            for (auto i = begin; i != end; ++i) {
                const Side side = *i;
                const VertexIndex high = ends(side).second;
                auto j = i;
                for (; j != begin && ends(*(j - 1)).second > high; --j) *j = *(j - 1);
                *j = side;
            }
            for (auto i = begin; i != end;) {
                auto j = i + 1;
                while (j != end && ends(*j).second == ends(*i).second) ++j;
                if (j - i == 2) {
                    across[*i / 3][*i % 3] = TriangleIndex(*(i + 1) / 3);
                    across[*(i + 1) / 3][*(i + 1) % 3] = TriangleIndex(*i / 3);
                }
                i = j;
            }
        }
    };
    const std::size_t workers = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(vertices / 4096, 1));
    std::vector<std::thread> pool;
    for (std::size_t w = 1; w < workers; ++w)
        pool.emplace_back(pair, vertices * w / workers, vertices * (w + 1) / workers);
    pair(0, vertices / workers);
    for (std::thread& thread : pool) thread.join();
    return across;
}

}  // namespace

std::vector<std::array<TriangleIndex, 3>> Neighbours(const TinMesh& mesh, unsigned threads) {
    // Sides numbered in 32 bits where they fit: a survey of millions takes 28 bytes a vertex here.
    if (mesh.triangles.size() * 3 < std::size_t(NoVertex)) return NeighboursBySide<std::uint32_t>(mesh, threads);
    return NeighboursBySide<std::size_t>(mesh, threads);
}

void SortCanonically(std::vector<std::array<VertexIndex, 3>>& triangles) {
    for (std::array<VertexIndex, 3>& c : triangles) {
        const auto least = std::min_element(c.begin(), c.end());
        std::rotate(c.begin(), least, c.end());
    }
    std::sort(triangles.begin(), triangles.end());
}

TinMesh MeshOf(const std::vector<Triangle<double>>& triangles) {
    TinMesh mesh;
    std::map<std::tuple<double, double, double>, VertexIndex> seen;
    const auto vertex = [&](const Corner<double>& c) {
        const auto [it, fresh] = seen.try_emplace({c.x, c.y, c.z}, VertexIndex(mesh.x.size()));
        if (fresh) {
            mesh.x.push_back(c.x);
            mesh.y.push_back(c.y);
            mesh.z.push_back(c.z);
        }
        return it->second;
    };
    mesh.triangles.reserve(triangles.size());
    for (const Triangle<double>& t : triangles)
        mesh.triangles.push_back({vertex(t.p1), vertex(t.p2), vertex(t.p3)});
    return mesh;
}

std::vector<Triangle<double>> TrianglesOf(const TinMesh& mesh) {
    std::vector<Triangle<double>> corners;
    corners.reserve(mesh.triangles.size());
    for (const std::array<VertexIndex, 3>& t : mesh.triangles)
        corners.push_back({mesh.At(t[0]), mesh.At(t[1]), mesh.At(t[2])});
    return corners;
}

}  // namespace scarpix::host::survey
