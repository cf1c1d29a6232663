// Any GDAL vector layer as input (built with GDAL only): points with z as a
// point list, 3D polygons (DXF 3DFACE among them) as triangles, 3D lines as
// lines for breaklines and boundaries. Coordinates become texts in the
// shortest form that reads back as the same double, so a GeoJSON
// coordinate reaches the tool as it was written.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/triangle.h"
#include "host/files/user_input.h"

namespace scarpix::host {

struct GisLine {
    std::vector<std::array<std::string, 3>> text;  // x, y, z of each vertex
    std::vector<Corner<double>> value;
};

struct GisInput {
    std::string layer;                    // the layer read
    std::vector<UserPoint> points;        // points and multipoints; line: the feature's number from 1
    std::vector<UserTriangle> triangles;  // polygons of three corners; four corners make two triangles
    std::vector<GisLine> lines;           // lines, and the outer rings of larger polygons
};

/// What a layer is read for.
enum class GisRead {
    Surface,  // points, triangles, and lines beside them
    Lines,    // lines alone: line strings, and every ring of a polygon (of any corners) as a closed line
};

/// Reads the layer named `layer` of a GDAL vector file: a layer of that name,
/// or in a DXF file the entities of that CAD layer. Without a name, the
/// only layer holding geometry with z, or the first of several (for lines,
/// of those holding lines or polygons with z). A file GDAL cannot open, no
/// such layer, a geometry without z: a HostError naming the file and what
/// was found (the layers there are). Read for lines, points are passed over.
GisInput ReadGisLayer(const std::filesystem::path& file, const std::string& layer = {},
                      GisRead what = GisRead::Surface);

}  // namespace scarpix::host
