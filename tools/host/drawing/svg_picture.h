// Drawings of the exchange files an engineer can read: one SVG with a map
// frame (x to the right, y up) carrying coordinate ticks, a scale bar and a
// north arrow; the terrain tinted by height, its contour lines labelled, every
// fifth heavier; the cut and fill of VOL clipped to the design surface with
// its zero line and outline; legends; and a title block with the files, the
// date, the volumes and a note for every limit of the tool that left
// something out, marked on the map where it lies. PNG rendering is
// process/png_render.h's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange_records.h"
#include "host/base/grid_plan.h"
#include "host/base/limit_report.h"
#include "host/base/volumes.h"

namespace scarpix::host {

struct Picture {
    std::string title;
    std::vector<std::string> files;  // the inputs, named in the title block
    std::string origin;              // "512000, 5712000" where the work moved the coordinates; empty: none
    std::string date;                // as the title block shows it; empty: none
    std::string units;               // of the coordinates ("m", "US ft"); empty: not stated
    std::string crs;                 // the coordinate system as the user named it; empty: none
    std::vector<Corner<double>> points;
    std::vector<std::string> pointLabels;     // beside each point (number and code) when few; empty: none
    std::vector<Triangle<double>> triangles;  // tinted by height
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    std::vector<std::vector<Corner<double>>> polylines;  // contour lines, z the level
    double contourInterval = 0;                          // 0: the smallest gap between the levels of the lines
    int indexEvery = 5;                                  // every this many intervals a contour is drawn heavier
    std::vector<Corner<double>> grid;                    // VOL's nodes, z = first surface minus second
    double gridStep = 0;                                 // 0: taken from the spacing of the nodes
    std::vector<Corner<double>> outside;                 // grid nodes where a surface has no height: neutral
    std::vector<Triangle<double>> design;  // the second surface of VOL: outline, and where cells are drawn
    std::optional<StatedVolumes> volumes;  // cut, fill and net as the job states them
    // The plan areas of cut and fill the volumes lie over, when they are not
    // the sums over the grid's cells (the exact volumes); none: the cells'.
    std::optional<std::pair<double, double>> volumeAreas;
    std::vector<LimitReport> limits;
};

/// The smallest gap between distinct x or y values of the nodes; 0 when the
/// nodes have no two distinct x and no two distinct y.
double GridSpacing(const std::vector<Corner<double>>& grid);

/// The picture as one SVG document. Shapes carry their class: "triangle"
/// (tinted by mean height) for up to 20,000 triangles, else one
/// "tint-image" (the TIN sampled on a grid finer than the pixels, an
/// embedded PNG whose samples outside the TIN are transparent, its size in
/// samples as data-samples="w h"); "cut" or "fill" per grid node (a rect of
/// one grid step around it, or a polygon where the design surface clips it;
/// "cut" where the difference is zero or positive; each side coloured
/// against its own largest depth), "zero-line", "design-outline",
/// "contour" per segment, "polyline" per contour line (data-index="1" on
/// the heavier ones), "contour-label" and "point-label" (each with its box
/// as data-box="x y w h", none over another), "point" (only while the
/// points are sparse enough to read, else a "legend-note" says so),
/// "limit-mark"; groups "frame", "ticks", "scale-bar", "north-arrow",
/// "legend-height", "legend-cutfill", "legend-lines" and "title-block"
/// (with "limit-note" lines).
std::string RenderSvg(const Picture& picture);

/// The date for the title block: `given` (YYYY-MM-DD) when not empty, else
/// the day of `epoch` (SOURCE_DATE_EPOCH, seconds) when given, else the day
/// of `now` (seconds), both in UTC. A malformed date or epoch is a HostError.
std::string DrawingDate(const std::string& given, const std::optional<std::string>& epoch, long long now);

}  // namespace scarpix::host
