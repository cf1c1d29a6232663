// The DXF drawing read back by GDAL, and GIS layers as input: the tool's own
// DXF, a GeoJSON file as written by hand, a GeoPackage made with GDAL.
#include <gtest/gtest.h>

#include <map>

#include "host/files/dxf_writer.h"
#include "host/files/host_files.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "host/files/gdal_input.h"
#endif

namespace scarpix::host {
namespace {

using scarpix::testing::ExchangeDir;
using scarpix::testing::WriteBytes;

// One entity of each sort that the DXF tests need: a plain contour of two vertices, an index
// contour of three, a triangle and a grid node. It is returned by value, so a test can spoil its
// own copy without touching another's. Only the contour layer is renamed; the tests expect the
// other layers under their default names CONTOUR_INDEX, TIN and GRID.
DxfDrawing Drawing() {
    DxfDrawing drawing;
    drawing.contours.push_back({150, false, {{512310.5, 5712412.25, 150}, {512320, 5712430, 150}}});
    drawing.contours.push_back(
        {155, true, {{512311, 5712413, 155}, {512321.125, 5712431, 155}, {512330, 5712440, 155}}});
    drawing.triangles.push_back(
        {{512310.123, 5712412.456, 148.999}, {512385.375, 5712483.897, 153.819}, {512300, 5712490.5, 150.25}});
    drawing.nodes.push_back({512350, 5712450, 151.5});
    // This name has to come back unchanged through GDAL, so a letter outside ASCII is not in
    // itself a reason for WriteDxf to refuse a layer name.
    drawing.layers.contour = "Höhenlinien";
    return drawing;
}

TEST(DxfWriter, RefusesLayerNamesCadForbids) {
    for (const char* name : {"", "a/b", "x:y", "tab\there", "\xE2\x82\xAC", "\xC3"}) {
        // A fresh drawing each round leaves the TIN name as the only thing that can be refused. It
        // still holds its triangle, so the TIN layer is in use and its name gets checked.
        DxfDrawing drawing = Drawing();
        drawing.layers.tin = name;
        EXPECT_THROW(WriteDxf(drawing), HostError) << name;
    }
    // Layers without entities are not listed, so their names are not checked.
    DxfDrawing contours = Drawing();
    contours.triangles.clear();
    contours.layers.tin = "a/b";
    // The name "a/b" throws in the loop above, so the cleared triangles alone make the difference
    // here.
    EXPECT_NO_THROW(WriteDxf(contours));
}

#ifdef SCARPIX_HAVE_GDAL

// The type is kept as GDAL reports it, with its Z flag, so that a test can tell a geometry with
// heights from a flat one.
struct Entity {
    std::string layer;
    OGRwkbGeometryType type;
    std::vector<Corner<double>> corners;
};

// GDAL gives the entities of a DXF as one layer, with the drawing's layer name in the field
// "Layer"; hence GetLayer(0) and the field lookup. The features keep the order they are read in,
// which lets the test address them by index.
std::vector<Entity> EntitiesOf(const std::filesystem::path& file) {
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
    // An ASSERT returns without a value and cannot stand in a function that returns a vector, so
    // the failure is recorded here and the early return below avoids using a null dataset.
    EXPECT_TRUE(dataset);
    std::vector<Entity> entities;
    if (!dataset) return entities;
    for (const auto& feature : *dataset->GetLayer(0)) {
        Entity entity{feature->GetFieldAsString("Layer"), wkbNone, {}};
        const OGRGeometry* geometry = feature->GetGeometryRef();
        entity.type = geometry->getGeometryType();
        // A line string and a polygon's ring are both OGRSimpleCurve, so one helper copies the
        // vertices of either.
        const auto add = [&entity](const OGRSimpleCurve& curve) {
            for (int i = 0; i < curve.getNumPoints(); ++i) {
                entity.corners.push_back({curve.getX(i), curve.getY(i), curve.getZ(i)});
            }
        };
        // Flattening drops the Z flag for the choice only, so a point with heights and one without
        // take the same case.
        switch (wkbFlatten(entity.type)) {
            case wkbPoint: {
                const OGRPoint* p = geometry->toPoint();
                entity.corners.push_back({p->getX(), p->getY(), p->getZ()});
                break;
            }
            case wkbLineString:
                add(*geometry->toLineString());
                break;
            case wkbPolygon:
                add(*geometry->toPolygon()->getExteriorRing());
                break;
            // Other geometry is still added, with no corners, so an unexpected entity shows in the
            // count instead of vanishing.
            default:
                break;
        }
        entities.push_back(std::move(entity));
    }
    return entities;
}

// Compares the written corners with the start of those read; more may follow, as when a ring
// repeats its first corner and a triangle reads as four. Equality is exact, so the text in the
// file must give back the very same double. The ASSERT keeps the loop within the read corners, but
// leaves only this function, not the calling test.
void ExpectCorners(const std::vector<Corner<double>>& read, const std::vector<Corner<double>>& written) {
    ASSERT_GE(read.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read[i].x, written[i].x);
        EXPECT_EQ(read[i].y, written[i].y);
        EXPECT_EQ(read[i].z, written[i].z);
    }
}

TEST(DxfWriter, ReadBackByGdalWithLayersEntityTypesAndHeights) {
    ExchangeDir dir;
    const DxfDrawing drawing = Drawing();
    WriteBytes(dir / "out.dxf", WriteDxf(drawing));
    const std::vector<Entity> entities = EntitiesOf(dir / "out.dxf");
    // Two contours, one triangle and one node, expected in that order by the indices below.
    ASSERT_EQ(entities.size(), 4u);
    EXPECT_EQ(entities[0].layer, "Höhenlinien");
    EXPECT_EQ(entities[0].type, wkbLineString25D);
    ExpectCorners(entities[0].corners, drawing.contours[0].vertices);
    EXPECT_EQ(entities[1].layer, "CONTOUR_INDEX");
    EXPECT_EQ(entities[1].type, wkbLineString25D);
    ExpectCorners(entities[1].corners, drawing.contours[1].vertices);
    EXPECT_EQ(entities[2].layer, "TIN");
    // The polygon is checked in two steps, shape and then Z, so the test does not depend on which
    // of OGR's type codes for a polygon with heights is reported.
    EXPECT_EQ(wkbFlatten(entities[2].type), wkbPolygon);
    EXPECT_TRUE(OGR_GT_HasZ(entities[2].type));
    const Triangle<double>& t = drawing.triangles[0];
    ExpectCorners(entities[2].corners, {t.p1, t.p2, t.p3});
    EXPECT_EQ(entities[3].layer, "GRID");
    EXPECT_EQ(entities[3].type, wkbPoint25D);
    ExpectCorners(entities[3].corners, drawing.nodes);

    // And as input: the TIN layer as triangles, a contour layer as lines.
    const GisInput tin = ReadGisLayer(dir / "out.dxf", "TIN");
    ASSERT_EQ(tin.triangles.size(), 1u);
    // The text must be free of noise digits after the trip through DXF: 512310.123 comes back as
    // exactly these characters.
    EXPECT_EQ(tin.triangles[0].text[0], "512310.123");
    EXPECT_EQ(tin.triangles[0].text[1], "5712412.456");
    EXPECT_TRUE(tin.points.empty() && tin.lines.empty());
    const GisInput index = ReadGisLayer(dir / "out.dxf", "CONTOUR_INDEX");
    ASSERT_EQ(index.lines.size(), 1u);
    // Whole numbers come back without a decimal point: the second vertex, written from 5712431 and
    // 155, reads "5712431" and "155".
    EXPECT_EQ(index.lines[0].text[1], (std::array<std::string, 3>{"512321.125", "5712431", "155"}));
}

// The line runs through two of the surveyed points. If its vertices were also taken as points, the
// input would hold five points instead of three.
const char* const SurveyJson = R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"id": 1}, "geometry": {"type": "Point", "coordinates": [512310.123, 5712412.456, 148.999]}},
 {"type": "Feature", "properties": {"id": 2}, "geometry": {"type": "MultiPoint", "coordinates": [[512385.375, 5712483.897, 153.819], [512300.1, 5712490.5, 150.25]]}},
 {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[512310.123, 5712412.456, 148.999], [512385.375, 5712483.897, 153.819]]}}
]})";

TEST(GisInput, GeoJsonCoordinatesReachTheToolAsWritten) {
    ExchangeDir dir;
    WriteBytes(dir / "survey.geojson", SurveyJson);
    const GisInput input = ReadGisLayer(dir / "survey.geojson");
    // The JSON names no layer, so the name comes from the file, survey.geojson.
    EXPECT_EQ(input.layer, "survey");
    std::vector<std::array<std::string, 3>> texts;
    for (const UserPoint& p : input.points) texts.push_back(p.text);
    // The Point gives one entry and the MultiPoint two, in file order.
    EXPECT_EQ(texts, (std::vector<std::array<std::string, 3>>{{"512310.123", "5712412.456", "148.999"},
                                                              {"512385.375", "5712483.897", "153.819"},
                                                              {"512300.1", "5712490.5", "150.25"}}));
    ASSERT_EQ(input.lines.size(), 1u);
    EXPECT_EQ(input.lines[0].value[1].y, 5712483.897);
}

// A GIS input is read only as the format its extension names, and only from
// a file on disk: an OGR VRT named .geojson that would make GDAL read
// another file, a GDAL virtual path and a URL are refused before any access.
TEST(GisInput, ReadsOnlyTheFileNamedAsItsExtensionSays) {
    ExchangeDir dir;
    WriteBytes(dir / "elsewhere.geojson", SurveyJson);
    // Shows first that the file the VRT points to is readable by itself, so the refusal below
    // cannot come from a bad target.
    ASSERT_EQ(ReadGisLayer(dir / "elsewhere.geojson").points.size(), 3u);
    WriteBytes(dir / "survey.geojson", "<OGRVRTDataSource><OGRVRTLayer name=\"survey\"><SrcDataSource>" +
                                           (dir / "elsewhere.geojson").string() +
                                           "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n");
    // Each message tells which check refused the name. Neither survey.zip nor survey.vrt is ever
    // written, so an error about a missing file would not match.
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {(dir / "survey.geojson").string(), "cannot read " + (dir / "survey.geojson").string() + " as a GIS file"},
        {"/vsicurl/http://127.0.0.1:9/survey.geojson", "not a GDAL virtual or network path"},
        {"http://127.0.0.1:9/survey.geojson", "not a GDAL virtual or network path"},
        {"/vsizip/" + (dir / "survey.zip").string() + "/survey.geojson", "not a GDAL virtual or network path"},
        {(dir / "survey.vrt").string(), "its extension names none of"},
    };
    for (const auto& c : cases) {
        try {
            ReadGisLayer(c.file);
            // Reached only if nothing was thrown. EXPECT_THROW would check the type of the error
            // but not its message.
            ADD_FAILURE() << "read " << c.file;
        } catch (const HostError& error) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

// A GeoPackage with a layer without heights first, then points and lines.
void MakeGeoPackage(const std::filesystem::path& file) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    ASSERT_NE(driver, nullptr);
    // The dataset is closed when this pointer goes out of scope, so the file is complete before
    // the test opens it.
    const GDALDatasetUniquePtr dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    // A std::map iterates in key order, so the prefixes a_, b_ and c_ fix the order in which the
    // layers are created and put the flat one first.
    const std::map<std::string, std::pair<OGRwkbGeometryType, std::string>> layers = {
        {"a_flat", {wkbPoint, "POINT (1 2)"}},
        {"b_points", {wkbPoint25D, "POINT Z (512310.123 5712412.456 148.999)"}},
        {"c_breaklines", {wkbLineString25D, "LINESTRING Z (1 2 3,4 5 6)"}}};
    for (const auto& [name, what] : layers) {
        OGRLayer* layer = dataset->CreateLayer(name.c_str(), nullptr, what.first, nullptr);
        ASSERT_NE(layer, nullptr);
        OGRGeometry* geometry = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(what.second.c_str(), nullptr, &geometry), OGRERR_NONE);
        const OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        // The feature takes ownership of the geometry, which therefore must not be freed here.
        feature->SetGeometryDirectly(geometry);
        ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
    }
}

TEST(GisInput, GeoPackageLayerByNameOrTheFirstWithHeights) {
    ExchangeDir dir;
    MakeGeoPackage(dir / "survey.gpkg");
    // Without a layer name a_flat is passed over, though it comes first, because its point has no
    // z.
    const GisInput first = ReadGisLayer(dir / "survey.gpkg");
    EXPECT_EQ(first.layer, "b_points");
    ASSERT_EQ(first.points.size(), 1u);
    EXPECT_EQ(first.points[0].text[1], "5712412.456");
    const GisInput lines = ReadGisLayer(dir / "survey.gpkg", "c_breaklines");
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0].text[1], (std::array<std::string, 3>{"4", "5", "6"}));
    // Asking for a_flat by name is an error, not a skip as above. An unknown name is answered with
    // the layers the file does have.
    for (const auto& [layer, message] : std::vector<std::pair<std::string, std::string>>{
             {"roads", "has no layer \"roads\"; its layers: \"a_flat\", \"b_points\", \"c_breaklines\""},
             {"a_flat", "layer \"a_flat\" feature 1: a POINT without z"}}) {
        try {
            ReadGisLayer(dir / "survey.gpkg", layer);
            ADD_FAILURE() << layer;
        } catch (const HostError& error) {
            EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
        }
    }
    EXPECT_THROW(ReadGisLayer(dir / "missing.gpkg"), HostError);
}

#endif

}  // namespace
}  // namespace scarpix::host
