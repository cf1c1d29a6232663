// LandXML 1.2 surfaces, in and out: the points and faces of a TIN with the
// breaklines and boundaries of its source data. A <P> holds northing,
// easting, elevation in that order; here, as everywhere in the host, a
// point is x (easting), y (northing), z. Number texts pass through as
// written, so a surface written and read back has the same numbers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"
#include "host/files/user_input.h"

namespace scarpix::host {

/// A point of a surface: its id and its x, y, z as written.
struct SurfacePoint {
    std::string id;
    std::array<std::string, 3> text;
    Corner<double> value;
};

/// A breakline or boundary: its name, its type (brkType, bndType: "outer",
/// "void", "standard" ...) and its vertices.
struct SurfaceLine {
    std::string name;
    std::string type;
    std::vector<std::array<std::string, 3>> text;
    std::vector<Corner<double>> value;
};

struct LandXmlSurface {
    std::string name;
    std::vector<SurfacePoint> points;
    std::vector<std::array<std::size_t, 3>> faces;  // indexes into points, from 0
    std::vector<SurfaceLine> breaklines;
    std::vector<SurfaceLine> boundaries;
};

/// The names of the surfaces of a LandXML document, in their order.
std::vector<std::string> LandXmlSurfaceNames(std::string_view xml, const std::string& name);

/// The surface named `surface`, or the first when it is empty. Invisible
/// faces (i="1") are left out. Not well-formed XML, a number that is not
/// one, a face naming a point that is not there, no such surface: a
/// HostError naming the file (`name`), the line and what was found.
LandXmlSurface ReadLandXml(std::string_view xml, const std::string& name, const std::string& surface = {});

/// A LandXML 1.2 document holding the one surface: its points, faces,
/// breaklines and boundaries, every number text as it is. `date` and `time`
/// (YYYY-MM-DD, hh:mm:ss) stamp the document when given.
std::string WriteLandXml(const LandXmlSurface& surface, std::string_view date = {}, std::string_view time = {});

/// The faces of the surface as triangles with the texts of their corners.
std::vector<UserTriangle> SurfaceTriangles(const LandXmlSurface& surface);

}  // namespace scarpix::host
