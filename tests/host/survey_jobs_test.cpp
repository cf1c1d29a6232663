// The whole jobs on real surveys: every point triangulated beyond the tool's
// TIN, breaklines the contours follow, breaklines and boundaries from LandXML
// and GIS files as from line files, and the same results at projected
// coordinates as at local ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>
#endif

#include "host/cli/host_cli.h"
#include "host/files/landxml.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/survey_generator.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

// The text is rounded to the given number of decimals, so 20 with 3 gives "20.000". snprintf never
// writes past the buffer; a text of 64 characters or more would be cut short, far longer than the
// coordinates here, which stay near 1e6.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A CSV survey file of the points, x and y moved by the offsets.
std::string SurveyCsv(const std::vector<Corner<double>>& points, double dx = 0, double dy = 0) {
    std::string file = "x,y,z\n";
    for (const Corner<double>& p : points) {
        // The offset is added before the rounding, so with a whole offset the decimals stay the
        // same: 12.3456 is written as 12.346 and, moved by 1e5, as 100012.346. Heights are never
        // moved.
        file += Fixed(p.x + dx, 3) + "," + Fixed(p.y + dy, 3) + "," + Fixed(p.z, 3) + "\n";
    }
    return file;
}

// Every number of the records of a result, "(" and ")" taken for blanks;
// lines holding no number (headers) skipped.
std::vector<std::vector<double>> RecordNumbers(const std::string& bytes) {
    std::vector<std::vector<double>> records;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        // With the brackets blanked, "(1 2 3) (4 5 6)" reads as one record of six numbers, so
        // callers can index corners by position.
        for (char& c : line) {
            if (c == '(' || c == ')' || c == '\r') c = ' ';
        }
        // Reading stops at the first word that is not a number, so a header such as "x,y,z" yields
        // nothing, and a line with text after its numbers keeps the numbers before the text.
        std::istringstream words(line);
        std::vector<double> numbers;
        double value = 0;
        while (words >> value) numbers.push_back(value);
        if (!numbers.empty()) records.push_back(numbers);
    }
    return records;
}

// Each newline adds one, the comparison counting as 0 or 1, so a last line without a newline is
// not counted. The caller takes the result as a triangle count, which relies on one triangle per
// line.
std::size_t CountLines(const std::string& bytes) {
    std::size_t n = 0;
    for (const char c : bytes) n += c == '\n';
    return n;
}

// GoogleTest builds a new fixture for each test, so the tests share no files through dir_. Without
// a survey triangulation in the build, the skip in SetUp keeps the test body from running at all.
class SurveyJobs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }
    ExchangeDir dir_;
};

// 955 points, beyond the tool's TIN: every whole job triangulates them all
// and the summary says how; no limit is named.
TEST_F(SurveyJobs, ASurveyBeyondTheToolsTinIsTriangulatedWhole) {
    const std::vector<Corner<double>> points = testing::HillSurvey(955, 0, 0, 300);
    WriteBytes(dir_ / "survey.csv", SurveyCsv(points));
    const testing::HostRun whole = RunHost({"tin", In("survey.csv"), "-o", In("tin.3df")});
    ASSERT_EQ(whole.code, HostSucceeded) << whole.err;
    const std::size_t triangles = CountLines(ReadBytes(dir_ / "tin.3df"));
    // A triangulation of n distinct points with h of them on the hull has 2n - 2 - h triangles,
    // here 1908 - h, so the bound holds as long as fewer than 108 points lie on the hull.
    EXPECT_GT(triangles, 1800u);
    // The expected summary is built from the triangles counted in the written file, so the check
    // fails if the summary and the file disagree. The same text is looked for again in the output
    // of the jobs below, which must arrive at the same triangulation.
    const std::string made =
        "(CGAL constrained Delaunay of 955 points: " + std::to_string(triangles) + " triangles)";
    EXPECT_NE(whole.out.find(made), std::string::npos) << whole.out;
    EXPECT_EQ(whole.err.find("limit"), std::string::npos) << whole.err;

    for (const std::vector<std::string>& job :
         {std::vector<std::string>{"contours", In("survey.csv"), "--interval", "1"}, {"grid", In("survey.csv")}}) {
        std::vector<std::string> arguments = job;
        arguments.insert(arguments.end(), {"-o", In("result.txt")});
        const testing::HostRun ran = RunHost(arguments);
        EXPECT_EQ(ran.code, HostSucceeded) << job[0] << ran.err;
        EXPECT_NE(ran.out.find(made), std::string::npos) << ran.out;
        EXPECT_EQ(ran.err.find("limit"), std::string::npos) << ran.err;
    }
}

// A ridge along x = 50 between columns of points at x = 40 and 60, its two
// sides of different slopes, rising to the north: the Delaunay triangles bridge it and contours
// cross it; with the ridge as a breakline no contour segment crosses it.
TEST_F(SurveyJobs, ContoursFollowABreakline) {
    // Columns alternately at y = 0, 10, .. 100 and 0, 5, 15, .. 95, 100.
    std::string points;
    // The columns stand at x = 0, 20, .. 100, so the ridge at 50 falls midway between the third
    // and the fourth and no survey point lies on it.
    for (int i = 0; i <= 5; ++i) {
        const double x = 20.0 * i;
        for (int j = 0; j <= 11; ++j) {
            const double y = i % 2 == 0 ? std::min(10.0 * j, 100.0) : std::clamp(10.0 * j - 5, 0.0, 100.0);
            // An even column has 11 points; at j = 11 min would give y = 100 a second time and
            // repeat the point of j = 10. An odd column needs all 12, since 10 * 11 - 5 = 105 is
            // clamped to its end at 100.
            if (i % 2 == 0 && j == 11) continue;
            // The surface falls away from the ridge on both sides: at y = 0 it is 20 on the ridge,
            // 20 - 0.3 * 10 = 17 at x = 40 and 20 - 0.5 * 10 = 15 at x = 60.
            points += Fixed(x, 3) + " " + Fixed(y, 3) + " " +
                      Fixed(20 + 0.05 * y - (x < 50 ? 0.3 : 0.5) * std::abs(x - 50), 3) + "\n";
        }
    }
    std::string ridge;
    // Each row starts with the number of the line it belongs to, here 1 throughout, so the rows
    // form one line. The heights are those of the formula above at x = 50: 0.05 * y with y = 10 *
    // j is 0.5 * j.
    for (int j = 0; j <= 10; ++j) ridge += "1 50 " + Fixed(10.0 * j, 1) + " " + Fixed(20 + 0.5 * j, 3) + "\n";
    WriteBytes(dir_ / "points.xyz", points);
    WriteBytes(dir_ / "ridge.txt", ridge);
    // Runs the contours job with the extra options appended and returns how many of the written
    // segments pass from one side of the ridge to the other. Both calls write the same segments
    // file, so each result is counted before the next run.
    const auto crossings = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {"contours", In("points.xyz"), "--interval",
                                              "0.5",      "--segments",     In("segments.3df")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const testing::HostRun ran = RunHost(arguments);
        EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
        std::size_t crossing = 0, segments = 0;
        for (const std::vector<double>& s : RecordNumbers(ReadBytes(dir_ / "segments.3df"))) {
            if (s.size() < 6) continue;
            ++segments;
            // A record holds the two ends as x, y, z, x, y, z. The product is negative when the
            // ends lie on opposite sides: 45 and 55 give -25, while 50 and 60 give 0. The small
            // margin keeps an end that misses 50 by rounding from counting as a crossing.
            crossing += (s[0] - 50) * (s[3] - 50) < -1e-9;
        }
        // Without this, a run that wrote no segments would also report zero crossings and pass the
        // breakline check.
        EXPECT_GT(segments, 0u);
        return crossing;
    };
    // The run without a breakline is the control: zero crossings in the second run mean something
    // only if contours do cross the ridge when nothing stops them.
    EXPECT_GT(crossings({}), 0u) << "the fixture's TIN must bridge the ridge";
    EXPECT_EQ(crossings({"--breaklines", In("ridge.txt")}), 0u);
}

// The shortest text that reads back as the value, as the host writes what a
// GIS file held: so one survey is the same numbers in every format.
std::string Shortest(double value) {
    // to_chars writes no terminating null, so the end of the text is taken from the returned
    // pointer. The shortest form of a double fits well within 32 characters; 20.5 becomes "20.5",
    // not "20.500".
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Points on both sides of a ridge along x = 50 (as in ContoursFollowABreakline),
// the ridge line, and a ring inside them.
struct RidgeSurvey {
    std::vector<Corner<double>> points;
    std::vector<Corner<double>> ridge;
    // The ring is left open, its first corner not repeated. JsonPolygon and the GeoPackage close
    // it themselves, while LineRows and Neh write it as it stands.
    std::vector<Corner<double>> ring = {{10, 5, 20}, {90, 5, 20.5}, {95, 50, 21}, {50, 95, 22.5}, {5, 60, 21.25}};
    RidgeSurvey() {
        for (int i = 0; i <= 5; ++i) {
            const double x = 20.0 * i;
            for (int j = 0; j <= 10; ++j) {
                // Unlike the columns of ContoursFollowABreakline, these all have 11 points, so the
                // odd ones end at 10 * 10 - 5 = 95 instead of 100.
                const double y = i % 2 == 0 ? 10.0 * j : std::clamp(10.0 * j - 5, 0.0, 100.0);
                // With y a multiple of 5 and slopes of 0.25 and 0.5, every height is a multiple of
                // a quarter and exact in binary: 17.5 at (40, 0), 15 at (60, 0). No format can
                // therefore differ from another by rounding.
                points.push_back({x, y, 20 + y / 20 - (x < 50 ? 0.25 : 0.5) * std::abs(x - 50)});
            }
        }
        for (int j = 0; j <= 10; ++j) ridge.push_back({50, 10.0 * j, 20 + 0.5 * j});
    }
};

std::string Xyz(const std::vector<Corner<double>>& points) {
    std::string file;
    for (const Corner<double>& p : points) file += Shortest(p.x) + " " + Shortest(p.y) + " " + Shortest(p.z) + "\n";
    return file;
}

// All rows carry the line number 1, so a file made by one call holds a single line, its vertices
// in the order given.
std::string LineRows(const std::vector<Corner<double>>& line) {
    std::string file;
    for (const Corner<double>& p : line)
        file += "1 " + Shortest(p.x) + " " + Shortest(p.y) + " " + Shortest(p.z) + "\n";
    return file;
}

// Gives the positions without the brackets around the list: one point becomes "[1, 2, 3]", two
// become "[1, 2, 3], [4, 5, 6]". The caller adds what its geometry needs: none for a point, one
// pair for a line, two for a polygon.
std::string JsonCoordinates(const std::vector<Corner<double>>& line) {
    std::string text;
    for (const Corner<double>& p : line) {
        text += text.empty() ? "[" : ", [";
        text += Shortest(p.x) + ", " + Shortest(p.y) + ", " + Shortest(p.z) + "]";
    }
    return text;
}

// Wraps each geometry in a feature of one collection and keeps their order, which lets a test put
// a point ahead of the line it wants found.
std::string GeoJson(const std::vector<std::string>& geometries) {
    std::string file = R"({"type": "FeatureCollection", "features": [)";
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        file += std::string(i == 0 ? "" : ",") +
                "\n {\"type\": \"Feature\", \"properties\": {}, \"geometry\": " + geometries[i] + "}";
    }
    return file + "\n]}\n";
}

std::string JsonLine(const std::vector<Corner<double>>& line) {
    return R"({"type": "LineString", "coordinates": [)" + JsonCoordinates(line) + "]}";
}

std::string JsonPoint(const Corner<double>& p) {
    return R"({"type": "Point", "coordinates": )" + JsonCoordinates({p}) + "}";
}

// A polygon's ring closes on its first vertex.
std::string JsonPolygon(std::vector<Corner<double>> ring) {
    // The ring was taken by value, so closing it leaves the caller's open. Five corners become six
    // positions; an empty ring would have no front to copy.
    ring.push_back(ring.front());
    return R"({"type": "Polygon", "coordinates": [[)" + JsonCoordinates(ring) + "]]}";
}

// Northing, easting, elevation.
std::string Neh(const std::vector<Corner<double>>& line) {
    std::string text;
    for (const Corner<double>& p : line) {
        if (!text.empty()) text += ' ';
        // y goes before x, so the corner (10, 5, 20) is written "5 10 20". A list of points runs
        // on with single blanks, three numbers to a point.
        text += Shortest(p.y) + " " + Shortest(p.x) + " " + Shortest(p.z);
    }
    return text;
}

// A LandXML surface of points without faces, with its lines.
std::string LandXmlSurfaceText(const char* name, const std::vector<Corner<double>>& points,
                               const std::vector<std::vector<Corner<double>>>& breaklines,
                               const std::vector<std::vector<Corner<double>>>& boundaries) {
    std::string xml = std::string("  <Surface name=\"") + name + "\">\n   <Definition surfType=\"TIN\"><Pnts>\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        xml += "    <P id=\"" + std::to_string(i + 1) + "\">" + Neh({points[i]}) + "</P>\n";
    // Both line elements are written even when their lists are empty, so a surface without
    // breaklines still has an empty Breaklines element.
    xml += "   </Pnts></Definition>\n   <SourceData>\n    <Breaklines>\n";
    for (const auto& line : breaklines)
        xml += "     <Breakline brkType=\"standard\"><PntList3D>" + Neh(line) + "</PntList3D></Breakline>\n";
    xml += "    </Breaklines>\n    <Boundaries>\n";
    for (const auto& ring : boundaries)
        xml += "     <Boundary bndType=\"outer\"><PntList3D>" + Neh(ring) + "</PntList3D></Boundary>\n";
    return xml + "    </Boundaries>\n   </SourceData>\n  </Surface>\n";
}

std::string LandXmlDocument(const std::string& surfaces) {
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\">\n <Surfaces>\n" +
           surfaces + " </Surfaces>\n</LandXML>\n";
}

#ifdef SCARPIX_HAVE_GDAL
// A GeoPackage of a layer of points first, then the ridge, then the ring.
void MakeLinesGeoPackage(const std::filesystem::path& file, const RidgeSurvey& survey) {
    // Drivers must be registered before one can be looked up by name; GetDriverByName would
    // otherwise return null.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    ASSERT_NE(driver, nullptr);
    // The smart pointer closes the dataset when the function returns, which completes the file on
    // disk before a test hands it to the host.
    const GDALDatasetUniquePtr dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    OGRLinearRing ring;
    for (const Corner<double>& p : survey.ring) ring.addPoint(p.x, p.y, p.z);
    ring.closeRings();
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRLineString ridge;
    for (const Corner<double>& p : survey.ridge) ridge.addPoint(p.x, p.y, p.z);
    const OGRPoint point(1, 2, 3);
    const std::pair<const char*, const OGRGeometry*> layers[] = {{"points", &point},
                                                                 {"ridge", &ridge},
                                                                 {"edge", &polygon}};
    // The layers are created in array order, so the points come first and a reader looking for
    // lines has to go past them. Points added with a z make the geometry types 3D, and the layers
    // created from those types keep the heights.
    for (const auto& [name, geometry] : layers) {
        OGRLayer* layer = dataset->CreateLayer(name, nullptr, geometry->getGeometryType(), nullptr);
        ASSERT_NE(layer, nullptr);
        const OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        // SetGeometry stores a copy, so the geometries stay owned by this function and the feature
        // can be freed on its own.
        feature->SetGeometry(geometry);
        ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
    }
}
#endif

enum class Needs { Nothing, Expat, Gdal };

// Turns the build macros into an answer at run time, so the case table is the same in every build
// and a case whose library is absent can still be run to check its refusal.
bool Built(Needs needs) {
#ifndef SCARPIX_HAVE_EXPAT
    if (needs == Needs::Expat) return false;
#endif
#ifndef SCARPIX_HAVE_GDAL
    if (needs == Needs::Gdal) return false;
#endif
    (void)needs;
    return true;
}

// Breaklines and boundaries from LandXML and GIS files, given as line files
// or carried by the surface's own file, make the very triangles the same
// lines make from the host's line rows; what cannot be read is refused with
// nothing written (and, built without the library, with what is missing).
TEST_F(SurveyJobs, LinesFromLandXmlAndGisFilesMakeTheSameTriangles) {
    const RidgeSurvey survey;
    WriteBytes(dir_ / "points.xyz", Xyz(survey.points));
    WriteBytes(dir_ / "ridge.txt", LineRows(survey.ridge));
    WriteBytes(dir_ / "ring.txt", LineRows(survey.ring));
    // The surface without breaklines comes first and the one with the ridge second, so one file
    // serves both the case that names "design" and the refused case that names no surface.
    WriteBytes(dir_ / "lines.xml", LandXmlDocument(LandXmlSurfaceText("ground", {{1, 2, 3}}, {}, {}) +
                                                   LandXmlSurfaceText("design", {{1, 2, 3}}, {survey.ridge}, {})));
    WriteBytes(dir_ / "survey.xml",
               LandXmlDocument(LandXmlSurfaceText("survey", survey.points, {survey.ridge}, {survey.ring})));
    // The point ahead of the line makes the reader pass over a feature that is not a line.
    WriteBytes(dir_ / "ridge.geojson", GeoJson({JsonPoint({1, 2, 3}), JsonLine(survey.ridge)}));
    WriteBytes(dir_ / "ring.geojson", GeoJson({JsonPolygon(survey.ring)}));
    std::vector<std::string> surveyJson;
    for (const Corner<double>& p : survey.points) surveyJson.push_back(JsonPoint(p));
    surveyJson.push_back(JsonLine(survey.ridge));
    WriteBytes(dir_ / "survey.geojson", GeoJson(surveyJson));
#ifdef SCARPIX_HAVE_GDAL
    MakeLinesGeoPackage(dir_ / "lines.gpkg", survey);
#endif
    const auto tin = [&](const std::vector<std::string>& inputs) {
        std::vector<std::string> arguments = {"tin"};
        // A word with a dot is taken for a file name and given its path in the test's directory;
        // options and layer names have none and go through unchanged. A case that needs a number
        // such as 1.2 would be misread as a file.
        for (const std::string& word : inputs)
            arguments.push_back(word.find('.') != std::string::npos ? In(word.c_str()) : word);
        arguments.insert(arguments.end(), {"-o", In("tin.3df")});
        // Every run writes the same file. Removing it first means that a file found afterwards
        // came from this run, which the checks that a refused job writes nothing depend on.
        std::filesystem::remove(dir_ / "tin.3df");
        return RunHost(arguments);
    };
    const struct {
        const char* what;
        Needs needs;
        std::vector<std::string> job;
        std::vector<std::string> same;  // the job with line rows; empty: the job is refused
        const char* message = "";
    } cases[] = {
        {"the breaklines of a LandXML surface named",
         Needs::Expat,
         {"points.xyz", "--breaklines", "lines.xml", "--breaklines-layer", "design"},
         {"points.xyz", "--breaklines", "ridge.txt"}},
        {"a GeoJSON 3D line, its points passed over",
         Needs::Gdal,
         {"points.xyz", "--breaklines", "ridge.geojson"},
         {"points.xyz", "--breaklines", "ridge.txt"}},
        {"the first GeoPackage layer holding lines",
         Needs::Gdal,
         {"points.xyz", "--breaklines", "lines.gpkg"},
         {"points.xyz", "--breaklines", "ridge.txt"}},
        {"a GeoJSON polygon's ring as the boundary",
         Needs::Gdal,
         {"points.xyz", "--boundary", "ring.geojson"},
         {"points.xyz", "--boundary", "ring.txt"}},
        {"a GeoPackage polygon layer named as the boundary",
         Needs::Gdal,
         {"points.xyz", "--boundary", "lines.gpkg", "--boundary-layer", "edge"},
         {"points.xyz", "--boundary", "ring.txt"}},
        {"a LandXML surface of points with its own breakline and boundary",
         Needs::Expat,
         {"survey.xml"},
         {"points.xyz", "--breaklines", "ridge.txt", "--boundary", "ring.txt"}},
        {"a GeoJSON layer of points with a 3D line",
         Needs::Gdal,
         {"survey.geojson"},
         {"points.xyz", "--breaklines", "ridge.txt"}},
        {"a LandXML surface's first surface without breaklines",
         Needs::Expat,
         {"points.xyz", "--breaklines", "lines.xml"},
         {},
         "lines.xml surface \"ground\" holds no breaklines"},
        {"a GeoPackage layer without lines",
         Needs::Gdal,
         {"points.xyz", "--breaklines", "lines.gpkg", "--breaklines-layer", "points"},
         {},
         "lines.gpkg layer \"points\" holds no lines"},
        {"a layer named for a line file",
         Needs::Nothing,
         {"points.xyz", "--breaklines", "ridge.txt", "--breaklines-layer", "ridge"},
         {},
         "ridge.txt is neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::HostRun ran = tin(c.job);
        // When the library is absent the job must still fail cleanly: an error naming the library,
        // and no output file. The comparison below would have nothing to compare.
        if (!Built(c.needs)) {
            EXPECT_EQ(ran.code, HostFailed);
            EXPECT_NE(ran.err.find(c.needs == Needs::Gdal ? "built without GDAL" : "built without expat"),
                      std::string::npos)
                << ran.err;
            EXPECT_FALSE(std::filesystem::exists(dir_ / "tin.3df"));
            continue;
        }
        if (c.same.empty()) {
            EXPECT_EQ(ran.code, HostFailed);
            EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
            EXPECT_FALSE(std::filesystem::exists(dir_ / "tin.3df"));
            continue;
        }
        ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        // The bytes are read before the second run, since tin removes and rewrites the same file.
        // Comparing bytes demands the same triangles in the same order and with the same digits.
        const std::string triangles = ReadBytes(dir_ / "tin.3df");
        const testing::HostRun same = tin(c.same);
        ASSERT_EQ(same.code, HostSucceeded) << same.err;
        EXPECT_EQ(triangles, ReadBytes(dir_ / "tin.3df"));
    }
    // A layer option without its file is a fault of the command line, so it gives HostBadUsage,
    // where the refused files above give HostFailed.
    const testing::HostRun alone = tin({"points.xyz", "--boundary-layer", "edge"});
    EXPECT_EQ(alone.code, HostBadUsage);
    EXPECT_NE(alone.err.find("--boundary-layer goes with --boundary FILE"), std::string::npos) << alone.err;
}

#ifdef SCARPIX_HAVE_EXPAT
// A kite whose Delaunay triangulation takes the short diagonal B-D: the
// LandXML surface's breakline A-C makes that diagonal an edge instead, and
// the summary counts the line.
TEST_F(SurveyJobs, ALandXmlSurfacesOwnBreaklineIsATriangleEdge) {
    // A-C is 10 long and B-D is 8. The circle through A, B and D has its centre at (4.1, 0) and
    // radius 4.1, and C lies 5.9 from that centre, outside it, so plain Delaunay joins B and D.
    const Corner<double> a{0, 0, 0}, b{5, 4, 1}, c{10, 0, 0}, d{5, -4, 1};
    WriteBytes(dir_ / "kite.xyz", Xyz({a, b, c, d}));
    WriteBytes(dir_ / "kite.xml", LandXmlDocument(LandXmlSurfaceText("kite", {a, b, c, d}, {{a, c}}, {})));
    const auto edges = [&](const char* input) {
        const testing::HostRun ran = RunHost({"tin", In(input), "-o", In("kite.3df")});
        EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
        std::string found;
        for (const std::vector<double>& t : RecordNumbers(ReadBytes(dir_ / "kite.3df"))) {
            if (t.size() < 9) continue;
            // Corners are matched by x and y at positions 0, 3 and 6 of the record. Exact
            // comparison is enough because the coordinates are small whole numbers.
            const auto has = [&](const Corner<double>& p) {
                return (t[0] == p.x && t[1] == p.y) || (t[3] == p.x && t[4] == p.y) || (t[6] == p.x && t[7] == p.y);
            };
            // The two triangles of the kite share its diagonal, so each adds the same name and the
            // result is "BD BD " or "AC AC ". A mixed or shorter text means a wrong triangulation.
            found += has(a) && has(c) ? "AC " : "";
            found += has(b) && has(d) ? "BD " : "";
        }
        return std::make_pair(found, ran.out);
    };
    EXPECT_EQ(edges("kite.xyz").first, "BD BD ");
    const auto [found, summary] = edges("kite.xml");
    EXPECT_EQ(found, "AC AC ");
    EXPECT_NE(summary.find("(CGAL constrained Delaunay of 4 points, 1 breakline: 2 triangles)"), std::string::npos)
        << summary;
}
#endif

// An L of grid points at projected coordinates: plain Delaunay fills the
// notch of the L with long triangles. --max-edge peels them off, leaving the
// two triangles of every cell of the L; a boundary ring with a hole keeps
// exactly the cells inside the ring and outside the hole.
TEST_F(SurveyJobs, ABoundaryAndMaxEdgeCutTheTinAsAsked) {
    constexpr double X0 = 512000, Y0 = 5712000;
    const auto at = [&](double i, double j) { return Corner<double>{X0 + i, Y0 + j, 100 + 0.1 * i + 0.2 * j}; };
    std::vector<Corner<double>> points;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            // Of the 11 * 11 = 121 grid points, the 25 with both i and j above 5 are left out,
            // which gives the 96 used in the counts below.
            if (i <= 5 || j <= 5) points.push_back(at(i, j));
        }
    }
    WriteBytes(dir_ / "ell.xyz", Xyz(points));
    std::string rings;
    for (const auto& [line, corners] :
         {std::pair{1, std::vector<std::pair<int, int>>{{0, 0}, {5, 0}, {5, 5}, {0, 5}}},
          std::pair{2, std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}}) {
        for (const auto& [i, j] : corners) {
            const Corner<double> c = at(i, j);
            rings += std::to_string(line) + " " + Shortest(c.x) + " " + Shortest(c.y) + " " + Shortest(c.z) + "\n";
        }
    }
    WriteBytes(dir_ / "rings.txt", rings);
    // The L has 100 - 25 = 75 cells and the ring without its hole 25 - 4 = 21, at two triangles
    // each. A cell's diagonal, about 1.414, is longer than 1.2, yet all 150 triangles are expected
    // to stay: the limit has to peel from the outer edges inward, not drop every triangle with a
    // long side.
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::size_t triangles;
        bool (*keeps)(double x, double y);  // of a triangle's centroid, from the L's corner
    } cases[] = {
        // 2n - 2 - h: 96 points, 31 of them on the hull.
        {"plain Delaunay", {}, 2 * 96 - 2 - 31, nullptr},
        {"--max-edge 1.2", {"--max-edge", "1.2"}, 2 * 75, [](double x, double y) { return x < 5 || y < 5; }},
        {"a ring with a hole",
         {"--boundary", In("rings.txt")},
         2 * (25 - 4),
         [](double x, double y) { return x < 5 && y < 5 && !(x > 1 && x < 3 && y > 1 && y < 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"tin", In("ell.xyz"), "-o", In("ell.3df")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testing::HostRun ran = RunHost(arguments);
        ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        const std::vector<std::vector<double>> triangles = RecordNumbers(ReadBytes(dir_ / "ell.3df"));
        EXPECT_EQ(triangles.size(), c.triangles);
        if (c.keeps == nullptr) {
            // The notch is covered: some triangle's centroid lies in it.
            EXPECT_TRUE(std::any_of(triangles.begin(), triangles.end(), [&](const std::vector<double>& t) {
                return (t[0] + t[3] + t[6]) / 3 - X0 > 5 && (t[1] + t[4] + t[7]) / 3 - Y0 > 5;
            }));
            continue;
        }
        for (const std::vector<double>& t : triangles) {
            ASSERT_GE(t.size(), 9u);
            // Centroids are taken relative to the L's corner, so keeps needs no captures and can
            // be a plain function pointer. In a split unit cell they fall at thirds, such as 4.33
            // or 4.67, never on a cell's side, so the strict comparisons leave no doubtful case.
            const double x = (t[0] + t[3] + t[6]) / 3 - X0, y = (t[1] + t[4] + t[7]) / 3 - Y0;
            EXPECT_TRUE(c.keeps(x, y)) << "a triangle around " << x << ", " << y;
        }
    }
#ifdef SCARPIX_HAVE_EXPAT
    // The TIN as LandXML carries the lines it honoured, at the user's coordinates.
    const Corner<double> from = at(0, 2), to = at(5, 2);
    WriteBytes(dir_ / "line.txt", LineRows({from, to}));
    const testing::HostRun ran = RunHost(
        {"tin", In("ell.xyz"), "--boundary", In("rings.txt"), "--breaklines", In("line.txt"), "-o", In("ell.xml")});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const LandXmlSurface read = ReadLandXml(ReadBytes(dir_ / "ell.xml"), "ell.xml");
    // The sizes are compared first because this form of std::equal reads as many elements from b
    // as a has. The coordinates must match exactly, without a tolerance.
    const auto same = [](const std::vector<Corner<double>>& a, const std::vector<Corner<double>>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                   return p.x == q.x && p.y == q.y && p.z == q.z;
               });
    };
    EXPECT_EQ(read.faces.size(), 2u * (25 - 4));
    ASSERT_EQ(read.breaklines.size(), 1u);
    EXPECT_TRUE(same(read.breaklines[0].value, {from, to}));
    ASSERT_EQ(read.boundaries.size(), 2u);
    EXPECT_EQ(read.boundaries[0].type, "outer");
    EXPECT_EQ(read.boundaries[1].type, "void");
    // The outer ring comes back closed, with its first corner repeated, although rings.txt gave it
    // open.
    EXPECT_TRUE(same(read.boundaries[0].value, {at(0, 0), at(5, 0), at(5, 5), at(0, 5), at(0, 0)}));
#endif
}

// The same survey and pad at local coordinates and moved by 1e5 and 1e6:
// every job gives the same numbers less the offset, and the same volumes.
TEST_F(SurveyJobs, ProjectedCoordinatesGiveTheLocalResultsMoved) {
    const std::vector<Corner<double>> points = testing::HillSurvey(300, 0, 0, 200);
    std::vector<Corner<double>> padPoints;
    // The pad is a level square of four corners at height 30, from 50 to 150 on both axes, inside
    // the moved survey because both files get the same offset.
    for (const double x : {50.0, 150.0}) {
        for (const double y : {50.0, 150.0}) padPoints.push_back({x, y, 30});
    }
    // Each argument list ends with "-o", so the path of the result can simply be appended.
    const struct {
        const char* name;
        std::vector<const char*> arguments;  // the first a survey, "pad" the pad; then options
        const char* result;
    } jobs[] = {
        {"tin", {"tin", "survey", "-o"}, "result.3df"},
        {"contours", {"contours", "survey", "--interval", "2", "-o"}, "result.xyz"},
        {"grid", {"grid", "survey", "--step", "25", "-o"}, "result.3df"},
        {"volume", {"volume", "survey", "pad", "--step", "5", "-o"}, "result.xyz"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        std::vector<std::vector<double>> local;
        std::string localVolumes;
        // Zero must come first: that run fills local and localVolumes, which the two moved runs
        // are compared with.
        for (const double offset : {0.0, 1e5, 1e6}) {
            WriteBytes(dir_ / "survey.csv", SurveyCsv(points, offset, offset));
            WriteBytes(dir_ / "pad.csv", SurveyCsv(padPoints, offset, offset));
            std::vector<std::string> arguments;
            for (const char* word : job.arguments) {
                arguments.push_back(std::string(word) == "survey" ? In("survey.csv")
                                    : std::string(word) == "pad"  ? In("pad.csv")
                                                                  : word);
            }
            arguments.push_back(In(job.result));
            const testing::HostRun ran = RunHost(arguments);
            ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
            // When "cut " is absent, find returns npos; min brings it down to the length, so
            // substr gives an empty text instead of throwing. Jobs that print no volumes then
            // compare empty with empty.
            const std::string volumes = ran.out.substr(std::min(ran.out.find("cut "), ran.out.size()));
            std::vector<std::vector<double>> records = RecordNumbers(ReadBytes(dir_ / job.result));
            ASSERT_FALSE(records.empty());
            if (offset == 0) {
                local = records;
                localVolumes = volumes;
                continue;
            }
            EXPECT_EQ(volumes, localVolumes);
            ASSERT_EQ(records.size(), local.size());
            for (std::size_t r = 0; r < records.size(); ++r) {
                ASSERT_EQ(records[r].size(), local[r].size()) << r;
                for (std::size_t k = 0; k < records[r].size(); ++k) {
                    // Numbers come in triples of x, y, z, so positions 2, 5, 8 are heights and
                    // stay as they are, while x and y both lose the offset.
                    const double moved = k % 3 == 2 ? records[r][k] : records[r][k] - offset;
                    // Doubles near 1e6 are about 1.2e-10 apart, so the tolerance is far wider than
                    // the rounding of the subtraction. Records are paired by position, so their
                    // order must not change with the offset either.
                    EXPECT_NEAR(moved, local[r][k], 5e-7) << "record " << r << ", number " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace scarpix::host
