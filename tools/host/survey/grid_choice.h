// The grid a surface is sampled on when the user names none: the lattice of
// a surface whose points lie on one (a DEM read as points), else nodes on
// whole multiples of a round step near the points' mean spacing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/survey/sample_grid.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

/// The most nodes a grid may have: 8 bytes a node for each surface sampled,
/// 800 MB for one. The caller checks NodeCount against it before sampling.
inline constexpr std::int64_t MaxGridNodes = 100'000'000;

/// columns × rows; none when either is negative or the product overflows.
std::optional<std::int64_t> NodeCount(const NodeGrid& grid);

/// The one of 1, 2, 2.5 and 5 × 10^k nearest the value (the smaller on a
/// tie); 0 for a value that is not finite and positive.
double NearestRoundStep(double value);

/// Nodes on whole multiples of the step covering the extent of the mesh's
/// triangles (their corners included), no more columns and rows than that
/// takes; a step that is a decimal of up to nine places (0.1 as read from
/// "0.1") puts each node at the decimal multiple (NodeGrid's decimals). An empty grid for a step that is
/// not finite and positive or a mesh without triangles; columns and rows
/// saturate at the int64 maximum where the extent holds more steps, so
/// NodeCount has none.
NodeGrid NodeGridWithStep(const TinMesh& mesh, double step);

/// The default grid. When the vertices the triangles use lie on one square
/// lattice (every vertex on a node, within 1e-6 of the step; some nodes may
/// have no vertex, but at least half the lattice's columns and half its
/// rows hold one, and no two vertices share a node), that lattice over
/// every vertex, the outer ring included: its nodes exactly at the vertices
/// when a reading of the step in binary or in decimals (NodeGrid's
/// decimals) puts them there, as it does for coordinates read from text;
/// within the tolerance otherwise.
/// Otherwise NodeGridWithStep with NearestRoundStep(sqrt(area / vertices)).
NodeGrid DefaultNodeGrid(const TinMesh& mesh);

/// What the grid's choice reads of a surface: the places of the vertices
/// its triangles use (each once) and the area of its triangles.
struct GridPlaces {
    std::vector<double> x, y;
    double area = 0;
};

/// The places of the mesh's vertices that triangles with finite corners use, and their area.
GridPlaces PlacesOf(const TinMesh& mesh);

/// NodeGridWithStep over the places' extent.
NodeGrid NodeGridWithStep(const GridPlaces& places, double step);

/// DefaultNodeGrid of a surface with these places.
NodeGrid DefaultNodeGrid(const GridPlaces& places);

}  // namespace scarpix::host::survey
