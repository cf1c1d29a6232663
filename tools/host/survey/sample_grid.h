// A surface's heights at the nodes of a regular grid, in double precision:
// each node decided in or out of each triangle exactly, its height from the
// triangle's plane taken relative to a corner, so projected coordinates keep
// their digits.
#pragma once

#include <cstdint>
#include <vector>

#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

/// A regular grid of nodes: node (i, j) at x0 + i × step, y0 + j × step, i < columns, j < rows.
/// `decimals` 0 .. 9: x0, y0 and step stand for the decimal numbers of that
/// many places nearest them, and each node is the double nearest its
/// decimal value, as a coordinate read from text is (512000.3 + 2 × 0.1 is
/// the double read from "512000.5"); -1: they stand for themselves.
struct NodeGrid {
    double x0 = 0, y0 = 0, step = 0;
    std::int64_t columns = 0, rows = 0;
    int decimals = -1;
};

/// x0 + i × step rounded once, the node's x: exact integers of units of
/// 10^-decimals divided once by 10^decimals where `decimals` is set and
/// they stay below 2^53, else a fused multiply-add of the doubles. No node
/// depends on the ones before it.
double NodeX(const NodeGrid& grid, std::int64_t i);

/// y0 + j × step rounded once, as NodeX.
double NodeY(const NodeGrid& grid, std::int64_t j);

/// The mesh's height at each node, row by row from the lower left; NaN where no triangle holds the node.
/// A node inside or on a triangle (its edges and corners included) takes the
/// height of the first triangle that holds it in the order of their corners'
/// places (each triangle from its least corner by x, then y; whatever order
/// the mesh lists them in), a node on a corner that corner's; triangles of either
/// orientation count, those of no area or with a coordinate that is not
/// finite do not. The same values for every thread count (rows are shared
/// out). Needs NodeCount(grid) within MaxGridNodes (grid_choice.h); an
/// empty result for a grid beyond it.
std::vector<double> SampleHeights(const TinMesh& mesh, const NodeGrid& grid, unsigned threads);

/// Columns firstColumn .. endColumn - 1 and rows firstRow .. endRow - 1 of a grid.
struct NodeWindow {
    std::int64_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
};

/// SampleHeights over the window's nodes alone (its rows from the lower
/// left), each the value it has in the whole grid's; empty for an empty
/// window or one beyond MaxGridNodes.
std::vector<double> SampleWindow(const TinMesh& mesh, const NodeGrid& grid, const NodeWindow& window,
                                 unsigned threads);

}  // namespace scarpix::host::survey
