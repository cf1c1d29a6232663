// The TIN job in tiles against the whole job in memory: the same triangles
// to the byte in every output, on scattered surveys and on integer lattices
// with points given twice, whatever the order the tiles run in; the merge
// refuses what is not its plan's; and the job in memory's triangles come in
// the canonical order the tiles reproduce.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_call.h"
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
using tile_test::IntegerLattice;
using tile_test::LasSurvey;
using tile_test::ScatteredSurvey;

// The files a TIN's output is: a Shapefile's three.
std::vector<std::string> FilesOf(const std::string& stem, const char* extension) {
    if (std::string(extension) != ".shp") return {stem + extension};
    return {stem + ".shp", stem + ".shx", stem + ".dbf"};
}

struct TiledCase {
    const char* name;
    std::string survey;
    const char* memory;
    std::array<const char*, 3> tiles;  // as the job says it with ThreadCounts, its tiles sharing the memory
};

// Tiles run at once, as many as the threads.
constexpr std::array<const char*, 3> ThreadCounts = {"1", "2", "4"};

TEST(TileTin, TiledTinIsTheWholeJobsInEveryOutput) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const std::vector<TiledCase> cases = {
        {"scattered, 16 tiles", ScatteredSurvey(4000, 17), "200K", {"in 16 tiles", "in 25 tiles", "in 49 tiles"}},
        {"scattered, 9 tiles", ScatteredSurvey(3000, 18), "300K", {"in 9 tiles", "in 16 tiles", "in 25 tiles"}},
        {"integer lattice, 16 tiles",
         IntegerLattice(60, 4, 13),
         "150K",
         {"in 16 tiles", "in 25 tiles", "in 49 tiles"}},
        {"integer lattice, 4 tiles", IntegerLattice(50, 9, 14), "600K", {"in 4 tiles", "in 9 tiles", "in 9 tiles"}},
    };
    for (const TiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangeDir dir;
        WriteBytes(dir / "survey.xyz", c.survey);
        const std::string survey = (dir / "survey.xyz").string();
        // One name in two folders: a LandXML surface is named for its file.
        fs::create_directories(dir / "whole");
        for (const char* threads : ThreadCounts) fs::create_directories(dir / ("tiled-" + std::string(threads)));
        for (const char* extension : {".3df", ".geojson", ".dxf", ".gpkg", ".xml", ".shp"}) {
            SCOPED_TRACE(extension);
            const std::string whole = (dir / "whole" / "tin").string();
            Host({"tin", survey, "-q", "--crs", "EPSG:25832", "-o", whole + extension});
            for (std::size_t t = 0; t < ThreadCounts.size(); ++t) {
                SCOPED_TRACE(ThreadCounts[t]);
                // A file of its own: a GeoPackage written over another keeps that one's pages.
                const std::string tiled = (dir / ("tiled-" + std::string(ThreadCounts[t])) / "tin").string();
                const testing::HostRun ran = Host({"tin", survey, "--crs", "EPSG:25832", "--memory", c.memory,
                                                   "--threads", ThreadCounts[t], "-o", tiled + extension});
                EXPECT_NE(ran.out.find(c.tiles[t]), std::string::npos) << ran.out;
                const std::vector<std::string> a = FilesOf(whole, extension), b = FilesOf(tiled, extension);
                for (std::size_t k = 0; k < a.size(); ++k) ExpectSameFiles(a[k], b[k]);
            }
        }
    }
}

TEST(TileTin, APlansTilesRunInAnyOrderMergeToTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", IntegerLattice(64, 5, 19));
    const std::string survey = (dir / "survey.xyz").string();
    Host({"tin", survey, "-q", "-o", (dir / "whole.3df").string()});
    const std::string plan = (dir / "plan").string();
    Host({"tin", survey, "-q", "--memory", "200K", "--plan", plan});
    const std::string json = ReadBytes(dir / "plan" / "plan.json");
    EXPECT_NE(json.find("\"job\": \"tin\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"tile\": 15,"), std::string::npos) << json;
    for (int k : {9, 2, 15, 0, 12, 3, 7, 1, 14, 8, 4, 13, 6, 11, 5, 10, 9})
        Host({"tile", plan, std::to_string(k), "-q"});
    const testing::HostRun merged = Host({"merge", plan, "-o", (dir / "merged.3df").string()});
    EXPECT_NE(merged.out.find("in 16 tiles"), std::string::npos) << merged.out;
    ExpectSameFiles(dir / "whole.3df", dir / "merged.3df");
    // A tile run again writes the same bytes.
    const std::string once = ReadBytes(dir / "plan" / "tile-9.tin");
    Host({"tile", plan, "9", "-q"});
    EXPECT_TRUE(once == ReadBytes(dir / "plan" / "tile-9.tin"));
}

// A cloud planned a chunk at a time: its TIN that of the cloud read whole.
TEST(TileTin, ALasCloudsTinInTilesIsTheWholeJobs) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "cloud.las", LasSurvey(60000, 16));
    const std::string cloud = (dir / "cloud.las").string();
    for (const char* extension : {".3df", ".gpkg"}) {
        const std::string whole = (dir / "whole").string() + extension,
                          tiled = (dir / "tiled").string() + extension;
        Host({"tin", cloud, "-q", "-o", whole});
        const testing::HostRun ran = Host({"tin", cloud, "--memory", "3M", "--threads", "1", "-o", tiled});
        EXPECT_NE(ran.out.find("a chunk at a time, in 16 tiles"), std::string::npos) << ran.out;
        ExpectSameFiles(whole, tiled);
    }
}

TEST(TileTin, MergeRefusesAMissingTileAnotherPlansResultAndOneCutShort) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 23));
    const std::string survey = (dir / "survey.xyz").string();
    const std::string first = (dir / "first").string(), second = (dir / "second").string();
    const std::string out = (dir / "out.3df").string();
    Host({"tin", survey, "-q", "--memory", "200K", "--plan", first});
    Host({"tin", survey, "-q", "--memory", "200K", "--plan", second});
    for (std::size_t k = 1; k < 16; ++k) Host({"tile", first, std::to_string(k), "-q"});
    Host({"tile", second, "0", "-q"});
    Host({"tile", first, "0", "-q"});
    const std::string own = ReadBytes(dir / "first" / "tile-0.tin");
    const std::string other = ReadBytes(dir / "second" / "tile-0.tin");
    // The same triangles under another plan's name, cut short, cut inside a
    // triangle, one more triangle's bytes, two triangles swapped.
    std::string swapped = own;
    const std::size_t last = swapped.size() - 12;
    std::swap_ranges(swapped.begin() + std::ptrdiff_t(last - 12), swapped.begin() + std::ptrdiff_t(last),
                     swapped.begin() + std::ptrdiff_t(last));
    struct Refused {
        const char* what;
        std::string bytes;  // none: the result is missing
        const char* error;
    };
    const std::vector<Refused> cases = {
        {"missing", "", "tile 0 of"},
        {"another plan's", other, "tile-0.tin: not a result of this plan"},
        {"cut short", own.substr(0, own.size() - 12), "tile-0.tin: not a result of this plan"},
        {"cut inside a triangle", own.substr(0, own.size() - 5), "tile-0.tin: not a result of this plan"},
        {"a triangle more", own + own.substr(own.size() - 12), "tile-0.tin: not a result of this plan"},
        {"out of order", swapped, "tile-0.tin: not a result of this plan"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "first" / "tile-0.tin");
        if (!c.bytes.empty()) WriteBytes(dir / "first" / "tile-0.tin", c.bytes);
        const testing::HostRun ran = CallHost({"merge", first, "-o", out});
        EXPECT_NE(ran.code, 0);
        EXPECT_NE(ran.err.find(c.error), std::string::npos) << ran.err;
        EXPECT_FALSE(fs::exists(out));
    }
    WriteBytes(dir / "first" / "tile-0.tin", own);
    Host({"merge", first, "-q", "-o", out});
    Host({"tin", survey, "-q", "-o", (dir / "whole.3df").string()});
    ExpectSameFiles(dir / "whole.3df", out);
    // A TIN plan's merge takes no contour options.
    EXPECT_NE(CallHost({"merge", first, "--segments", (dir / "s.xyz").string(), "-o", out}).code, 0);
}

// What a TIN in tiles cannot take yet runs whole, saying so; a drawing is refused.
TEST(TileTin, WithLinesTheJobRunsWholeAndADrawingIsRefused) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 29));
    WriteBytes(dir / "line.xyz", "1 512100 5400100 100\n1 512900 5400800 102\n");
    const std::string survey = (dir / "survey.xyz").string();
    const std::vector<std::vector<std::string>> lines = {{"--breaklines", (dir / "line.xyz").string()},
                                                         {"--max-edge", "40"}};
    for (const std::vector<std::string>& options : lines) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> whole = {"tin", survey, "-q", "-o", (dir / "whole.3df").string()};
        whole.insert(whole.end(), options.begin(), options.end());
        std::vector<std::string> tiled = whole;
        tiled[2] = "--memory";
        tiled.insert(tiled.begin() + 3, "200K");
        tiled[5] = (dir / "tiled.3df").string();
        Host(whole);
        const testing::HostRun ran = Host(tiled);
        EXPECT_NE(ran.err.find("takes no lines yet"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        ExpectSameFiles(dir / "whole.3df", dir / "tiled.3df");
        std::vector<std::string> plan = whole;
        plan.insert(plan.end(), {"--plan", (dir / "plan").string()});
        EXPECT_NE(CallHost(plan).code, 0);
        EXPECT_FALSE(fs::exists(dir / "plan" / "plan.json"));
    }
    const testing::HostRun drawn = CallHost({"tin", survey, "--memory", "200K", "--svg", (dir / "t.svg").string()});
    EXPECT_NE(drawn.code, 0);
    EXPECT_NE(drawn.err.find("draws nothing"), std::string::npos) << drawn.err;
}

// A survey at whole millimetres, some points given twice, in a random order.
std::vector<std::array<std::int64_t, 3>> MillimetreSurvey(std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> along(0, 200000), up(0, 30000);
    std::vector<std::array<std::int64_t, 3>> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back({along(random), along(random), up(random)});
    for (std::size_t k = 0; k < count / 50; ++k) points.push_back(points[k * 7 % count]);
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

std::string Millimetres(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(value / 1000),
                  static_cast<long long>(value % 1000));
    return text;
}

// The job in memory writes each triangle from its corner first in the file,
// counter-clockwise, the triangles in order of their corners' places: a
// literal sort of what it wrote.
TEST(TileTin, TheJobInMemoryWritesTheCanonicalOrder) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<std::array<std::int64_t, 3>> points = MillimetreSurvey(300 * seed, seed);
        std::string text;
        std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> place;  // the first point at each x, y
        for (std::size_t i = 0; i < points.size(); ++i) {
            text += Millimetres(points[i][0]) + " " + Millimetres(points[i][1]) + " " + Millimetres(points[i][2]) +
                    "\n";
            place.emplace(std::pair{points[i][0], points[i][1]}, i);
        }
        WriteBytes(dir / "survey.xyz", text);
        Host({"tin", (dir / "survey.xyz").string(), "-q", "-o", (dir / "tin.3df").string()});
        std::istringstream written(ReadBytes(dir / "tin.3df"));
        std::vector<std::array<std::size_t, 3>> triangles;
        std::string line;
        while (std::getline(written, line)) {
            // Every text has three decimals: without its point, a whole number of millimetres.
            line.erase(std::remove(line.begin(), line.end(), '.'), line.end());
            for (char& c : line) c = c == '(' || c == ')' ? ' ' : c;
            std::istringstream numbers(line);
            std::array<std::int64_t, 9> v{};
            for (std::int64_t& n : v) numbers >> n;
            ASSERT_TRUE(numbers) << line;
            const std::int64_t cross = (v[3] - v[0]) * (v[7] - v[1]) - (v[4] - v[1]) * (v[6] - v[0]);
            EXPECT_GT(cross, 0) << line;
            std::array<std::size_t, 3> t{};
            for (std::size_t k = 0; k < 3; ++k) {
                const auto at = place.find({v[3 * k], v[3 * k + 1]});
                ASSERT_NE(at, place.end()) << line;
                EXPECT_EQ(points[at->second][2], v[3 * k + 2]) << line;
                t[k] = at->second;
            }
            triangles.push_back(t);
        }
        ASSERT_GT(triangles.size(), points.size());
        std::vector<std::array<std::size_t, 3>> sorted;
        for (const std::array<std::size_t, 3>& t : triangles) {
            std::array<std::size_t, 3> turned = t;
            while (turned[0] != std::min({t[0], t[1], t[2]})) turned = {turned[1], turned[2], turned[0]};
            sorted.push_back(turned);
        }
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(sorted == triangles);
    }
}

}  // namespace
}  // namespace scarpix::host
