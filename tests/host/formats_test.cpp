// Survey files in, and the host's own exports read back: every format a job
// writes gives the same surface when a job reads it again, DXF holds what CAD
// users look for, GeoJSON the coordinates as the user wrote them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/test_support.h"

#if defined(SCARPIX_HAVE_GDAL) && defined(SCARPIX_HAVE_EXPAT)
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "host/files/landxml.h"
#endif

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::HostRun;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

// Eastings and northings far apart, so that a swap shows; three decimals.
const char* const Survey =
    "512405.241 5712480.125 148.999\n512425.5 5712482.75 150.25\n512415.125 5712500.5 152.5\n"
    "512430.875 5712510.25 149.75\n512400 5712505.5 151\n512440.625 5712490.375 147.125\n";

// The same points as a total station writes them: P E N Z D, no header.
const char* const SurveyPenzd =
    "1,512405.241,5712480.125,148.999,CP\n2,512425.5,5712482.75,150.25,TREE\n3,512415.125,5712500.5,152.5,CP\n"
    "4,512430.875,5712510.25,149.75,X\n5,512400,5712505.5,151,Y\n6,512440.625,5712490.375,147.125,Z\n";

HostRun Ok(const std::vector<std::string>& arguments) {
    HostRun ran = RunHost(arguments);
    EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
    return ran;
}

// --columns reads a PENZD file into the same points, and the summary says
// the order it read; the default order of five values would mirror it.
TEST(SurveyFiles, ColumnsNameTheOrderAndTheSummaryPrintsIt) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    ExchangeDir dir;
    WriteBytes(dir / "p.xyz", Survey);
    WriteBytes(dir / "p.csv", SurveyPenzd);
    Ok({"tin", (dir / "p.xyz").string(), "-o", (dir / "xyz.3df").string()});
    const HostRun penzd =
        Ok({"tin", (dir / "p.csv").string(), "--columns", "PENZD", "-o", (dir / "penzd.3df").string()});
    EXPECT_NE(penzd.out.find("columns PENZD"), std::string::npos) << penzd.out;
    EXPECT_EQ(ReadBytes(dir / "penzd.3df"), ReadBytes(dir / "xyz.3df"));
    const HostRun pnezd = Ok({"tin", (dir / "p.csv").string(), "-o", (dir / "pnezd.3df").string()});
    EXPECT_NE(pnezd.out.find("columns PNEZD"), std::string::npos) << pnezd.out;
    EXPECT_NE(ReadBytes(dir / "pnezd.3df"), ReadBytes(dir / "xyz.3df"));
}

// The drawing names the coordinate system, and each point's number and code
// stand beside its mark.
TEST(SurveyFiles, TheDrawingNamesTheCrsAndLabelsThePoints) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    ExchangeDir dir;
    WriteBytes(dir / "p.csv", SurveyPenzd);
    Ok({"tin", (dir / "p.csv").string(), "--columns", "PENZD", "--svg", (dir / "d.svg").string(), "--crs",
        "EPSG:25832"});
    const std::string svg = ReadBytes(dir / "d.svg");
    EXPECT_NE(svg.find("|  CRS: EPSG:25832<"), std::string::npos);
    for (const char* label : {">1 CP<", ">2 TREE<", ">6 Z<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
}

#if defined(SCARPIX_HAVE_GDAL) && defined(SCARPIX_HAVE_EXPAT)

// The exchange form writes six decimals, the other formats the engine's
// doubles: the two agree to half the sixth decimal.
constexpr double SixDecimals = 5e-7 + 1e-9;

class OwnExports : public ::testing::Test {
protected:
    void SetUp() override {
        GDALAllRegister();
        WriteBytes(dir_ / "p.xyz", Survey);
        WriteBytes(dir_ / "pad.xyz",
                   "512410 5712485 150\n512435 5712485 150\n512435 5712505 150\n"
                   "512410 5712505 150\n");
    }
    std::string In(const std::string& name) const { return (dir_ / name).string(); }
    ExchangeDir dir_;
};

// A TIN written as GeoJSON, GeoPackage, DXF (3DFACE) or LandXML and read
// back is the same surface: the grid of it is the grid of the exchange
// file, byte for byte; grid nodes written as points (GeoPackage, GeoJSON,
// CSV) triangulate as the exchange form's nodes do: the same triangles,
// their heights the same to the six decimals the exchange form writes.
TEST_F(OwnExports, ReadBackIntoTheSameSurface) {
    Ok({"tin", In("p.xyz"), "-o", In("t.3df")});
    Ok({"grid", In("t.3df"), "--step", "5", "-o", In("g.3df")});
    for (const char* extension : {"geojson", "gpkg", "dxf", "xml"}) {
        const std::string tin = In(std::string("t.") + extension);
        const std::string grid = In(std::string("g-") + extension + ".3df");
        Ok({"tin", In("p.xyz"), "-o", tin});
        Ok({"grid", tin, "--step", "5", "-o", grid});
        EXPECT_EQ(ReadBytes(grid), ReadBytes(dir_ / "g.3df")) << extension;
    }
    Ok({"volume", In("t.3df"), In("pad.xyz"), "--step", "5", "-o", In("d.xyz")});
    Ok({"tin", In("d.xyz"), "-o", In("d.3df")});
    for (const char* extension : {"geojson", "gpkg", "csv"}) {
        const std::string nodes = In(std::string("d.") + extension);
        Ok({"volume", In("t.3df"), In("pad.xyz"), "--step", "5", "-o", nodes, "--precision", "6"});
        Ok({"tin", nodes, "-o", In(std::string("d-") + extension + ".3df")});
        const auto read = ParseTriangleFile(ReadBytes(In(std::string("d-") + extension + ".3df")), "read");
        const auto expected = ParseTriangleFile(ReadBytes(dir_ / "d.3df"), "d.3df");
        ASSERT_EQ(read.size(), expected.size()) << extension;
        for (std::size_t i = 0; i < read.size(); ++i) {
            const Triangle<double>& r = read[i].corners;
            const Triangle<double>& e = expected[i].corners;
            for (const auto& [a, b] : {std::pair{r.p1, e.p1}, std::pair{r.p2, e.p2}, std::pair{r.p3, e.p3}}) {
                EXPECT_EQ(a.x, b.x) << extension << " " << i;
                EXPECT_EQ(a.y, b.y) << extension << " " << i;
                EXPECT_NEAR(a.z, b.z, SixDecimals) << extension << " " << i;
            }
        }
    }
}

// The LandXML of a TIN holds its triangles with the numbers TIN wrote, a
// <P> northing first.
TEST_F(OwnExports, LandXmlHoldsTheTinsTriangles) {
    Ok({"tin", In("p.xyz"), "-o", In("t.3df")});
    Ok({"tin", In("p.xyz"), "-o", In("t.xml")});
    const std::string xml = ReadBytes(dir_ / "t.xml");
    EXPECT_NE(xml.find(">5712480.125 512405.241 148.999</P>"), std::string::npos) << xml;
    const auto expected = ParseTriangleFile(ReadBytes(dir_ / "t.3df"), "t.3df");
    const auto read = SurfaceTriangles(ReadLandXml(xml, "t.xml"));
    ASSERT_EQ(read.size(), expected.size());
    const auto same = [](const Corner<double>& a, const Corner<double>& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(same(read[i].value.p1, expected[i].corners.p1)) << i;
        EXPECT_TRUE(same(read[i].value.p2, expected[i].corners.p2)) << i;
        EXPECT_TRUE(same(read[i].value.p3, expected[i].corners.p3)) << i;
    }
}

struct DxfEntity {
    std::string layer;
    OGRwkbGeometryType type;
    std::vector<double> z;
};

std::vector<DxfEntity> ReadDxf(const std::string& file) {
    std::vector<DxfEntity> entities;
    GDALDataset* dataset = GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR);
    if (dataset == nullptr) {
        ADD_FAILURE() << "GDAL cannot open " << file;
        return entities;
    }
    for (auto& feature : *dataset->GetLayer(0)) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        DxfEntity entity{feature->GetFieldAsString("Layer"), wkbFlatten(geometry->getGeometryType()), {}};
        const OGRSimpleCurve* curve = nullptr;
        if (entity.type == wkbLineString) curve = geometry->toLineString();
        if (entity.type == wkbPolygon) curve = geometry->toPolygon()->getExteriorRing();
        if (entity.type == wkbPoint) entity.z.push_back(geometry->toPoint()->getZ());
        for (int i = 0; curve != nullptr && i < curve->getNumPoints(); ++i) entity.z.push_back(curve->getZ(i));
        entities.push_back(std::move(entity));
    }
    GDALClose(dataset);
    return entities;
}

// GDAL reads our DXF as CAD users see it: contour lines at their level on
// CONTOUR or, every --index-th level, CONTOUR_INDEX; the TIN as faces on
// TIN; grid nodes as points on GRID.
TEST_F(OwnExports, DxfReadsBackWithItsLayersEntitiesAndHeights) {
    Ok({"contours", In("p.xyz"), "--interval", "0.5", "--index", "2", "-o", In("c.xyz")});
    Ok({"contours", In("p.xyz"), "--interval", "0.5", "--index", "2", "-o", In("c.dxf")});
    const auto lines = ParsePolylineFile(ReadBytes(dir_ / "c.xyz"), "c.xyz");
    const auto contours = ReadDxf(In("c.dxf"));
    ASSERT_EQ(contours.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double level = lines[i].front().z;
        const bool index = std::fmod(level, 1.0) == 0;
        EXPECT_EQ(contours[i].layer, index ? "CONTOUR_INDEX" : "CONTOUR") << level;
        EXPECT_EQ(contours[i].type, wkbLineString);
        ASSERT_EQ(contours[i].z.size(), lines[i].size());
        for (const double z : contours[i].z) EXPECT_EQ(z, level);
    }
    Ok({"contours", In("p.xyz"), "--interval", "1", "--dxf-layers", "HL,HL-5", "-o", In("named.dxf")});
    for (const DxfEntity& entity : ReadDxf(In("named.dxf")))
        EXPECT_EQ(entity.layer, std::fmod(entity.z.at(0), 5.0) == 0 ? "HL-5" : "HL");
    Ok({"tin", In("p.xyz"), "-o", In("t.3df")});
    Ok({"tin", In("p.xyz"), "-o", In("t.dxf")});
    const auto triangles = ParseTriangleFile(ReadBytes(dir_ / "t.3df"), "t.3df");
    const auto faces = ReadDxf(In("t.dxf"));
    ASSERT_EQ(faces.size(), triangles.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].layer, "TIN");
        EXPECT_EQ(faces[i].type, wkbPolygon);
        ASSERT_GE(faces[i].z.size(), 3u);
        EXPECT_EQ(faces[i].z[0], triangles[i].corners.p1.z);
        EXPECT_EQ(faces[i].z[1], triangles[i].corners.p2.z);
        EXPECT_EQ(faces[i].z[2], triangles[i].corners.p3.z);
    }
    Ok({"volume", In("t.3df"), In("pad.xyz"), "--step", "5", "-o", In("d.xyz")});
    Ok({"volume", In("t.3df"), In("pad.xyz"), "--step", "5", "-o", In("d.dxf")});
    Ok({"volume", In("t.3df"), In("pad.xyz"), "--step", "5", "-o", In("d.csv")});
    const auto nodes = ParsePointFile(ReadBytes(dir_ / "d.xyz"), "d.xyz");
    // The CSV holds the shortest text of each height ("x,y,z,difference" a
    // node after the header): the DXF's, exactly.
    std::vector<double> heights;
    std::istringstream csv(ReadBytes(dir_ / "d.csv"));
    std::string row;
    std::getline(csv, row);
    while (std::getline(csv, row)) heights.push_back(std::stod(row.substr(row.find(',', row.find(',') + 1) + 1)));
    const auto points = ReadDxf(In("d.dxf"));
    ASSERT_EQ(points.size(), nodes.size());
    ASSERT_EQ(heights.size(), nodes.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].layer, "GRID");
        EXPECT_EQ(points[i].type, wkbPoint);
        EXPECT_EQ(points[i].z.at(0), heights[i]);
        EXPECT_NEAR(points[i].z.at(0), nodes[i].z, SixDecimals);
    }
}

// GeoJSON rounds to millimetres by default: a point of the survey appears
// as it was written, without noise digits; --precision gives more.
TEST_F(OwnExports, GeoJsonHoldsTheCoordinatesAsWrittenInTheInput) {
    Ok({"tin", In("p.xyz"), "-o", In("t.geojson")});
    const std::string json = ReadBytes(dir_ / "t.geojson");
    for (const char* point : {"[ 512405.241, 5712480.125, 148.999 ]", "[ 512440.625, 5712490.375, 147.125 ]",
                              "[ 512400.0, 5712505.5, 151.0 ]"}) {
        EXPECT_NE(json.find(point), std::string::npos) << point;
    }
    Ok({"contours", In("p.xyz"), "--interval", "0.5", "-o", In("c.geojson")});
    Ok({"contours", In("p.xyz"), "--interval", "0.5", "-o", In("c6.geojson"), "--precision", "6"});
    for (const auto& [file, decimals] : {std::pair{"c.geojson", 3u}, std::pair{"c6.geojson", 6u}}) {
        const std::string text = ReadBytes(dir_ / file);
        std::size_t longest = 0;
        for (std::size_t at = text.find("\"coordinates\""); at != std::string::npos;) {
            const std::size_t point = text.find_first_of(".", at);
            if (point == std::string::npos) break;
            const std::size_t end = text.find_first_not_of("0123456789", point + 1);
            longest = std::max(longest, end - point - 1);
            at = end;
        }
        EXPECT_EQ(longest, decimals) << file;
    }
}

#endif

}  // namespace
}  // namespace scarpix::host
