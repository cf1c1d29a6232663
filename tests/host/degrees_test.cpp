// Longitude and latitude are no lengths: a job that measures refuses them
// with the way forward, and --to moves the inputs into a projected CRS
// through GDAL and PROJ first, its results as of the same points projected
// by GDAL here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <ogr_spatialref.h>
#endif

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::WriteBytes;

#ifdef SCARPIX_HAVE_GDAL

struct Lattice {
    std::string degrees;    // lon lat z
    std::string projected;  // the same points in EPSG:32632 by GDAL here
};

// A mound of 400 m by 400 m near 9 degrees east, 45 north; `flat`: at height 0.
Lattice Site(bool flat) {
    OGRSpatialReference wgs84, utm;
    wgs84.importFromEPSG(4326);
    utm.importFromEPSG(32632);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* transform = OGRCreateCoordinateTransformation(&wgs84, &utm);
    Lattice lattice;
    for (int j = 0; j < 21; ++j) {
        for (int i = 0; i < 21; ++i) {
            const double lon = 9.0 + i * 0.00025 + 0.00000125 * ((i * 7 + j * 3) % 5);
            const double lat = 45.0 + j * 0.00018 + 0.0000009 * ((i * 2 + j * 5) % 7);
            const double z = flat ? 0.0 : 10.0 - 0.01 * ((i - 10) * (i - 10) + (j - 10) * (j - 10));
            char line[160];
            std::snprintf(line, sizeof line, "%.9f %.9f %.3f\n", lon, lat, z);
            lattice.degrees += line;
            double x = lon, y = lat;
            transform->Transform(1, &x, &y);
            std::snprintf(line, sizeof line, "%.17g %.17g %.3f\n", x, y, z);
            lattice.projected += line;
        }
    }
    OGRCoordinateTransformation::DestroyCT(transform);
    return lattice;
}

double CutOf(const std::string& summary) {
    const std::size_t at = summary.find("\ncut ");
    return at == std::string::npos ? -1 : std::stod(summary.substr(at + 5));
}

TEST(Degrees, AreRefusedForMeasuresAndReprojectedWithTo) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    ExchangeDir dir;
    const Lattice ground = Site(false), base = Site(true);
    WriteBytes(dir / "ground.txt", ground.degrees);
    WriteBytes(dir / "base.txt", base.degrees);
    WriteBytes(dir / "ground-utm.txt", ground.projected);
    WriteBytes(dir / "base-utm.txt", base.projected);
    const std::string g = (dir / "ground.txt").string(), b = (dir / "base.txt").string();
    const std::string out = (dir / "out.geojson").string();
    // Every command that measures refuses, saying how to go on; tin keeps them.
    for (const std::vector<std::string>& job :
         {std::vector<std::string>{"contours", g, "--interval", "1", "--crs", "EPSG:4326", "-o", out},
          {"grid", g, "--crs", "EPSG:4326", "-o", out},
          {"volume", g, b, "--crs", "EPSG:4326", "-o", out}}) {
        const testing::HostRun run = testing::CallHost(job);
        EXPECT_EQ(run.code, HostFailed) << job[0] << ": " << run.err;
        EXPECT_NE(run.err.find("ground.txt: its coordinates are longitude and latitude in degrees (EPSG:4326"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--to EPSG:CODE"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << job[0];
    }
    EXPECT_EQ(testing::CallHost({"tin", g, "--crs", "EPSG:4326", "-o", out, "-q"}).code, HostSucceeded);
    // --to without a CRS to move from, or to one in degrees.
    EXPECT_EQ(testing::CallHost({"volume", g, b, "--to", "EPSG:32632"}).code, HostBadUsage);
    const testing::HostRun toDegrees =
        testing::CallHost({"volume", g, b, "--crs", "EPSG:4326", "--to", "EPSG:4258"});
    EXPECT_EQ(toDegrees.code, HostFailed);
    EXPECT_NE(toDegrees.err.find("no projected coordinate system"), std::string::npos) << toDegrees.err;

    const testing::HostRun moved = testing::CallHost(
        {"volume", g, b, "--crs", "EPSG:4326", "--to", "EPSG:32632", "-o", (dir / "nodes.geojson").string()});
    ASSERT_EQ(moved.code, HostSucceeded) << moved.err;
    const testing::HostRun projected =
        testing::CallHost({"volume", (dir / "ground-utm.txt").string(), (dir / "base-utm.txt").string(), "--crs",
                           "EPSG:32632", "-o", (dir / "utm.geojson").string()});
    ASSERT_EQ(projected.code, HostSucceeded) << projected.err;
    const double cut = CutOf(moved.out), expected = CutOf(projected.out);
    ASSERT_GT(expected, 1000.0) << projected.out;
    EXPECT_NEAR(cut, expected, 1e-6 * expected) << moved.out << projected.out;
    // The results name the new CRS.
    EXPECT_NE(moved.out.find(" m\xC2\xB3"), std::string::npos) << moved.out;
    EXPECT_NE(testing::ReadBytes(dir / "nodes.geojson").find("32632"), std::string::npos);
}

#endif

}  // namespace
}  // namespace scarpix::host
