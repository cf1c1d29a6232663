// Contour jobs in tiles against the whole job in memory: the same lines to
// the byte in every output, on scattered surveys and on integer heights at
// a 1 m interval (vertices and ridges on the levels at the tiles' cuts),
// whatever the order the tiles run in; the merge refuses what is not its
// plan's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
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
using tile_test::ScatteredSurvey;

// A lattice of whole metres at whole-metre heights, in a shuffled order,
// a few points given twice: many vertices and edges lie on the levels.
std::string IntegerLattice(int side, int top, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> height(0, top);
    std::vector<std::string> lines;
    char line[96];
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            std::snprintf(line, sizeof line, "%d %d %d\n", 512000 + i, 5400000 + j, height(random));
            lines.emplace_back(line);
        }
    }
    for (std::size_t k = 0; k < 20; ++k) lines.push_back(lines[k * 97 % lines.size()]);
    std::shuffle(lines.begin(), lines.end(), random);
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

struct TiledCase {
    const char* name;
    std::string survey;
    const char* interval;
    const char* memory;
    const char* tiles;  // as the job says it
};

TEST(TileContours, TiledLinesAreTheWholeJobsInEveryOutput) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const std::vector<TiledCase> cases = {
        {"scattered, 1 m", ScatteredSurvey(4000, 7), "1", "200K", "in 16 tiles"},
        {"scattered, 0.25 m", ScatteredSurvey(3000, 8), "0.25", "300K", "in 9 tiles"},
        {"integer lattice, 1 m", IntegerLattice(60, 4, 3), "1", "150K", "in 16 tiles"},
        {"integer lattice, 2 m", IntegerLattice(50, 9, 4), "2", "600K", "in 4 tiles"},
    };
    for (const TiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangeDir dir;
        WriteBytes(dir / "survey.xyz", c.survey);
        const std::string survey = (dir / "survey.xyz").string();
        for (const char* extension : {".xyz", ".geojson", ".dxf", ".gpkg"}) {
            const auto at = [&](const char* stem) { return (dir / (stem + std::string(extension))).string(); };
            Host({"contours", survey, "-q", "--interval", c.interval, "-o", at("whole"), "--segments",
                  at("whole-segments")});
            const testing::HostRun tiled = Host({"contours", survey, "--interval", c.interval, "--memory", c.memory,
                                                 "-o", at("tiled"), "--segments", at("tiled-segments")});
            EXPECT_NE(tiled.out.find(c.tiles), std::string::npos) << tiled.out;
            ExpectSameFiles(at("whole"), at("tiled"));
            ExpectSameFiles(at("whole-segments"), at("tiled-segments"));
        }
    }
}

TEST(TileContours, APlansTilesRunInAnyOrderMergeToTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", IntegerLattice(64, 5, 9));
    const std::string survey = (dir / "survey.xyz").string();
    Host({"contours", survey, "-q", "--interval", "1", "--dxf-layers", "LINES,INDEX", "-o",
          (dir / "whole.dxf").string()});
    const std::string plan = (dir / "plan").string();
    Host({"contours", survey, "-q", "--interval", "1", "--memory", "200K", "--plan", plan});
    const std::string json = ReadBytes(dir / "plan" / "plan.json");
    EXPECT_NE(json.find("\"job\": \"contours\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"tile\": 15,"), std::string::npos) << json;
    for (int k : {7, 15, 0, 12, 3, 9, 1, 14, 2, 8, 4, 13, 6, 11, 5, 10, 7})
        Host({"tile", plan, std::to_string(k), "-q", "--threads", std::to_string(1 + k % 3)});
    Host({"merge", plan, "-q", "--dxf-layers", "LINES,INDEX", "-o", (dir / "merged.dxf").string()});
    ExpectSameFiles(dir / "whole.dxf", dir / "merged.dxf");
}

TEST(TileContours, MergeRefusesAMissingTileAndAnotherPlansResult) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 3));
    const std::string survey = (dir / "survey.xyz").string();
    const std::string first = (dir / "first").string(), second = (dir / "second").string();
    Host({"contours", survey, "-q", "--interval", "1", "--memory", "200K", "--plan", first});
    Host({"contours", survey, "-q", "--interval", "1", "--memory", "200K", "--plan", second});
    for (std::size_t k = 1; k < 16; ++k) Host({"tile", first, std::to_string(k), "-q"});
    const testing::HostRun missing = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("tile 0 of"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("has not run"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    Host({"tile", second, "0", "-q"});
    fs::copy_file(dir / "second" / "tile-0.lines", dir / "first" / "tile-0.lines");
    const testing::HostRun mixed = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(mixed.code, 0);
    EXPECT_NE(mixed.err.find("not a result of this plan"), std::string::npos) << mixed.err;
    // Its own tile's result cut short is refused the same way.
    Host({"tile", first, "0", "-q"});
    const std::string whole = ReadBytes(dir / "first" / "tile-0.lines");
    WriteBytes(dir / "first" / "tile-0.lines", whole.substr(0, whole.size() - 5));
    const testing::HostRun cut = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(cut.code, 0);
    EXPECT_NE(cut.err.find("not a result of this plan"), std::string::npos) << cut.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    WriteBytes(dir / "first" / "tile-0.lines", whole);
    Host({"merge", first, "-q", "-o", (dir / "out.xyz").string()});
    Host({"contours", survey, "-q", "--interval", "1", "-o", (dir / "whole.xyz").string()});
    ExpectSameFiles(dir / "whole.xyz", dir / "out.xyz");
    // A grid plan's merge takes no contour options.
    const std::string grid = (dir / "grid").string();
    Host({"grid", survey, "-q", "--memory", "200K", "--plan", grid});
    const testing::HostRun options = CallHost({"merge", grid, "--segments", (dir / "s.xyz").string()});
    EXPECT_NE(options.code, 0);
}

// A contour job without an interval runs whole, saying so; a plan of it is refused.
TEST(TileContours, WithoutAnIntervalTheJobRunsWhole) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(4000, 5));
    const std::string survey = (dir / "survey.xyz").string();
    struct Whole {
        std::vector<std::string> options;
        const char* why;
    };
    const std::vector<Whole> cases = {{{}, "takes --interval"}};
    for (const Whole& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> whole = {"contours", survey, "-q", "-o", (dir / "whole.xyz").string()};
        whole.insert(whole.end(), c.options.begin(), c.options.end());
        std::vector<std::string> tiled = whole;
        tiled[3] = "--memory", tiled[4] = "200K";
        tiled.insert(tiled.end(), {"-o", (dir / "tiled.xyz").string()});
        Host(whole);
        const testing::HostRun ran = Host(tiled);
        EXPECT_NE(ran.err.find(c.why), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
        std::vector<std::string> plan = whole;
        plan.insert(plan.end(), {"--plan", (dir / "plan").string()});
        EXPECT_NE(CallHost(plan).code, 0);
        EXPECT_FALSE(fs::exists(dir / "plan" / "plan.json"));
    }
    const testing::HostRun drawn =
        CallHost({"contours", survey, "--interval", "1", "--memory", "200K", "--svg", (dir / "c.svg").string()});
    EXPECT_NE(drawn.code, 0);
    EXPECT_NE(drawn.err.find("draws nothing"), std::string::npos) << drawn.err;
}

}  // namespace
}  // namespace scarpix::host
