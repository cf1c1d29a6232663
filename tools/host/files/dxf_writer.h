// DXF for CAD users, written by a small writer of our own: contour lines as
// 3D polylines on a contour layer and an index contour layer, the TIN as
// 3DFACE entities, grid nodes as POINT entities. The drawing is R12 (AC1009),
// which every CAD program and GDAL read. Numbers are written in the shortest
// form that reads back as the same double, so every build writes the same
// bytes.
#pragma once

#include <string>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host {

/// The layer names, settable; each must be a name CAD programs accept.
struct DxfLayers {
    std::string contour = "CONTOUR";
    std::string contourIndex = "CONTOUR_INDEX";
    std::string tin = "TIN";
    std::string nodes = "GRID";
};

/// One contour line at its elevation, on the index layer when `index`.
struct DxfContour {
    double elevation = 0;
    bool index = false;
    std::vector<Corner<double>> vertices;
};

/// A line of a sheet (sections, profiles) on its own layer, z 0; the layer
/// takes the colour of its first line or text.
struct DxfSheetLine {
    std::string layer;
    int colour = 7;
    std::vector<Corner<double>> points;
};

/// A text of a sheet: its baseline's start and its height.
struct DxfText {
    std::string layer;
    int colour = 7;
    Corner<double> at{};
    double height = 2.5;
    std::string text;
};

struct DxfDrawing {
    std::vector<DxfContour> contours;
    std::vector<Triangle<double>> triangles;
    std::vector<Corner<double>> nodes;
    DxfLayers layers;
    std::vector<DxfSheetLine> sheetLines{};
    std::vector<DxfText> texts{};  // UTF-8; what Windows-1252 lacks is written "?"
};

/// The whole DXF file; the layers table lists the layers the drawing uses.
/// Layer names are given in UTF-8 and written in the drawing's code page,
/// Windows-1252. An empty name, one with a character CAD forbids (< > / \ "
/// : ; ? * | = ` or a control character) or a letter beyond Latin-1 is a
/// HostError.
std::string WriteDxf(const DxfDrawing& drawing);

}  // namespace scarpix::host
