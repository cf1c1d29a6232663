// Pictures of the exchange files: one SVG, scaled to fit, x to the right and
// y up, with the terrain, its contours and the cut and fill of VOL.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange_records.h"

namespace scarpix::host {

struct Picture {
    std::string title;
    std::vector<Corner<double>> points;
    std::vector<Triangle<double>> triangles;
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    std::vector<std::vector<Corner<double>>> polylines;
    std::vector<Corner<double>> grid;                            // VOL's nodes, z = first surface minus second
    double gridStep = 0;                                         // 0: taken from the spacing of the nodes
    std::optional<std::pair<std::string, std::string>> volumes;  // above, below
};

/// The smallest gap between distinct x or y values of the nodes; 0 when the
/// nodes have no two distinct x and no two distinct y.
double GridSpacing(const std::vector<Corner<double>>& grid);

/// The picture as one SVG document. Each shape carries its class: a polygon
/// "triangle" per triangle (tinted by its mean height), a rect "cut" or
/// "fill" per grid node (a square of one grid step around it, "cut" where the
/// difference is zero or positive), a line "contour" per segment, a polyline
/// "polyline" per polyline and a circle "point" per point; a key below the
/// drawing gives the counts and the two volumes.
std::string RenderSvg(const Picture& picture);

}  // namespace scarpix::host
