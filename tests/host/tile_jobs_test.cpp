// Grid jobs in tiles against the whole job in memory: the same DEM to the
// byte, whatever the order the tiles run in, and the tiles' triangles those
// of the whole survey's triangulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/progress.h"
#include "host/host_call.h"
#include "host/jobs/tile_jobs.h"
#include "host/process/host_process.h"
#include "host/survey/tile_finish.h"
#include "host/survey/triangulate.h"
#include "host/tile_surveys.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;
using testing::CallHost;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::WriteBytes;
using tile_test::ExpectSameFiles;
using tile_test::Host;
using tile_test::LasSurvey;
using tile_test::ScatteredSurvey;

// The same with no point in a band 80 m wide across it, and none in a
// square lake: triangles across them have circles far wider than a tile's
// first buffer.
std::string SurveyWithGaps(std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> along(0, 1000), noise(-0.05, 0.05);
    std::string text;
    char line[96];
    for (std::size_t i = 0; i < count;) {
        const double u = along(random), v = along(random);
        if (std::fabs(u - v - 100) < 40 || (u > 600 && u < 850 && v > 150 && v < 400)) continue;
        const double x = 512000 + u, y = 5400000 + v;
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", x, y, 100 + 10 * std::sin(x / 90) + noise(random));
        text += line;
        ++i;
    }
    return text;
}

// A DEM read as points: a square lattice at half a metre, every cell's four
// corners on one circle, the cells not plane, so a cell's diagonal shows.
std::string LatticeSurvey(int side) {
    std::string text;
    char line[96];
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            std::snprintf(line, sizeof line, "%.1f %.1f %.3f\n", 512000 + 0.5 * i, 5400000 + 0.5 * j,
                          100 + 3 * std::sin(i / 9.0) + 2 * std::cos(j / 7.0) + 0.001 * ((i * 7 + j * 3) % 11));
            text += line;
        }
    }
    return text;
}

TEST(TileJobs, RandomSurveyInSixteenTilesIsTheWholeDem) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(100000, 7));
    const std::string survey = (dir / "survey.xyz").string();
    Host({"grid", survey, "-q", "-o", (dir / "whole.xyz").string()});
    Host({"grid", survey, "-q", "-o", (dir / "whole.tif").string()});
    // 10^5 points take about 32 MB whole, a tile twice that a point: 5 MB asks for 16 tiles, and
    // for 25 or 49 when 2 or 4 of them run at once within it.
    const std::vector<std::pair<const char*, const char*>> runs = {{"1", "in 16 tiles"},
                                                                   {"2", "in 25 tiles"},
                                                                   {"4", "in 49 tiles"}};
    for (const auto& [threads, tiles] : runs) {
        SCOPED_TRACE(threads);
        const testing::HostRun tiled =
            Host({"grid", survey, "--memory", "5M", "--threads", threads, "-o", (dir / "tiled.xyz").string()});
        EXPECT_NE(tiled.out.find(tiles), std::string::npos) << tiled.out;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
    }
    // The same plan, whatever the threads (its tiles run elsewhere), its tiles run one by one in
    // another order, merged into a GeoTIFF.
    const std::string plan = (dir / "plan").string();
    Host({"grid", survey, "-q", "--memory", "5M", "--threads", "4", "--plan", plan});
    const std::string json = ReadBytes(dir / "plan" / "plan.json");
    EXPECT_NE(json.find("{\"tile\": 15,"), std::string::npos) << json;
    EXPECT_EQ(json.find("{\"tile\": 16,"), std::string::npos) << json;
    for (int k : {15, 3, 0, 9, 12, 1, 14, 2, 8, 4, 13, 6, 11, 5, 10, 7, 3})
        Host({"tile", plan, std::to_string(k), "-q"});
    Host({"merge", plan, "-q", "-o", (dir / "merged.tif").string()});
    ExpectSameFiles(dir / "whole.tif", dir / "merged.tif");
}

// A cloud of three chunks, never read whole: planned in two passes over the
// file, points given twice among them.
TEST(TileJobs, ALasCloudInTilesIsTheWholeDem) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "cloud.las", LasSurvey(120000, 4));
    const std::string cloud = (dir / "cloud.las").string();
    // Its points at whole centimetres lie on a lattice of 0.01, too fine a default grid: a step is given.
    Host({"grid", cloud, "-q", "--step", "2.5", "-o", (dir / "whole.tif").string()});
    const testing::HostRun tiled = Host(
        {"grid", cloud, "--step", "2.5", "--memory", "6M", "--threads", "1", "-o", (dir / "tiled.tif").string()});
    EXPECT_NE(tiled.out.find("a chunk at a time, in 16 tiles"), std::string::npos) << tiled.out;
    ExpectSameFiles(dir / "whole.tif", dir / "tiled.tif");
    Host({"grid", cloud, "-q", "--step", "3", "-o", (dir / "whole.xyz").string()});
    Host({"grid", cloud, "-q", "--step", "3", "--memory", "6M", "--threads", "4", "-o",
          (dir / "tiled.xyz").string()});
    ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
}

// Its contours likewise: planned a chunk at a time, the lines those of the whole job.
TEST(TileJobs, ALasCloudsContoursInTilesAreTheWholeJobs) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "cloud.las", LasSurvey(60000, 6));
    const std::string cloud = (dir / "cloud.las").string();
    Host({"contours", cloud, "-q", "--interval", "5", "-o", (dir / "whole.dxf").string()});
    const testing::HostRun tiled = Host({"contours", cloud, "--interval", "5", "--memory", "3M", "--threads", "1",
                                         "-o", (dir / "tiled.dxf").string()});
    EXPECT_NE(tiled.out.find("a chunk at a time, in 16 tiles"), std::string::npos) << tiled.out;
    ExpectSameFiles(dir / "whole.dxf", dir / "tiled.dxf");
}

// A job in tiles takes its coordinates as the job in memory does: degrees
// refused for a job that measures, --to moving the points before they are binned.
TEST(TileJobs, CoordinatesAreFittedAsInTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
#ifndef SCARPIX_HAVE_GDAL
    GTEST_SKIP() << "coordinate systems are read with GDAL";
#endif
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(20000, 7));
    WriteBytes(dir / "cloud.las", LasSurvey(60000, 8));
    const std::string survey = (dir / "survey.xyz").string(), cloud = (dir / "cloud.las").string();
    const std::string out = (dir / "out.xyz").string();
    for (const std::vector<std::string>& job :
         {std::vector<std::string>{"grid", survey, "--memory", "1M", "-o", out},
          {"contours", survey, "--interval", "1", "--memory", "1M", "-o", out},
          {"grid", cloud, "--step", "5", "--memory", "1M", "-o", out},
          {"contours", cloud, "--interval", "5", "--memory", "1M", "-o", out}}) {
        std::vector<std::string> degrees = job;
        degrees.insert(degrees.end(), {"--crs", "EPSG:4326"});
        const testing::HostRun refused = CallHost(degrees);
        EXPECT_NE(refused.code, 0) << job[0] << " " << job[1];
        EXPECT_NE(refused.err.find("longitude and latitude in degrees"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(out));
    }
    for (const std::string job : {"grid", "contours"}) {
        std::vector<std::string> whole = {job, survey, "-q", "--crs", "EPSG:32632", "--to", "EPSG:25832"};
        if (job == "contours") whole.insert(whole.end(), {"--interval", "1"});
        std::vector<std::string> tiled = whole;
        whole.insert(whole.end(), {"-o", (dir / "whole.geojson").string()});
        tiled.insert(tiled.end(), {"--memory", "1M", "-o", (dir / "tiled.geojson").string()});
        Host(whole);
        Host(tiled);
        ExpectSameFiles(dir / "whole.geojson", dir / "tiled.geojson");
        EXPECT_NE(ReadBytes(dir / "tiled.geojson").find("25832"), std::string::npos);
    }
}

TEST(TileJobs, TilesAcrossGapsGrowTheirBuffersToTheWholeDem) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", SurveyWithGaps(40000, 9));
    const std::string survey = (dir / "survey.xyz").string();
    Host({"grid", survey, "-q", "--step", "2", "-o", (dir / "whole.xyz").string()});
    const testing::HostRun tiled = Host(
        {"grid", survey, "--step", "2", "--memory", "2M", "--threads", "1", "-o", (dir / "tiled.xyz").string()});
    EXPECT_NE(tiled.out.find("in 16 tiles"), std::string::npos) << tiled.out;
    ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
}

TEST(TileJobs, LatticeTiesAreDecidedAsInTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "dem.xyz", LatticeSurvey(200));
    const std::string survey = (dir / "dem.xyz").string();
    // The lattice's own nodes, and nodes at the middle of every cell's edges and at its centre.
    for (const std::vector<std::string>& step : {std::vector<std::string>{}, {"--step", "0.25"}}) {
        std::vector<std::string> whole = {"grid", survey, "-q", "-o", (dir / "whole.xyz").string()};
        std::vector<std::string> tiled = {"grid",      survey, "--memory", "2M",
                                          "--threads", "1",    "-o",       (dir / "tiled.xyz").string()};
        whole.insert(whole.end(), step.begin(), step.end());
        tiled.insert(tiled.end(), step.begin(), step.end());
        Host(whole);
        EXPECT_NE(Host(tiled).out.find("in 16 tiles"), std::string::npos);
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
    }
}

TEST(TileJobs, MergeRefusesAMissingTileAndAnotherPlansResult) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 3));
    const std::string survey = (dir / "survey.xyz").string();
    const std::string first = (dir / "first").string(), second = (dir / "second").string();
    Host({"grid", survey, "-q", "--memory", "200K", "--plan", first});
    Host({"grid", survey, "-q", "--memory", "200K", "--plan", second});
    const testing::HostRun again = CallHost({"grid", survey, "-q", "--memory", "200K", "--plan", first});
    EXPECT_NE(again.code, 0) << "a plan into a directory already holding one";
    // A plan that cannot be made leaves no directory behind.
    const testing::HostRun tooFine =
        CallHost({"grid", survey, "-q", "--memory", "100K", "--step", "0.0001", "--plan", (dir / "fine").string()});
    EXPECT_NE(tooFine.code, 0);
    EXPECT_FALSE(fs::exists(dir / "fine"));
    // Nor does one whose disk fills half way.
    const SurfaceFile file = ReadSurfaceFile(survey, Precision::Double, SurfaceSource{});
    EXPECT_TRUE(testing::RefusedUnderSizeLimit(20000, [&] { PlanGridTiles(file, {}, dir / "full"); }));
    EXPECT_FALSE(fs::exists(dir / "full"));
    Host({"tile", first, "0", "-q"});
    const testing::HostRun missing = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("has not run"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    Host({"tile", second, "1", "-q"});
    for (std::size_t k = 1; k < 16; ++k) Host({"tile", first, std::to_string(k), "-q"});
    fs::copy_file(dir / "second" / "tile-1.dem", dir / "first" / "tile-1.dem",
                  fs::copy_options::overwrite_existing);
    const testing::HostRun mixed = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(mixed.code, 0);
    EXPECT_NE(mixed.err.find("not a result of this plan"), std::string::npos) << mixed.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    // A bin cut short inside its last record, and inside the head of one.
    for (const std::uintmax_t cut : {std::uintmax_t(5), std::uintmax_t(0)}) {
        const fs::path bin = dir / "second" / "points-0.bin";
        const std::string bytes = ReadBytes(bin);
        WriteBytes(bin, cut > 0 ? bytes.substr(0, bytes.size() - cut) : bytes + std::string(10, '\0'));
        const testing::HostRun cutShort = CallHost({"tile", second, "0", "-q"});
        EXPECT_NE(cutShort.code, 0);
        EXPECT_NE(cutShort.err.find("points-0.bin is cut short"), std::string::npos) << cutShort.err;
        WriteBytes(bin, bytes);
    }
    Host({"tile", second, "0", "-q"});
}

TEST(TileJobs, TheTilesFolderIsGoneAfterTheJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    const ExchangeDir temporary;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 5));
    const std::string before = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temporary.path.c_str(), 1);
    Host({"grid", (dir / "survey.xyz").string(), "-q", "--memory", "100K", "-o", (dir / "t.xyz").string()});
    // A job that fails half way removes its tiles too, and so does one whose tiles fail as they run at once.
    const testing::HostRun failed = CallHost({"grid", (dir / "survey.xyz").string(), "-q", "--memory", "100K",
                                              "--step", "0.0001", "-o", (dir / "u.xyz").string()});
    const testing::HostRun tileFailed =
        CallHost({"contours", (dir / "survey.xyz").string(), "-q", "--memory", "100K", "--threads", "4",
                  "--interval", "0.000001", "-o", (dir / "u.dxf").string()});
    if (before.empty()) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", before.c_str(), 1);
    }
    EXPECT_NE(failed.code, 0);
    EXPECT_NE(tileFailed.code, 0);
    EXPECT_NE(tileFailed.err.find("on tile 0 of"), std::string::npos) << tileFailed.err;
    EXPECT_TRUE(fs::is_empty(temporary.path));
}

// The tiles' count as its rule says it: the least square of at least 4
// whose every tile, with as many running at once as the threads and the
// tiles allow, takes twice a whole job's room for each point of its share.
std::size_t TilesByTheRule(std::size_t points, std::uint64_t memory, unsigned threads) {
    if (JobMemory(points) <= memory) return 1;
    for (std::size_t side = 2;; ++side) {
        const std::size_t tiles = side * side;
        const std::uint64_t atOnce = std::min<std::uint64_t>(threads, tiles);
        const std::uint64_t room = memory / atOnce;  // each tile's, in whole bytes
        if (double(JobMemory(points)) * 2 / double(tiles) <= double(room)) return tiles;
    }
}

TEST(TileJobs, TilesRunAtOnceShareTheMemory) {
    std::mt19937_64 random(41);
    std::uniform_int_distribution<std::size_t> points(1, 20000000);
    std::uniform_int_distribution<std::uint64_t> memory(1 << 20, std::uint64_t(8) << 30);
    std::uniform_int_distribution<unsigned> threads(1, 64);
    for (int i = 0; i < 2000; ++i) {
        const std::size_t n = points(random);
        const std::uint64_t m = memory(random);
        const unsigned t = threads(random);
        SCOPED_TRACE(std::to_string(n) + " points, " + std::to_string(m) + " bytes, " + std::to_string(t));
        const std::size_t tiles = TilesNeeded(n, m, t);
        EXPECT_EQ(tiles, TilesByTheRule(n, m, t));
        EXPECT_EQ(TilesNeeded(n, m, 1), TilesNeeded(n, m));
        EXPECT_EQ(TilesAtOnce(t, tiles), std::min<std::size_t>(t, tiles));
    }
    EXPECT_EQ(TilesAtOnce(4, 0), 1u);
}

// Every tile runs once, with its share of the threads; the progress counts
// the tiles done, one line each; of failing tiles (every other one from the
// first) that first one's failure is thrown, once all have ended.
TEST(TileJobs, EachTileRunsOnceAndAFailureEndsTheRun) {
    struct Case {
        std::size_t tiles;
        unsigned threads, each;
        std::optional<std::size_t> failing;
    };
    for (const Case& c : {Case{16, 1, 1, {}}, Case{16, 2, 1, {}}, Case{9, 4, 1, {}}, Case{4, 16, 4, {}},
                          Case{3, 8, 2, {}}, Case{1, 3, 3, {}}, Case{0, 2, 2, {}}, Case{16, 2, 1, 5},
                          Case{9, 4, 1, 0}, Case{4, 4, 1, 3}, Case{16, 8, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.tiles) + " tiles, " + std::to_string(c.threads) + " threads");
        std::ostringstream said;
        double seconds = 0;  // past each pause between lines
        Progress progress(said, false, [&seconds] { return seconds += 10; });
        std::mutex mutex;
        std::vector<int> runs(c.tiles, 0);
        std::vector<unsigned> given;
        std::size_t ran = 0;
        const auto run = [&](std::size_t k, unsigned each) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++runs[k];
                given.push_back(each);
            }
            if (c.failing && k >= *c.failing && (k - *c.failing) % 2 == 0)
                Fail("tile " + std::to_string(k) + " failed");
            const std::lock_guard<std::mutex> lock(mutex);
            ++ran;
        };
        if (c.failing) {
            try {
                RunEachTile(c.tiles, c.threads, &progress, run);
                ADD_FAILURE() << "no failure";
            } catch (const HostError& error) {
                EXPECT_EQ(error.message, "tile " + std::to_string(*c.failing) + " failed");
            }
            EXPECT_EQ(runs[*c.failing], 1);
            EXPECT_EQ(said.str().find(std::to_string(c.tiles) + " of " + std::to_string(c.tiles)),
                      std::string::npos);
        } else {
            RunEachTile(c.tiles, c.threads, &progress, run);
            EXPECT_EQ(runs, std::vector<int>(c.tiles, 1));
            std::string lines;
            for (std::size_t k = 1; k <= c.tiles; ++k)
                lines += "scarpix-host: " + std::to_string(k) + " of " + std::to_string(c.tiles) + " tiles done\n";
            EXPECT_EQ(said.str(), lines);
        }
        for (const int r : runs) EXPECT_LE(r, 1);
        for (const unsigned each : given) EXPECT_EQ(each, c.each);
        EXPECT_LE(ran, c.tiles);
    }
}

TEST(TileJobs, MemoryTakesSizes) {
    EXPECT_GT(PhysicalMemory(), std::uint64_t(1) << 24);
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(100, 1));
    for (const char* bad : {"lots", "2X", "-1G", "0"}) {
        const testing::HostRun ran = CallHost({"grid", (dir / "survey.xyz").string(), "--memory", bad});
        EXPECT_NE(ran.code, 0) << bad;
        EXPECT_NE(ran.err.find("--memory"), std::string::npos) << ran.err;
    }
}

// Each triangle a tile keeps is one of the whole survey's triangles.
TEST(TileFinish, KeptTrianglesAreTheWholeSurveys) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> along(0, 100);
    survey::SurveyInput all;
    for (int i = 0; i < 3000; ++i)
        all.points.push_back({std::round(along(random) * 100) / 100, std::round(along(random) * 100) / 100, 0});
    const std::vector<survey::Point> points = all.points;
    const survey::SurveyTin whole = survey::TriangulateSurvey(all);
    ASSERT_TRUE(whole.ok) << whole.error;
    const auto key = [](std::array<survey::Point, 3> c) {
        std::sort(c.begin(), c.end(),
                  [](const auto& p, const auto& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
        return std::array<double, 6>{c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y};
    };
    std::set<std::array<double, 6>> wholeTriangles;
    for (const auto& t : whole.triangles)
        wholeTriangles.insert(key({whole.vertices[t[0]].at, whole.vertices[t[1]].at, whole.vertices[t[2]].at}));
    const survey::Box region{30, 30, 60, 70};
    survey::SurveyInput part;
    for (const survey::Point& p : points) {
        if (p.x >= region.minX && p.x <= region.maxX && p.y >= region.minY && p.y <= region.maxY)
            part.points.push_back(p);
    }
    const survey::SurveyTin tile = survey::TriangulateSurvey(part);
    ASSERT_TRUE(tile.ok) << tile.error;
    survey::TinMesh mesh;
    for (const survey::TinVertex& v : tile.vertices) {
        mesh.x.push_back(v.at.x);
        mesh.y.push_back(v.at.y);
        mesh.z.push_back(0);
    }
    for (const auto& t : tile.triangles) mesh.triangles.push_back({t[0], t[1], t[2]});
    const std::vector<survey::Point> hull = survey::ConvexHull(points);
    const survey::Finished finished =
        survey::FinishedTriangles(mesh, survey::Lacking({hull}, region), survey::Grown(region, -10), hull);
    EXPECT_TRUE(finished.covers);
    EXPECT_GT(finished.kept.size(), tile.triangles.size() / 2);
    std::size_t notWhole = 0;
    for (const auto& t : tile.triangles) {
        if (wholeTriangles.count(key({mesh.At(t[0]), mesh.At(t[1]), mesh.At(t[2])})) == 0) ++notWhole;
    }
    EXPECT_GT(notWhole, 0u) << "the tile's edge makes triangles the whole survey has not";
    for (const auto& t : finished.kept)
        EXPECT_EQ(wholeTriangles.count(key({mesh.At(t[0]), mesh.At(t[1]), mesh.At(t[2])})), 1u);
}

// The rim's test with the hull's edges worked out once against the literal
// one: every edge's distance, its length computed anew, below the width.
TEST(TileFinish, TheOutlineFindsTheRimAsTheHullDoes) {
    const auto literal = [](const std::vector<survey::Point>& hull, const survey::Point& p, double width) {
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const survey::Point& a = hull[i];
            const survey::Point& b = hull[(i + 1) % hull.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            if ((dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy) < width) return true;
        }
        return hull.size() < 3;
    };
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> along(-0.5, 0.5), unit(0, 1);
    std::size_t near = 0, checked = 0;
    for (int round = 0; round < 40; ++round) {
        const double side = std::pow(10.0, 1 + round % 6), x0 = 512000 * (round % 3), y0 = 5712000 * (round % 2);
        std::vector<survey::Point> cloud;
        cloud.reserve(2 + 5 * std::size_t(round));
        for (int i = 0; i < 2 + round * 5; ++i)
            cloud.push_back({x0 + side * along(random), y0 + side * along(random), 0});
        const std::vector<survey::Point> hull = survey::ConvexHull(cloud);
        const survey::Outline outline = survey::OutlineOf(hull);
        const double width = side * 0.05 * unit(random);
        for (int i = 0; i < 500; ++i) {
            survey::Point p = cloud[std::size_t(i) % cloud.size()];
            if (i % 3 == 0 && hull.size() >= 3) {
                // On a line parallel to an edge at about the rim's width: the strict comparison decides.
                const survey::Point& a = hull[std::size_t(i) % hull.size()];
                const survey::Point& b = hull[(std::size_t(i) + 1) % hull.size()];
                const double t = unit(random), length = std::hypot(b.x - a.x, b.y - a.y);
                p = {a.x + t * (b.x - a.x) - width * (b.y - a.y) / length,
                     a.y + t * (b.y - a.y) + width * (b.x - a.x) / length, 0};
            } else if (i % 3 == 1) {
                p = {x0 + side * along(random), y0 + side * along(random), 0};
            }
            const bool expected = literal(hull, p, width);
            EXPECT_EQ(survey::NearOutline(outline, p, width), expected) << p.x << " " << p.y << " " << width;
            EXPECT_EQ(survey::NearOutline(hull, p, width), expected);
            near += expected ? 1 : 0;
            ++checked;
        }
    }
    EXPECT_GT(near, checked / 10);
    EXPECT_LT(near, checked * 9 / 10);
}

// A plan's files, its own name and place aside.
std::string PlanFiles(const fs::path& dir) {
    std::string all;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (fs::is_directory(file)) continue;
        std::string bytes = ReadBytes(file);
        for (const std::string& own : {PlanFactsOf(dir).run, fs::absolute(dir).string()}) {
            std::string kept;
            std::size_t from = 0;
            for (std::size_t at = bytes.find(own); at != std::string::npos; at = bytes.find(own, from)) {
                kept.append(bytes, from, at - from).append("*");
                from = at + own.size();
            }
            bytes = kept.append(bytes, from, std::string::npos);
        }
        all += file.filename().string() + "\n" + bytes + "\n";
    }
    return all;
}

// A point file planned a block of lines at a time gives the plan of the file
// read whole, in every form the whole job reads (a header, CR LF, P N E Z D,
// --columns), for the grid and for contours.
TEST(TileJobs, APointFilePlannedABlockAtATimeIsPlannedAsReadWhole) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const std::string points = ScatteredSurvey(300000, 21);
    struct Form {
        const char* name;
        std::string text;
        std::string columns;
    };
    std::string pnezd = "P,N,E,Z,D\r\n", columns;
    std::size_t number = 0;
    for (std::size_t at = 0; at < points.size();) {
        const std::size_t end = points.find('\n', at);
        const std::string line = points.substr(at, end - at);
        const std::size_t blank = line.find(' '), second = line.find(' ', blank + 1);
        pnezd += std::to_string(++number) + "," + line.substr(blank + 1, second - blank - 1) + "," +
                 line.substr(0, blank) + "," + line.substr(second + 1) + ",GROUND\r\n";
        columns += line + " 7\n";
        at = end + 1;
    }
    const std::vector<Form> forms = {{"xyz", points, ""},
                                     {"csv", "x y z\r\n" + points, ""},
                                     {"pnezd", pnezd, ""},
                                     {"columns", columns, "XYZ-"}};
    const ExchangeDir dir;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        WriteBytes(dir / "survey.txt", form.text);
        PointReading reading;
        reading.columns = form.columns;
        for (const TileJobKind job : {TileJobKind::Grid, TileJobKind::Contours}) {
            GridTileRequest request;
            request.job = job;
            request.interval = "1";
            request.tiles = 9;
            request.command = "host";
            const fs::path whole = dir / "whole", blocks = dir / "blocks";
            fs::remove_all(whole);
            fs::remove_all(blocks);
            EXPECT_EQ(
                PlanGridTiles(SurfaceFileOf(form.text, (dir / "survey.txt").string(), Precision::Double, reading),
                              request, whole),
                9u);
            const TileCount count = PlanSurveyTiles(ChunkedPointFile(dir / "survey.txt", reading), request, blocks);
            EXPECT_EQ(count.tiles, 9u);
            EXPECT_EQ(count.points, 300000u);
            const std::string expected = PlanFiles(whole);
            EXPECT_GT(expected.size(), form.text.size());
            EXPECT_TRUE(PlanFiles(blocks) == expected);
        }
    }
}

// The tiles a LAS cloud needs are those of the points kept, not of its
// records: kept points within the memory run whole, saying so, beyond it in
// the tiles they need; a plan is written even of one tile.
TEST(TileJobs, ALasCloudsTilesAreThoseOfItsKeptPoints) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "cloud.las", LasSurvey(20000, 9, 5));
    const std::string cloud = (dir / "cloud.las").string();
    Host({"grid", cloud, "-q", "--step", "4", "-o", (dir / "whole.xyz").string()});
    struct Case {
        const char* memory;
        const char* said;
    };
    // 20,000 records, 4,000 of them ground: 5 MB and 1 MB whole.
    for (const Case& c : {Case{"2M", "4,000 points of 20,000 point records, about 0.00 GiB whole, within --memory"},
                          Case{"400K", "read a chunk at a time, in 9 tiles"}}) {
        SCOPED_TRACE(c.memory);
        const testing::HostRun ran = Host({"grid", cloud, "--step", "4", "--memory", c.memory, "--threads", "1",
                                           "-o", (dir / "tiled.xyz").string()});
        EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
    }
    const std::string plan = (dir / "plan").string();
    Host({"grid", cloud, "-q", "--step", "4", "--memory", "2M", "--plan", plan});
    EXPECT_EQ(PlannedTiles(plan), 1u);
    EXPECT_EQ(PlanFactsOf(plan).points, 4000u);
    Host({"tile", plan, "0", "-q"});
    Host({"merge", plan, "-q", "-o", (dir / "merged.xyz").string()});
    ExpectSameFiles(dir / "whole.xyz", dir / "merged.xyz");
}

}  // namespace
}  // namespace scarpix::host
