// Meshes for the earthworks tests: a grid of cells of two triangles each,
// with cells left out for holes and inner vertices jittered.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey::earthworks_test {

using Height = std::function<double(double, double)>;
using Keep = std::function<bool(int, int)>;

// Columns x rows cells of side h from (x0, y0), the diagonal of each cell
// from its lower left corner; a cell (i, j) only where `keep` says; inner
// vertices moved by up to `jitter` of a cell; heights z(x, y).
inline TinMesh GridMesh(double x0, double y0, double h, int columns, int rows, const Height& z,
                        const Keep& keep = nullptr, double jitter = 0, std::uint64_t seed = 1) {
    std::uint64_t state = seed;
    const auto unit = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    TinMesh mesh;
    for (int i = 0; i <= columns; ++i) {
        for (int j = 0; j <= rows; ++j) {
            const bool inner = i > 0 && j > 0 && i < columns && j < rows;
            const double dx = inner ? jitter * (2 * unit() - 1) : 0;
            const double dy = inner ? jitter * (2 * unit() - 1) : 0;
            const double x = x0 + h * (i + dx);
            const double y = y0 + h * (j + dy);
            mesh.x.push_back(x);
            mesh.y.push_back(y);
            mesh.z.push_back(z(x, y));
        }
    }
    const auto at = [rows](int i, int j) { return static_cast<VertexIndex>(i * (rows + 1) + j); };
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            if (keep && !keep(i, j)) continue;
            mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh;
}

}  // namespace scarpix::host::survey::earthworks_test
