/*
 * Reads one layer of a vector file through GDAL and sorts its geometry into points, triangles and
 * lines. ReadGisLayer picks the driver by extension, opens the file, has ChosenLayer find the
 * layer and hands each feature's geometry to AddGeometry, which takes collections apart by calling
 * itself. The Add functions append to the GisInput inside the Reader that they share, and a bad
 * coordinate or a missing z ends the whole read with an error naming the feature.
 */
#include "host/files/gdal_input.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <cmath>

#include "host/base/host_text.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/files/safe_write.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The state of one read, passed down through the Add functions. It refers to the caller's path, so
// it must not outlive the call.
struct Reader {
    const fs::path& file;
    GisRead what;
    GisInput input;
    std::size_t feature = 0;  // from 1
};

std::array<std::string, 3> Texts(const Corner<double>& corner) {
    return {ShortestText(corner.x), ShortestText(corner.y), ShortestText(corner.z)};
}

// Coordinates of points, lines and triangles alike come through here, so NaN and infinity are
// stopped before they are turned into text.
Corner<double> CornerOf(const Reader& reader, const OGRPoint& point) {
    const Corner<double> corner{point.getX(), point.getY(), point.getZ()};
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.z)) {
        Fail(reader.file.string() + " feature " + std::to_string(reader.feature) + ": a coordinate is not finite");
    }
    return corner;
}

void AddTriangle(Reader& reader, const std::array<Corner<double>, 3>& corners) {
    UserTriangle triangle;
    triangle.value = {corners[0], corners[1], corners[2]};
    std::array<std::string, 9> texts;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::array<std::string, 3> corner = Texts(corners[c]);
        // Corner c's coordinate k lands at 3 * c + k: the y of the second corner (c 1, k 1) is
        // text 4.
        for (std::size_t k = 0; k < 3; ++k) texts[3 * c + k] = corner[k];
    }
    triangle.text = TriangleTexts(texts);
    // The number is the feature's, so the two triangles of a four-cornered polygon, or those of
    // one collection, share it.
    triangle.line = reader.feature;
    reader.input.triangles.push_back(std::move(triangle));
}

void AddLine(Reader& reader, const OGRSimpleCurve& curve) {
    GisLine line;
    for (int i = 0; i < curve.getNumPoints(); ++i) {
        OGRPoint point;
        curve.getPoint(i, &point);
        line.value.push_back(CornerOf(reader, point));
        line.text.push_back(Texts(line.value.back()));
    }
    reader.input.lines.push_back(std::move(line));
}

// A ring of three corners is a triangle, of four two; a larger one is a line.
void AddPolygon(Reader& reader, const OGRPolygon& polygon) {
    const OGRLinearRing* ring = polygon.getExteriorRing();
    // An empty polygon has no outer ring and adds nothing.
    if (ring == nullptr) return;
    std::vector<Corner<double>> corners;
    for (int i = 0; i < ring->getNumPoints(); ++i) {
        OGRPoint point;
        ring->getPoint(i, &point);
        const Corner<double> corner = CornerOf(reader, point);
        // Corners that repeat the one before, z included, are dropped so that the count below is
        // of distinct neighbours. A ring A B C C A becomes A B C A, then A B C once the closing
        // corner goes: one triangle, not two with one of them flat.
        const bool repeat = !corners.empty() && corner.x == corners.back().x && corner.y == corners.back().y &&
                            corner.z == corners.back().z;
        if (!repeat) corners.push_back(corner);
    }
    // With a single corner left, front and back are the same element, hence the size test.
    if (corners.size() > 1 && corners.front().x == corners.back().x && corners.front().y == corners.back().y &&
        corners.front().z == corners.back().z) {
        corners.pop_back();  // the ring's closing corner
    }
    if (corners.size() == 3) {
        AddTriangle(reader, {corners[0], corners[1], corners[2]});
    } else if (corners.size() == 4) {
        // The quad A B C D is cut along the diagonal A-C into A B C and A C D, which both keep the
        // ring's direction.
        AddTriangle(reader, {corners[0], corners[1], corners[2]});
        AddTriangle(reader, {corners[0], corners[2], corners[3]});
    } else {
        // Takes the ring itself and not `corners`, so the closing corner and any repeats stay in
        // the line. Rings with fewer than three distinct corners come here too.
        AddLine(reader, *ring);
    }
}

// Every ring of the polygon as a closed line, as it is.
void AddRings(Reader& reader, const OGRPolygon& polygon) {
    for (const OGRLinearRing* ring : polygon) AddLine(reader, *ring);
}

// wkbFlatten strips the Z and M flags from the type, so a point with z compares equal to wkbPoint.
bool IsPoints(const OGRGeometry& geometry) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    return type == wkbPoint || type == wkbMultiPoint;
}

void AddGeometry(Reader& reader, const OGRGeometry& geometry) {
    // Must come before the test for z: read for lines, a layer may hold flat points without
    // failing.
    if (reader.what == GisRead::Lines && IsPoints(geometry)) return;
    if (!geometry.Is3D()) {
        Fail(reader.file.string() + " layer \"" + reader.input.layer + "\" feature " +
             std::to_string(reader.feature) + ": a " + geometry.getGeometryName() + " without z (heights)");
    }
    switch (wkbFlatten(geometry.getGeometryType())) {
        case wkbPoint: {
            UserPoint point;
            point.value = CornerOf(reader, *geometry.toPoint());
            point.text = Texts(point.value);
            point.line = reader.feature;
            reader.input.points.push_back(std::move(point));
            return;
        }
        case wkbLineString:
            AddLine(reader, *geometry.toLineString());
            return;
        case wkbPolygon:
        case wkbTriangle:
            if (reader.what == GisRead::Lines) {
                AddRings(reader, *geometry.toPolygon());
            } else {
                AddPolygon(reader, *geometry.toPolygon());
            }
            return;
        default:
            break;
    }
    if (OGR_GT_IsSubClassOf(geometry.getGeometryType(), wkbGeometryCollection)) {
        // Multipoints, multilines and multipolygons are collections too. Each part goes through
        // the whole function again, so points inside a mixed collection are passed over when
        // reading for lines.
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) AddGeometry(reader, *part);
    } else if (OGR_GT_IsSubClassOf(geometry.getGeometryType(), wkbPolyhedralSurface)) {
        for (const OGRPolygon* part : *geometry.toPolyhedralSurface()) AddGeometry(reader, *part);
    } else {
        Fail(reader.file.string() + " feature " + std::to_string(reader.feature) + ": a " +
             geometry.getGeometryName() + " is no point, line or polygon");
    }
}

// Whether the layer holds geometry with z that is read for `what`.
bool HoldsHeights(OGRLayer& layer, GisRead what) {
    // Stops at the first match and leaves the layer's cursor there; ReadGisLayer therefore resets
    // reading before its own pass.
    layer.ResetReading();
    for (const auto& feature : layer) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry != nullptr && geometry->Is3D() && (what == GisRead::Surface || !IsPoints(*geometry)))
            return true;
    }
    return false;
}

std::string LayerNames(GDALDataset& dataset) {
    std::string names;
    for (OGRLayer* layer : dataset.GetLayers())
        names += (names.empty() ? "\"" : ", \"") + std::string(layer->GetName()) + "\"";
    return names;
}

// The layer of that name; in a DXF file (one layer, "entities") the
// features on that CAD layer.
OGRLayer* ChosenLayer(GDALDataset& dataset, const fs::path& file, const std::string& name, GisRead what) {
    if (!name.empty()) {
        if (OGRLayer* layer = dataset.GetLayerByName(name.c_str())) return layer;
        OGRLayer* entities = dataset.GetLayerCount() == 1 ? dataset.GetLayer(0) : nullptr;
        if (entities != nullptr && entities->GetLayerDefn()->GetFieldIndex("Layer") >= 0) {
            std::string quoted;
            // Doubles single quotes for the filter expression: the name wall's is compared as
            // 'wall''s'.
            for (const char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
            // The filter stays set on the returned layer, so the loop in ReadGisLayer sees just
            // this CAD layer's entities and numbers features among them.
            if (entities->SetAttributeFilter(("Layer = '" + quoted + "'").c_str()) == OGRERR_NONE &&
                entities->GetFeatureCount() > 0) {
                return entities;
            }
        }
        Fail(file.string() + " has no layer \"" + name + "\"; its layers: " + LayerNames(dataset));
    }
    for (OGRLayer* layer : dataset.GetLayers()) {
        if (HoldsHeights(*layer, what)) return layer;
    }
    Fail(file.string() + " holds no " + (what == GisRead::Lines ? "lines" : "geometry") +
         " with heights (z) in any layer; its layers: " + LayerNames(dataset));
}

// The one driver a GIS input is read with, the one its extension names: a
// file is never taken for another format by its content (an OGR VRT would
// make GDAL read other files).
const char* InputDriver(const fs::path& file) {
    const std::string extension = Lower(file.extension().string());
    if (extension == ".geojson" || extension == ".json") return "GeoJSON";
    if (extension == ".gpkg") return "GPKG";
    if (extension == ".shp") return "ESRI Shapefile";
    if (extension == ".dxf") return "DXF";
    return nullptr;
}

}  // namespace

GisInput ReadGisLayer(const fs::path& file, const std::string& layer, GisRead what) {
    // Tested before GDAL sees the name, since GDAL would take such a name for a virtual file
    // system or a remote source.
    const std::string name = file.string();
    if (name.rfind("/vsi", 0) == 0 || name.find("://") != std::string::npos) {
        Fail("cannot read " + name + ": a GIS input is a file on disk, not a GDAL virtual or network path");
    }
    // A bare name such as ".gpkg" has no extension for std::filesystem and is refused here.
    const char* const driver = InputDriver(file);
    if (driver == nullptr) {
        Fail("cannot read " + name +
             " as a GIS file: its extension names none of .geojson, .json, .gpkg, .shp, .dxf");
    }
    StartGdal();
    // A set of files another run left half replaced is whole again first.
    RecoverSet(WriteTarget(file));
    const char* const drivers[] = {driver, nullptr};
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!dataset) {
        const std::string detail = GdalMessage();
        Fail("cannot read " + file.string() + " as a GIS file" + (detail.empty() ? "" : " (" + detail + ")"));
    }
    OGRLayer* chosen = ChosenLayer(*dataset, file, layer, what);
    Reader reader{file, what, {}, 0};
    // For a CAD layer the name asked for is kept, as the OGR layer's own name would be the one
    // shared by all entities.
    reader.input.layer = layer.empty() ? std::string(chosen->GetName()) : layer;
    chosen->ResetReading();
    for (const auto& feature : *chosen) {
        // Counted before the geometry is looked at: if the third feature has none, the next is
        // still number 4.
        ++reader.feature;
        if (const OGRGeometry* geometry = feature->GetGeometryRef()) AddGeometry(reader, *geometry);
    }
    // A member of a local is not moved implicitly; without std::move the lists would be copied.
    return std::move(reader.input);
}

}  // namespace scarpix::host
