// Results in the file formats of GIS and CAD programs, written through GDAL
// when the build found it. The format follows the extension of the file
// name; any other name gets the exchange form as the tool wrote it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/triangle.h"
#include "host/base/grid_plan.h"

namespace scarpix::host {

enum class OutputFormat {
    Exchange,
    GeoPackage,
    GeoJson,
    Shapefile,
    Dxf,
    GeoTiff,
    AsciiGrid,
    Csv,
    LandXml,
    Unknown,
};

/// By extension, in any case: .gpkg, .geojson or .json, .shp, .dxf, .tif or
/// .tiff, .asc, .csv, .xml; no extension, .xyz, .3df, .txt and "-" are the
/// exchange form; anything else is Unknown.
OutputFormat FormatOfPath(const std::filesystem::path& file);

/// The format's name as people know it ("GeoPackage").
const char* FormatName(OutputFormat format);

/// Whether this scarpix-host can write the GDAL formats.
bool GisExportsBuilt();

/// "GDAL 3.6.2", or what is missing and how to get it.
std::string GisLibraryDescription();

#ifdef SCARPIX_HAVE_GDAL
/// Registers GDAL's drivers, once; its messages come back through
/// CPLGetLastErrorMsg, for the host to word.
void StartGdal();

/// GDAL's last message as a message may hold it: its first line, of at most
/// 200 characters (GDAL puts whole SQL statements in some).
std::string GdalMessage();
#endif

/// Refuses, before any work, an unknown extension (naming those known for
/// the result), a format the build cannot write or one that cannot hold the
/// kind of result, and a coordinate system GDAL does not know.
enum class ResultShape { Lines, Triangles, Nodes };
void CheckExport(const std::filesystem::path& file, ResultShape shape, const std::string& crs);

/// For --overwrite-file: a HostError when another program holds the
/// GeoPackage (an SQLite lock that keeps an exclusive one out).
void CheckNotLocked(const std::filesystem::path& file);

/// The extensions -o takes for the result, as the refusal lists them.
std::string KnownExtensions(ResultShape shape);

struct ExportOptions {
    std::string crs;    // as the user gave it (EPSG:25832, a WKT, a PROJ string); empty: none
    std::string layer;  // layer name
    int precision = 3;  // decimals of GeoJSON coordinates
    // A GeoPackage is a container: the layer is added or replaced and the
    // others stay, unless the whole file is to be replaced.
    bool overwriteFile = false;
    /// Where a grid's plan lies in the local frame: its nodes at the user's
    /// coordinates are this far from the plan's.
    std::int64_t originX = 0;
    std::int64_t originY = 0;
};

/// 3D lines with an "elevation" attribute, the height of the first vertex
/// (a contour line's level), and "index" where `index` marks the line. DXF
/// keeps the height as z only.
void ExportLines(const std::filesystem::path& file, const std::vector<std::vector<Corner<double>>>& lines,
                 const std::vector<bool>& index, const ExportOptions& options);

/// Triangles as 3D polygons (a closed ring of the three corners); in DXF,
/// where a polygon keeps one height only, as closed 3D polylines.
void ExportTriangles(const std::filesystem::path& file, const std::vector<Triangle<double>>& triangles,
                     const ExportOptions& options);

/// A polygon with a name and numbers, one attribute each (zones and their volumes).
struct AttributedPolygon {
    std::vector<std::vector<Corner<double>>> rings;  // the outer ring, then holes; first vertex not repeated
    std::string name;
    std::vector<double> values;  // in the order of the value names
};

/// Polygons (2D) with a text attribute "name" and a real attribute for each
/// of `valueNames`, in a GeoPackage, GeoJSON or Shapefile.
void ExportPolygons(const std::filesystem::path& file, const std::vector<AttributedPolygon>& polygons,
                    const std::vector<std::string>& valueNames, const ExportOptions& options);

/// The nodes of a grid: a GeoTIFF of one Float32 band, a pixel centred on
/// each node, where the format is a raster (nodes without a value are the
/// band's NoData value, the lowest float); else 3D points with the value as
/// attribute `valueName`. Returns how many raster cells are NoData.
std::int64_t ExportNodes(const std::filesystem::path& file, const GridPlan& grid,
                         const std::vector<Corner<double>>& nodes, const std::string& valueName,
                         const ExportOptions& options);

}  // namespace scarpix::host
