// A triangulated surface as the whole-job engine holds it: flat arrays of
// vertex values at the user's coordinates and of triangles, each three
// vertex indices counter-clockwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host::survey {

using VertexIndex = std::uint32_t;
using TriangleIndex = std::uint32_t;
inline constexpr VertexIndex NoVertex = std::numeric_limits<VertexIndex>::max();
inline constexpr TriangleIndex NoTriangle = std::numeric_limits<TriangleIndex>::max();

struct TinMesh {
    std::vector<double> x, y, z;
    std::vector<std::array<VertexIndex, 3>> triangles;  // counter-clockwise
    std::size_t Vertices() const { return x.size(); }
    Corner<double> At(VertexIndex v) const { return {x[v], y[v], z[v]}; }
};

/// For each triangle, the triangle across each edge: entry i lies across
/// the edge from corner i to corner i + 1 (mod 3); NoTriangle on the
/// outline, and where more than two triangles share an edge. The same for
/// every thread count.
std::vector<std::array<TriangleIndex, 3>> Neighbours(const TinMesh& mesh, unsigned threads = 1);

/// A mesh of the triangles' corners, the corners at one x, y and z merged
/// into one vertex (in the order they first appear); each triangle as given.
TinMesh MeshOf(const std::vector<Triangle<double>>& triangles);

/// The triangles in a TIN's canonical order: each one's corners turned to
/// start at its least (counter-clockwise still), then sorted by their three
/// corners. The order depends on the triangles alone, so that any part of a
/// TIN sorted so merges with the others into the whole one's.
void SortCanonically(std::vector<std::array<VertexIndex, 3>>& triangles);

/// The corners of each triangle.
std::vector<Triangle<double>> TrianglesOf(const TinMesh& mesh);

}  // namespace scarpix::host::survey
