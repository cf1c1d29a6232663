#include "host/survey/tin_mesh.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace scarpix::host::survey {

std::vector<std::array<TriangleIndex, 3>> Neighbours(const TinMesh& mesh) {
    // Every edge once from each side, sorted by its ends: the two sides of
    // an inner edge come next to each other.
    struct Side {
        VertexIndex low, high;
        TriangleIndex triangle;
        std::uint8_t edge;
    };
    std::vector<Side> sides;
    sides.reserve(mesh.triangles.size() * 3);
    for (TriangleIndex t = 0; t < mesh.triangles.size(); ++t) {
        const std::array<VertexIndex, 3>& c = mesh.triangles[t];
        for (std::uint8_t i = 0; i < 3; ++i) {
            const VertexIndex a = c[i], b = c[(i + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), t, i});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& p, const Side& q) {
        return std::tie(p.low, p.high, p.triangle, p.edge) < std::tie(q.low, q.high, q.triangle, q.edge);
    });
    std::vector<std::array<TriangleIndex, 3>> across(mesh.triangles.size(), {NoTriangle, NoTriangle, NoTriangle});
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i + 1;
        while (j < sides.size() && sides[j].low == sides[i].low && sides[j].high == sides[i].high) ++j;
        if (j - i == 2) {
            across[sides[i].triangle][sides[i].edge] = sides[i + 1].triangle;
            across[sides[i + 1].triangle][sides[i + 1].edge] = sides[i].triangle;
        }
        i = j;
    }
    return across;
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
