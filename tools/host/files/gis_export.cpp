#include "host/files/gis_export.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/base/host_text.h"
#include "host/files/host_files.h"

#ifdef SCARPIX_HAVE_GDAL
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

bool IsRaster(OutputFormat format) { return format == OutputFormat::GeoTiff; }

#ifdef SCARPIX_HAVE_GDAL

const char* DriverName(OutputFormat format) {
    switch (format) {
        case OutputFormat::GeoPackage:
            return "GPKG";
        case OutputFormat::GeoJson:
            return "GeoJSON";
        case OutputFormat::Shapefile:
            return "ESRI Shapefile";
        case OutputFormat::Dxf:
            return "DXF";
        case OutputFormat::GeoTiff:
            return "GTiff";
        case OutputFormat::Exchange:
            break;
    }
    return "";
}

void StartGdal() {
    static const bool started = [] {
        GDALAllRegister();
        // Messages come back through CPLGetLastErrorMsg, in the host's words.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        return true;
    }();
    (void)started;
}

[[noreturn]] void GdalFailed(const fs::path& file, const std::string& what) {
    const std::string detail = CPLGetLastErrorMsg();
    Fail("cannot write " + file.string() + ": " + what + (detail.empty() ? std::string() : " (" + detail + ")"));
}

// A coordinate system from the user's text; none for an empty text.
struct Crs {
    OGRSpatialReference reference;
    bool given = false;
};

void ReadCrs(Crs& crs, const std::string& text) {
    if (text.empty()) return;
    crs.reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs.reference.SetFromUserInput(text.c_str()) != OGRERR_NONE) {
        Fail("--crs \"" + text +
             "\" is not a coordinate system GDAL knows (try EPSG:25832, a WKT or a PROJ string)");
    }
    crs.given = true;
}

struct Dataset {
    GDALDataset* data = nullptr;
    ~Dataset() {
        if (data != nullptr) GDALClose(data);
    }
};

// A fresh dataset: an existing file of that name (with a shapefile's side
// files) is removed first.
GDALDataset* Create(const fs::path& file, OutputFormat format, int width, int height, int bands,
                    GDALDataType type) {
    StartGdal();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(format));
    if (driver == nullptr) GdalFailed(file, std::string("this GDAL has no ") + FormatName(format) + " driver");
    std::error_code ignored;
    if (fs::exists(file, ignored)) driver->QuietDelete(file.c_str());
    char** options = nullptr;
    if (format == OutputFormat::GeoJson) options = CSLSetNameValue(options, "RFC7946", "NO");
    GDALDataset* dataset = driver->Create(file.c_str(), width, height, bands, type, options);
    CSLDestroy(options);
    if (dataset == nullptr) GdalFailed(file, "GDAL cannot create it");
    return dataset;
}

OGRLayer* CreateLayer(GDALDataset* dataset, const fs::path& file, OutputFormat format, const ExportOptions& options,
                      const Crs& crs, OGRwkbGeometryType type, const char* field) {
    // DXF has one fixed set of fields and no coordinate system.
    const bool dxf = format == OutputFormat::Dxf;
    OGRSpatialReference reference(crs.reference);
    OGRLayer* layer =
        dataset->CreateLayer(options.layer.c_str(), crs.given && !dxf ? &reference : nullptr, type, nullptr);
    if (layer == nullptr) GdalFailed(file, "GDAL cannot make the layer");
    if (field != nullptr && !dxf) {
        OGRFieldDefn definition(field, OFTReal);
        if (layer->CreateField(&definition) != OGRERR_NONE) GdalFailed(file, std::string("no field ") + field);
    }
    return layer;
}

void AddFeature(OGRLayer* layer, const fs::path& file, OGRGeometry& geometry, const char* field, double value,
                bool withField) {
    OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
    if (withField) feature->SetField(field, value);
    feature->SetGeometry(&geometry);
    const OGRErr error = layer->CreateFeature(feature);
    OGRFeature::DestroyFeature(feature);
    if (error != OGRERR_NONE) GdalFailed(file, "GDAL cannot add a feature");
}

void Close(Dataset& dataset, const fs::path& file) {
    CPLErrorReset();
    GDALClose(dataset.data);
    dataset.data = nullptr;
    if (CPLGetLastErrorType() >= CE_Failure) GdalFailed(file, "GDAL cannot finish it");
}

#endif

}  // namespace

OutputFormat FormatOfPath(const fs::path& file) {
    const std::string extension = Lower(file.extension().string());
    if (extension == ".gpkg") return OutputFormat::GeoPackage;
    if (extension == ".geojson" || extension == ".json") return OutputFormat::GeoJson;
    if (extension == ".shp") return OutputFormat::Shapefile;
    if (extension == ".dxf") return OutputFormat::Dxf;
    if (extension == ".tif" || extension == ".tiff") return OutputFormat::GeoTiff;
    return OutputFormat::Exchange;
}

const char* FormatName(OutputFormat format) {
    switch (format) {
        case OutputFormat::GeoPackage:
            return "GeoPackage";
        case OutputFormat::GeoJson:
            return "GeoJSON";
        case OutputFormat::Shapefile:
            return "Shapefile";
        case OutputFormat::Dxf:
            return "DXF";
        case OutputFormat::GeoTiff:
            return "GeoTIFF";
        case OutputFormat::Exchange:
            break;
    }
    return "the exchange form";
}

bool GisExportsBuilt() {
#ifdef SCARPIX_HAVE_GDAL
    return true;
#else
    return false;
#endif
}

std::string GisLibraryDescription() {
#ifdef SCARPIX_HAVE_GDAL
    return std::string("GDAL ") + GDALVersionInfo("RELEASE_NAME");
#else
    return "no GDAL: this scarpix-host was built without it and writes only the exchange form; install GDAL "
           "(Debian: libgdal-dev) and build again for GeoPackage, GeoJSON, Shapefile, DXF and GeoTIFF";
#endif
}

void CheckExport(const fs::path& file, ResultShape shape, const std::string& crs) {
    const OutputFormat format = FormatOfPath(file);
    if (format == OutputFormat::Exchange) return;
    if (!GisExportsBuilt()) {
        Fail("cannot write " + file.string() + " (" + FormatName(format) + "): " + GisLibraryDescription());
    }
    if (IsRaster(format) && shape != ResultShape::Nodes) {
        Fail(std::string(FormatName(format)) + " holds a grid; " + file.string() +
             " is to hold lines or triangles: give a .gpkg, .geojson, .shp or .dxf name");
    }
#ifdef SCARPIX_HAVE_GDAL
    StartGdal();
    Crs checked;
    ReadCrs(checked, crs);
#else
    (void)crs;
#endif
}

#ifdef SCARPIX_HAVE_GDAL

void ExportLines(const fs::path& file, const std::vector<std::vector<Corner<double>>>& lines,
                 const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    Dataset dataset{Create(file, format, 0, 0, 0, GDT_Unknown)};
    OGRLayer* layer = CreateLayer(dataset.data, file, format, options, crs, wkbLineString25D, "elevation");
    for (const std::vector<Corner<double>>& line : lines) {
        if (line.empty()) continue;
        OGRLineString geometry;
        for (const Corner<double>& v : line) geometry.addPoint(v.x, v.y, v.z);
        AddFeature(layer, file, geometry, "elevation", line.front().z, format != OutputFormat::Dxf);
    }
    Close(dataset, file);
}

void ExportTriangles(const fs::path& file, const std::vector<Triangle<double>>& triangles,
                     const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    Dataset dataset{Create(file, format, 0, 0, 0, GDT_Unknown)};
    // A DXF polygon becomes a hatch at one height; a closed 3D polyline keeps
    // the height of each corner.
    const bool dxf = format == OutputFormat::Dxf;
    OGRLayer* layer =
        CreateLayer(dataset.data, file, format, options, crs, dxf ? wkbLineString25D : wkbPolygon25D, nullptr);
    for (const Triangle<double>& t : triangles) {
        OGRLinearRing ring;
        for (const Corner<double>& c : {t.p1, t.p2, t.p3, t.p1}) ring.addPoint(c.x, c.y, c.z);
        if (dxf) {
            AddFeature(layer, file, ring, "", 0, false);
            continue;
        }
        OGRPolygon geometry;
        geometry.addRing(&ring);
        AddFeature(layer, file, geometry, "", 0, false);
    }
    Close(dataset, file);
}

std::int64_t ExportNodes(const fs::path& file, const GridPlan& grid, const std::vector<Corner<double>>& nodes,
                         const std::string& valueName, const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    if (!IsRaster(format)) {
        Dataset dataset{Create(file, format, 0, 0, 0, GDT_Unknown)};
        OGRLayer* layer = CreateLayer(dataset.data, file, format, options, crs, wkbPoint25D, valueName.c_str());
        for (const Corner<double>& node : nodes) {
            OGRPoint geometry(node.x, node.y, node.z);
            AddFeature(layer, file, geometry, valueName.c_str(), node.z, format != OutputFormat::Dxf);
        }
        Close(dataset, file);
        return 0;
    }
    constexpr int LargestSide = std::numeric_limits<int>::max();
    if (grid.nx >= LargestSide || grid.ny >= LargestSide) Fail("the grid is too large for " + file.string());
    const int columns = grid.nx + 1;
    const int rows = grid.ny + 1;
    constexpr float NoData = std::numeric_limits<float>::lowest();
    std::vector<float> cells(std::size_t(columns) * std::size_t(rows), NoData);
    const double step = double(grid.step);
    for (const Corner<double>& node : nodes) {
        const std::optional<NodeIndex> at =
            NodeOf(grid, node.x - double(options.originX), node.y - double(options.originY));
        if (!at || at->column < 0 || at->column >= columns || at->row < 0 || at->row >= rows) continue;
        const std::int64_t i = at->column;
        const std::int64_t j = at->row;
        // Row 0 of the raster is the northern edge.
        cells[std::size_t(grid.ny - j) * std::size_t(columns) + std::size_t(i)] = static_cast<float>(node.z);
    }
    Dataset dataset{Create(file, format, columns, rows, 1, GDT_Float32)};
    const double x0 = double(options.originX) + double(grid.x0);
    const double top = double(options.originY) + (double(grid.y0) + double(grid.ny) * step);
    double transform[6] = {x0 - step / 2, step, 0, top + step / 2, 0, -step};
    dataset.data->SetGeoTransform(transform);
    if (crs.given) dataset.data->SetSpatialRef(&crs.reference);
    GDALRasterBand* band = dataset.data->GetRasterBand(1);
    band->SetNoDataValue(double(NoData));
    band->SetDescription(valueName.c_str());
    if (band->RasterIO(GF_Write, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0) != CE_None) {
        GdalFailed(file, "GDAL cannot write the grid");
    }
    Close(dataset, file);
    return std::int64_t(std::count(cells.begin(), cells.end(), NoData));
}

#else

void ExportLines(const fs::path& file, const std::vector<std::vector<Corner<double>>>&, const ExportOptions&) {
    CheckExport(file, ResultShape::Lines, "");
}

void ExportTriangles(const fs::path& file, const std::vector<Triangle<double>>&, const ExportOptions&) {
    CheckExport(file, ResultShape::Triangles, "");
}

std::int64_t ExportNodes(const fs::path& file, const GridPlan&, const std::vector<Corner<double>>&,
                         const std::string&, const ExportOptions&) {
    CheckExport(file, ResultShape::Nodes, "");
    return 0;
}

#endif

}  // namespace scarpix::host
