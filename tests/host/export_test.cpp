// Every export read back with GDAL and compared with the exchange file of the
// same job: coordinates, the attribute where the format keeps it, and the
// coordinate system where it holds one. Without GDAL, the refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/host_call.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::GridTriangles;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

// A bell 30 high on a level of 100, its top at (37, 41). It is down to 115 about 25 m from the
// top, so a pad at 115 has the hill above it near the middle and below it at a corner such as (20,
// 20), where the hill is about 113.3.
double Hill(double x, double y) {
    return 100 + 30 * std::exp(-((x - 37) * (x - 37) + (y - 41) * (y - 41)) / 900.0);
}

#ifdef SCARPIX_HAVE_GDAL

// Used on both sides of the comparison: the host gets it as --crs, and the readers build from it
// the system they expect to find in the file.
const char* const Crs = "EPSG:25832";

// The inputs and the results as the exchange form holds them, made once.
class Exports : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so the Exports tests and the parameterised
    // VectorExports tests each get a directory of their own. The tests may rely on the four
    // exchange files being there, whatever order they run in.
    static void SetUpTestSuite() {
        // GDAL finds a driver for a file only after the drivers are registered in this process, so
        // this comes before a test opens its export.
        GDALAllRegister();
        dir_ = new ExchangeDir;
        WriteBytes(*dir_ / "surface.txt", GridTriangles(6, 10, 0, 0, Hill));
        WriteBytes(*dir_ / "points.xyz", testing::LatticePoints(8, 8, 10, Hill));
        WriteBytes(*dir_ / "pad.xyz", "20 20 115\n45 20 115\n45 45 115\n20 45 115\n");
        const std::pair<const char*, const char*> jobs[] = {{"contours", "lines.xyz"},
                                                            {"tin", "tin.3df"},
                                                            {"volume", "difference.xyz"},
                                                            {"grid", "grid.xyz"}};
        // These results serve as the expected values: a test runs the same job again with another
        // output name and compares the two.
        for (const auto& [command, output] : jobs) {
            const testing::HostRun ran = RunHost(Job(command, In(output)));
            ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        }
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string In(const std::string& name) { return (*dir_ / name).string(); }
    // The job `command` on the inputs writing `output`, then `options`: an
    // export is compared with the exchange file of the same job.
    static std::vector<std::string> Job(const std::string& command, const std::string& output,
                                        const std::vector<std::string>& options = {}) {
        // The triangulation starts from bare points; the other commands take the ready triangles.
        std::vector<std::string> arguments{command, In(command == "tin" ? "points.xyz" : "surface.txt")};
        if (command == "volume") {
            // A grid larger than the pad: some nodes have no difference.
            arguments.insert(arguments.end(), {In("pad.xyz"), "--area", "15,15,50.5,50.5", "--step", "5"});
        }
        // The options come last, so an export can add --crs or --precision while the part of the
        // job that decides the result stays the same as in the set-up.
        arguments.insert(arguments.end(), {"-o", output});
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    // Static because the set-up and tear-down of a suite are static, and because the tests of a
    // suite share one set of files.
    static ExchangeDir* dir_;
};

ExchangeDir* Exports::dir_ = nullptr;

// What is compared of a feature, whatever its geometry: a line gives its vertices in order, a
// polygon its closed ring with the first corner repeated, a point a single entry.
struct Feature {
    std::vector<Corner<double>> points;  // a line's vertices, a polygon's ring, a point
    std::optional<double> value;         // the attribute, when the layer has it
};

struct Layer {
    std::vector<Feature> features;
    bool crs = false;  // the layer's coordinate system is EPSG:25832
};

// Copies the first layer of a file into plain values, so that nothing of GDAL's outlives the call.
// A file that does not open is recorded as a failure and gives an empty layer, which the callers'
// checks of the feature count then stop at.
Layer ReadLayer(const std::string& file, const char* field) {
    Layer layer;
    GDALDataset* dataset = GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR);
    if (dataset == nullptr) {
        ADD_FAILURE() << "GDAL cannot open " << file;
        return layer;
    }
    OGRLayer* source = dataset->GetLayer(0);
    // A layer without a coordinate system leaves `crs` false, which is what the tests expect of
    // DXF.
    if (const OGRSpatialReference* reference = source->GetSpatialRef()) {
        OGRSpatialReference expected;
        expected.SetFromUserInput(Crs);
        layer.crs = reference->IsSame(&expected) != 0;
    }
    // The index is negative when the layer has no such field; the features then keep an empty
    // value rather than a zero that could pass for a real one.
    const int index = source->GetLayerDefn()->GetFieldIndex(field);
    for (auto& feature : *source) {
        Feature read;
        if (index >= 0) read.value = feature->GetFieldAsDouble(index);
        const OGRGeometry* geometry = feature->GetGeometryRef();
        EXPECT_TRUE(geometry != nullptr && geometry->Is3D()) << file;
        // A feature without geometry is left out, so the count of features also comes out short in
        // the caller.
        if (geometry == nullptr) continue;
        // The type of a geometry with heights differs from the plain one; flattening removes that
        // difference, so one comparison serves for both.
        const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
        // Lines and rings share this base class, so one loop copies either. For a polygon only the
        // outer ring is read; the pointer stays null for a point.
        const OGRSimpleCurve* curve = nullptr;
        if (type == wkbLineString) curve = geometry->toLineString();
        if (type == wkbPolygon) curve = geometry->toPolygon()->getExteriorRing();
        if (curve != nullptr) {
            for (int i = 0; i < curve->getNumPoints(); ++i)
                read.points.push_back({curve->getX(i), curve->getY(i), curve->getZ(i)});
        } else if (type == wkbPoint) {
            const OGRPoint* point = geometry->toPoint();
            read.points.push_back({point->getX(), point->getY(), point->getZ()});
        } else {
            // The feature is still kept, without points, so the features after it stay in step
            // with the exchange file's.
            ADD_FAILURE() << file << ": a " << OGRGeometryTypeToName(type);
        }
        layer.features.push_back(std::move(read));
    }
    // The layer and its definition belong to the dataset, so it is closed only after the last
    // feature has been copied.
    GDALClose(dataset);
    return layer;
}

// The exchange files hold six decimals; the exports the engine's doubles (to
// the 12 decimals asked of GeoJSON): the two agree to half the sixth decimal.
constexpr double SixDecimals = 5e-7 + 1e-9;

void ExpectSame(const Corner<double>& read, const Corner<double>& written, const std::string& what) {
    EXPECT_NEAR(read.x, written.x, SixDecimals) << what;
    EXPECT_NEAR(read.y, written.y, SixDecimals) << what;
    EXPECT_NEAR(read.z, written.z, SixDecimals) << what;
}

// What a format is expected to keep; the tests of lines, triangles and nodes are the same for each
// format and branch only on these flags.
struct VectorFormat {
    const char* extension;
    bool attributes;  // DXF keeps the height as z only
    bool crs;         // and no coordinate system
    bool reversesRings;
};

// GoogleTest finds this by the argument's type and prints the extension in its messages; without
// it the parameter would be shown as raw bytes.
void PrintTo(const VectorFormat& format, std::ostream* os) { *os << format.extension; }

// The files and the job builder come from Exports, the format under test from the parameter.
class VectorExports : public Exports, public ::testing::WithParamInterface<VectorFormat> {};

// Features are matched by position, so an export passes only if it keeps the order of the lines
// and of their vertices as well as their number.
TEST_P(VectorExports, ContourLinesReadBackAsWritten) {
    const VectorFormat& format = GetParam();
    const std::string file = In(std::string("lines.") + format.extension);
    const testing::HostRun ran = RunHost(Job("contours", file, {"--crs", Crs, "--precision", "12"}));
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto polylines = ParsePolylineFile(ReadBytes(*dir_ / "lines.xyz"), "lines.xyz");
    const Layer layer = ReadLayer(file, "elevation");
    EXPECT_EQ(layer.crs, format.crs);
    ASSERT_EQ(layer.features.size(), polylines.size());
    for (std::size_t f = 0; f < polylines.size(); ++f) {
        const Feature& feature = layer.features[f];
        // The sizes must agree before the loop below indexes both lists with the same `v`.
        ASSERT_EQ(feature.points.size(), polylines[f].size()) << "line " << f;
        for (std::size_t v = 0; v < polylines[f].size(); ++v)
            ExpectSame(feature.points[v], polylines[f][v], "line");
        if (format.attributes) {
            ASSERT_TRUE(feature.value) << "no elevation";
            // Compared exactly: the attribute is held against a height read from six decimals, so
            // this relies on contour levels that six decimals write without loss.
            EXPECT_EQ(*feature.value, polylines[f].front().z);
        }
    }
}

// Checks the rings corner by corner, including where each ring starts, so a ring that holds the
// right corners but begins at another one fails.
TEST_P(VectorExports, TinTrianglesReadBackAsPolygons) {
    const VectorFormat& format = GetParam();
    const std::string file = In(std::string("tin.") + format.extension);
    const testing::HostRun ran = RunHost(Job("tin", file, {"--crs", Crs}));
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto triangles = ParseTriangleFile(ReadBytes(*dir_ / "tin.3df"), "tin.3df");
    const Layer layer = ReadLayer(file, "");
    EXPECT_EQ(layer.crs, format.crs);
    ASSERT_EQ(layer.features.size(), triangles.size());
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        const Triangle<double>& t = triangles[f].corners;
        const std::vector<Corner<double>>& ring = layer.features[f].points;
        ASSERT_EQ(ring.size(), 4u) << "a closed ring of three corners";
        // A shapefile turns outer rings clockwise.
        const bool reversed = format.reversesRings;
        // Turning a ring keeps its first corner and swaps the other two: p1 p2 p3 p1 becomes p1 p3
        // p2 p1.
        const Corner<double> corners[] = {t.p1, reversed ? t.p3 : t.p2, reversed ? t.p2 : t.p3, t.p1};
        for (std::size_t c = 0; c < 4; ++c) ExpectSame(ring[c], corners[c], "triangle");
    }
}

// The height of each point is itself the difference, so a format without attributes still carries
// the value. Nodes off the pad have no difference and appear in neither file.
TEST_P(VectorExports, GridNodesReadBackAsPoints) {
    const VectorFormat& format = GetParam();
    const std::string file = In(std::string("difference.") + format.extension);
    const testing::HostRun ran = RunHost(Job("volume", file, {"--crs", Crs, "--precision", "12"}));
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto nodes = ParsePointFile(ReadBytes(*dir_ / "difference.xyz"), "difference.xyz");
    const Layer layer = ReadLayer(file, "difference");
    EXPECT_EQ(layer.crs, format.crs);
    ASSERT_EQ(layer.features.size(), nodes.size());
    for (std::size_t f = 0; f < nodes.size(); ++f) {
        // With `at`, a feature that gave no point ends the test with an exception instead of
        // reading past an empty list.
        ExpectSame(layer.features[f].points.at(0), nodes[f], "node");
        if (format.attributes) {
            ASSERT_TRUE(layer.features[f].value) << "no difference";
            // Unlike a contour level, a difference can have more than six decimals, so it is
            // compared within the rounding of the exchange file.
            EXPECT_NEAR(*layer.features[f].value, nodes[f].z, SixDecimals);
        }
    }
}

// The flags are, in order, attributes, coordinate system and turned rings. The extension becomes
// the last part of the test's name, so one format can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Formats, VectorExports,
    ::testing::Values(VectorFormat{"gpkg", true, true, false}, VectorFormat{"geojson", true, true, false},
                      VectorFormat{"shp", true, true, true}, VectorFormat{"dxf", false, false, false}),
    [](const ::testing::TestParamInfo<VectorFormat>& test) { return std::string(test.param.extension); });

// A GeoTIFF of one band, a pixel centred on each node: the nodes of the
// exchange file at their places, NoData where a node has no value.
void ExpectRasterOfNodes(const std::string& file, const std::vector<Corner<double>>& nodes, std::size_t missing) {
    // Every node must fall on a cell with its value, and every cell no node falls on must hold
    // NoData; together the two checks account for the whole raster.
    GDALDataset* dataset = GDALDataset::Open(file.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(dataset, nullptr) << file;
    OGRSpatialReference expected;
    expected.SetFromUserInput(Crs);
    ASSERT_NE(dataset->GetSpatialRef(), nullptr);
    EXPECT_TRUE(dataset->GetSpatialRef()->IsSame(&expected));
    // Entries 0 and 3 are the x and y of the raster's outer corner, 1 and 5 the size of a pixel
    // along x and y. The formulas below leave out the rotation terms 2 and 4, so they hold for a
    // grid along the axes.
    double transform[6];
    ASSERT_EQ(dataset->GetGeoTransform(transform), CE_None);
    const int columns = dataset->GetRasterXSize();
    const int rows = dataset->GetRasterYSize();
    GDALRasterBand* band = dataset->GetRasterBand(1);
    int hasNoData = 0;
    const double noData = band->GetNoDataValue(&hasNoData);
    EXPECT_TRUE(hasNoData);
    std::vector<float> cells(std::size_t(columns) * std::size_t(rows));
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0),
              CE_None);
    // Marks the cells that a node has claimed; the rest are checked afterwards.
    std::vector<bool> matched(cells.size(), false);
    for (const Corner<double>& node : nodes) {
        // The transform counts from the edge of the first pixel, so half a pixel comes off to
        // count from its centre. With nodes from x = 15 every 5, the edge is at 12.5 and the node
        // at 20 gives (20 - 12.5) / 5 - 0.5 = 1, the second column.
        const double column = (node.x - transform[0]) / transform[1] - 0.5;
        const double row = (node.y - transform[3]) / transform[5] - 0.5;
        const long c = std::lround(column), r = std::lround(row);
        // Rounding alone would hide a shifted grid: a raster half a pixel off would still find a
        // cell for each node. The offset from the whole number must therefore be almost nothing.
        EXPECT_NEAR(column, double(c), 1e-4);
        EXPECT_NEAR(row, double(r), 1e-4);
        // Checked before the index is formed, since a negative column or row would turn into a
        // huge unsigned one.
        ASSERT_TRUE(c >= 0 && c < columns && r >= 0 && r < rows) << node.x << " " << node.y;
        const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
        // The node's height is narrowed to the 32 bits of the cells before the exact comparison; a
        // double such as 0.1 does not equal its own float.
        EXPECT_EQ(cells[at], float(node.z));
        matched[at] = true;
    }
    std::size_t empty = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!matched[i]) {
            EXPECT_EQ(double(cells[i]), noData);
            ++empty;
        }
    }
    // The count also catches two nodes landing on one cell, which would leave one more cell empty
    // than expected.
    EXPECT_EQ(empty, missing);
    GDALClose(dataset);
}

TEST_F(Exports, TheDifferenceGridReadsBackAsAGeoTiff) {
    const std::string file = In("difference.tif");
    const testing::HostRun ran = RunHost(Job("volume", file, {"--crs", Crs}));
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto nodes = ParsePointFile(ReadBytes(*dir_ / "difference.xyz"), "difference.xyz");
    // Nodes 15 .. 50: the 6 x 6 from 20 to 45 lie on the pad.
    ASSERT_EQ(nodes.size(), 36u);
    // The area from 15 to 50.5 at step 5 has 8 nodes each way, 64 in all, of which 28 lie off the
    // pad.
    ExpectRasterOfNodes(file, nodes, 64 - 36);
}

// At projected coordinates the GeoTIFF of the grid puts every node where
// the exchange form says it is.
TEST_F(Exports, AGridAtProjectedCoordinatesReadsBackInPlace) {
    // A plane of 10 x 10 points rising 1 a column and 2 a row. The fractions .25 and .5 are
    // appended as text, so the coordinates are written without rounding.
    std::string survey, pad;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            survey += std::to_string(512000 + 10 * i) + ".25 " + std::to_string(5712000 + 10 * j) + ".5 " +
                      std::to_string(100 + i + 2 * j) + "\n";
        }
    }
    // A level pad at 110, inside the survey and crossed by its plane, since the heights there run
    // from 106 at one corner to 124 at the opposite one.
    for (const char* corner :
         {"512020 5712020 110", "512080 5712020 110", "512080 5712080 110", "512020 5712080 110"})
        pad += std::string(corner) + "\n";
    WriteBytes(*dir_ / "projected.xyz", survey);
    WriteBytes(*dir_ / "projected-pad.xyz", pad);
    const std::vector<std::string> job = {"volume", In("projected.xyz"), In("projected-pad.xyz"), "--step", "2.5"};
    // Two copies of one job that differ in the output and the coordinate system alone, so both
    // files describe the same nodes.
    std::vector<std::string> exchange = job, raster = job;
    exchange.insert(exchange.end(), {"-o", In("projected.txt")});
    raster.insert(raster.end(), {"-o", In("projected.tif"), "--crs", Crs});
    ASSERT_EQ(RunHost(exchange).code, HostSucceeded);
    const testing::HostRun ran = RunHost(raster);
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto nodes = ParsePointFile(ReadBytes(*dir_ / "projected.txt"), "projected.txt");
    ASSERT_FALSE(nodes.empty());
    // Makes sure the exchange file itself holds full projected coordinates; if both files were
    // relative to some nearer origin, comparing them would not show it.
    EXPECT_GT(nodes.front().x, 512000);
    // The number of empty nodes is taken from the host's report: back from this phrase to the last
    // comma, then the digits after it, so ", 12 nodes without a value are NoData" would give 12.
    // If the phrase is absent, no cell may be empty.
    const std::size_t noData = ran.out.find(" without a value are NoData");
    std::size_t missing = 0;
    if (noData != std::string::npos) missing = std::stoul(ran.out.substr(ran.out.rfind(", ", noData) + 2));
    ExpectRasterOfNodes(In("projected.tif"), nodes, missing);
}

TEST_F(Exports, TheGridReadsBackAsAGeoTiff) {
    const std::string file = In("grid.tif");
    const testing::HostRun ran = RunHost(Job("grid", file, {"--crs", Crs}));
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    // The exchange form of the same job: a header, then "x y z" a node with a height.
    std::istringstream records(ReadBytes(*dir_ / "grid.xyz"));
    // The line is read up to the LF, so the CR of the record's end stays in the text and is part
    // of what is compared. The reads of the numbers below skip it as white space.
    std::string header;
    std::getline(records, header);
    EXPECT_EQ(header, "GRID NODES\r");
    std::vector<Corner<double>> nodes;
    // Stops at the first read that fails, normally the end of the file; a node counts only when
    // all three numbers were read.
    for (Corner<double> c{}; records >> c.x >> c.y >> c.z;) nodes.push_back(c);
    ASSERT_FALSE(nodes.empty());
    // The match refers to the characters of `ran.out` instead of copying them, so it must be taken
    // from that string, which lives to the end of the test, and not from a temporary.
    const std::smatch outside = [&] {
        std::smatch match;
        std::regex_search(ran.out, match, std::regex("nodes outside the surface: ([0-9]+)"));
        return match;
    }();
    // Two entries are the whole match and the one number in it; a report without the phrase gives
    // none.
    ASSERT_EQ(outside.size(), 2u) << ran.out;
    ExpectRasterOfNodes(file, nodes, std::stoul(outside[1]));
}

// Each job must end as bad usage and its error text must contain the given fragment. The fragments
// for .foo and .las show that the formats offered depend on the command, and t.CSV that capitals
// in the extension make no difference.
TEST_F(Exports, AreRefusedWhereTheyCannotHoldTheResult) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"contours", In("surface.txt"), "-o", In("c.tif")}, "GeoTIFF holds a grid"},
        {{"tin", In("points.xyz"), "-o", In("t.gpkg"), "--crs", "EPSG:nonsense"},
         "--crs \"EPSG:nonsense\" is not a coordinate system GDAL knows"},
        {{"tin", In("points.xyz"), "-o", In("t.foo")},
         "t.foo: \".foo\" is no format scarpix-host writes; give one of .gpkg, .geojson, .json, .shp, .dxf, .xml "
         "(LandXML); .xyz, .3df, .txt"},
        {{"grid", In("surface.txt"), "-o", In("g.las")}, ".dxf, .tif, .tiff, .asc, .csv; .xyz"},
        {{"contours", In("surface.txt"), "-o", In("c.kml")}, "KML holds geographic coordinates"},
        {{"contours", In("surface.txt"), "-o", In("c.csv")}, "CSV holds points; "},
        {{"tin", In("points.xyz"), "-o", In("t.CSV")}, "CSV holds points; "},
        {{"contours", In("surface.txt"), "-o", In("c.xml")}, "LandXML holds a TIN"},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost(c.arguments);
        EXPECT_EQ(ran.code, HostBadUsage);
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

#else

// Built without GDAL: the host says what is missing, before any work, and
// still writes the exchange form.
TEST(Exports, WithoutGdalAreRefusedSayingWhatIsMissing) {
    // The fixture above does not exist in this build, so the test makes its own directory and
    // input.
    ExchangeDir dir;
    WriteBytes(dir / "surface.txt", GridTriangles(2, 10, 0, 0, Hill));
    // Contours into .tif are refused here for the missing library, whereas with GDAL the same job
    // is refused because a GeoTIFF holds a grid: the library is asked about before the fit of
    // format and result.
    for (const char* name : {"c.gpkg", "c.geojson", "c.shp", "c.tif", "c.asc"}) {
        const testing::HostRun ran =
            RunHost({"contours", (dir / "surface.txt").string(), "-o", (dir / name).string()});
        EXPECT_EQ(ran.code, HostBadUsage) << name;
        EXPECT_NE(ran.err.find("built without it"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("libgdal-dev"), std::string::npos) << ran.err;
    }
    // The same input and command succeed once the output needs no GDAL, so the refusals above come
    // from the format and not from the job.
    const testing::HostRun exchange =
        RunHost({"contours", (dir / "surface.txt").string(), "-o", (dir / "lines.xyz").string()});
    EXPECT_EQ(exchange.code, HostSucceeded) << exchange.err;
    EXPECT_FALSE(ReadBytes(dir / "lines.xyz").empty());
    // DXF comes from the host's own writer.
    const testing::HostRun dxf =
        RunHost({"contours", (dir / "surface.txt").string(), "-o", (dir / "lines.dxf").string()});
    EXPECT_EQ(dxf.code, HostSucceeded) << dxf.err;
    // Looks for one word only; the geometry of a DXF is compared in the tests that read it back
    // with GDAL.
    EXPECT_NE(ReadBytes(dir / "lines.dxf").find("CONTOUR"), std::string::npos);
}

#endif

}  // namespace
}  // namespace scarpix::host
