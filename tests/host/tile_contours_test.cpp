// Contour jobs in tiles against the whole job in memory: the same lines to
// the byte in every output, on scattered surveys and on integer heights at
// a 1 m interval (vertices and ridges on the levels at the tiles' cuts),
// whatever the order the tiles run in; the merge refuses what is not its
// plan's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/host_call.h"
#include "host/jobs/tile_contours.h"
#include "host/jobs/whole_jobs.h"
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
using tile_test::ScatteredSurvey;

// Runs contour jobs over generated surveys, once whole as the reference and again in tiles, and
// compares the files written. Tiles are made either by a single command given --memory and
// --threads, or by separate plan, tile and merge commands that share a plan directory: the plan
// writes plan.json, each tile leaves its tile-N.lines there, and the merge needs them all. Later
// tests call RunContourTile and MergeContourTiles directly to read segment counts and set limits.
// Tests that need the survey triangulation skip themselves where it is not available.
struct TiledCase {
    const char* name;
    std::string survey;
    const char* interval;
    const char* memory;
    std::array<const char*, 3> tiles;  // as the job says it with ThreadCounts, its tiles sharing the memory
};

// Tiles run at once, as many as the threads.
constexpr std::array<const char*, 3> ThreadCounts = {"1", "2", "4"};

TEST(TileContours, TiledLinesAreTheWholeJobsInEveryOutput) {
    // GTEST_SKIP returns from the test, so nothing below runs without the triangulation, and the
    // test counts as skipped, not failed.
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    // The memory is shared by the tiles that run at once, so more threads mean smaller and more
    // tiles: 200K gives 16 tiles for one thread, 25 for two and 49 for four. The last case stays
    // at 9 tiles for both two and four threads.
    const std::vector<TiledCase> cases = {
        {"scattered, 1 m", ScatteredSurvey(4000, 7), "1", "200K", {"in 16 tiles", "in 25 tiles", "in 49 tiles"}},
        {"scattered, 0.25 m",
         ScatteredSurvey(3000, 8),
         "0.25",
         "300K",
         {"in 9 tiles", "in 16 tiles", "in 25 tiles"}},
        {"integer lattice, 1 m",
         IntegerLattice(60, 4, 3),
         "1",
         "150K",
         {"in 16 tiles", "in 25 tiles", "in 49 tiles"}},
        {"integer lattice, 2 m", IntegerLattice(50, 9, 4), "2", "600K", {"in 4 tiles", "in 9 tiles", "in 9 tiles"}},
    };
    for (const TiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangeDir dir;
        WriteBytes(dir / "survey.xyz", c.survey);
        const std::string survey = (dir / "survey.xyz").string();
        for (const char* extension : {".xyz", ".geojson", ".dxf", ".gpkg"}) {
            const auto at = [&](const std::string& stem) { return (dir / (stem + extension)).string(); };
            // The whole job runs once for each format, and its two files, lines and segments, are
            // the reference for the three tiled runs below.
            Host({"contours", survey, "-q", "--interval", c.interval, "-o", at("whole"), "--segments",
                  at("whole-segments")});
            for (std::size_t t = 0; t < ThreadCounts.size(); ++t) {
                SCOPED_TRACE(ThreadCounts[t]);
                // A file of its own: a GeoPackage written over another keeps that one's pages.
                const std::string tiled = std::string("tiled-") + ThreadCounts[t];
                // No -q here, unlike the whole job: the number of tiles is read from what this run
                // prints.
                const testing::HostRun ran =
                    Host({"contours", survey, "--interval", c.interval, "--memory", c.memory, "--threads",
                          ThreadCounts[t], "-o", at(tiled), "--segments", at(tiled + "-segments")});
                EXPECT_NE(ran.out.find(c.tiles[t]), std::string::npos) << ran.out;
                ExpectSameFiles(at("whole"), at(tiled));
                ExpectSameFiles(at("whole-segments"), at(tiled + "-segments"));
            }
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
    // Tiles count from 0, so an entry for tile 15 means at least sixteen tiles, the ones the list
    // below runs.
    EXPECT_NE(json.find("{\"tile\": 15,"), std::string::npos) << json;
    // Tile 7 comes first and again last, so running a tile a second time must leave the merge
    // unchanged. The threads vary with the tile as well: 1 + k % 3 gives two for tile 7, one for
    // tile 15 and three for tile 8.
    for (int k : {7, 15, 0, 12, 3, 9, 1, 14, 2, 8, 4, 13, 6, 11, 5, 10, 7})
        Host({"tile", plan, std::to_string(k), "-q", "--threads", std::to_string(1 + k % 3)});
    // The layer names are given to the merge and not to the plan, and must come out as in the
    // whole job, which was given the same names.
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
    // The same survey and options as the first plan, in another directory. Even so, the results of
    // one plan must not be taken for those of the other.
    Host({"contours", survey, "-q", "--interval", "1", "--memory", "200K", "--plan", second});
    // Starts at 1, so tile 0 is the one that has not run. The steps below rely on its file being
    // absent from the first plan.
    for (std::size_t k = 1; k < 16; ++k) Host({"tile", first, std::to_string(k), "-q"});
    const testing::HostRun missing = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("tile 0 of"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("has not run"), std::string::npos) << missing.err;
    // A refused merge must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    Host({"tile", second, "0", "-q"});
    // copy_file throws when the target exists, so this has to come before tile 0 of the first plan
    // is run.
    fs::copy_file(dir / "second" / "tile-0.lines", dir / "first" / "tile-0.lines");
    const testing::HostRun mixed = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(mixed.code, 0);
    EXPECT_NE(mixed.err.find("not a result of this plan"), std::string::npos) << mixed.err;
    // Its own tile's result cut short is refused the same way.
    Host({"tile", first, "0", "-q"});
    const std::string whole = ReadBytes(dir / "first" / "tile-0.lines");
    // Drops the last five bytes, so the file begins as a proper result of this plan and fails only
    // by its length.
    WriteBytes(dir / "first" / "tile-0.lines", whole.substr(0, whole.size() - 5));
    const testing::HostRun cut = CallHost({"merge", first, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(cut.code, 0);
    EXPECT_NE(cut.err.find("not a result of this plan"), std::string::npos) << cut.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
    // With the full result back in place the same plan merges, which shows that the three refusals
    // did no harm to the other tiles' files.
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
    // Each case holds options added to the job and the words its message must contain. Here no
    // option is added, so what is lacking is the interval.
    const std::vector<Whole> cases = {{{}, "takes --interval"}};
    for (const Whole& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> whole = {"contours", survey, "-q", "-o", (dir / "whole.xyz").string()};
        whole.insert(whole.end(), c.options.begin(), c.options.end());
        std::vector<std::string> tiled = whole;
        // Items 3 and 4 are -o and its path. They are overwritten with the memory option, and a
        // new -o with another path goes to the end. A change to the order of the items in whole
        // must be followed here.
        tiled[3] = "--memory", tiled[4] = "200K";
        tiled.insert(tiled.end(), {"-o", (dir / "tiled.xyz").string()});
        Host(whole);
        const testing::HostRun ran = Host(tiled);
        // The tiled job keeps -q, yet the notice must still appear on the error stream.
        EXPECT_NE(ran.err.find(c.why), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
        std::vector<std::string> plan = whole;
        plan.insert(plan.end(), {"--plan", (dir / "plan").string()});
        EXPECT_NE(CallHost(plan).code, 0);
        // The plan must be refused before its plan.json is written, as a later tile or merge would
        // otherwise find one.
        EXPECT_FALSE(fs::exists(dir / "plan" / "plan.json"));
    }
    // This job has an interval and could be tiled, but it asks for a drawing, which is refused
    // outright instead of running whole.
    const testing::HostRun drawn =
        CallHost({"contours", survey, "--interval", "1", "--memory", "200K", "--svg", (dir / "c.svg").string()});
    EXPECT_NE(drawn.code, 0);
    EXPECT_NE(drawn.err.find("draws nothing"), std::string::npos) << drawn.err;
}

// The levels a triangle crosses, counted on whole millimetres: heights of
// the survey's three decimals and an interval of no more, so the bands
// are exact integer divisions.
std::size_t LevelsCrossedInMillimetres(const survey::TinMesh& mesh, std::int64_t intervalMm) {
    // Rounding to whole millimetres first removes the error of the double: a product just below
    // 1234 still counts as 1234.
    const auto band = [&](double z) {
        const std::int64_t mm = std::llround(z * 1000);
        // Integer division rounds toward zero, so negative heights need their own form to round
        // down. At 1000 mm, -1 gives -((1 + 999) / 1000) = -1, where plain division would give 0
        // and lose the level at zero. A height on a level belongs to the band above it: 1000 gives
        // 1 and -1000 gives -1.
        return mm >= 0 ? mm / intervalMm : -((-mm + intervalMm - 1) / intervalMm);
    };
    std::size_t sum = 0;
    for (const auto& c : mesh.triangles) {
        const std::int64_t a = band(mesh.z[c[0]]), b = band(mesh.z[c[1]]), d = band(mesh.z[c[2]]);
        // The difference between the highest and lowest band is the number of levels crossed.
        // Corners at 0.4, 1.1 and 2.3 with a 1 m interval have bands 0, 1 and 2, so two levels are
        // crossed. A flat triangle adds nothing.
        sum += std::size_t(std::max({a, b, d}) - std::min({a, b, d}));
    }
    return sum;
}

// Each tile estimates the segments of the triangles it traces: the tiles'
// estimates add up to the whole job's, which a literal count checks.
TEST(TileContours, TheTilesSegmentEstimatesAddUpToTheWholeJobs) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    struct Case {
        unsigned seed;
        const char* interval;
        // The same interval as the text above, in whole millimetres: 0.25 is 250. The two have to
        // be changed together.
        std::int64_t millimetres;
    };
    for (const Case& c : {Case{3, "1", 1000}, Case{4, "0.25", 250}, Case{5, "0.01", 10}}) {
        SCOPED_TRACE(c.interval);
        const ExchangeDir dir;
        const std::string text = ScatteredSurvey(3000, c.seed);
        WriteBytes(dir / "survey.xyz", text);
        const std::string plan = (dir / "plan").string();
        Host({"contours", (dir / "survey.xyz").string(), "-q", "--interval", c.interval, "--memory", "200K",
              "--plan", plan});
        std::size_t sum = 0;
        // The tiles are run by direct calls, not as commands, because the segment count is in the
        // returned value.
        for (std::size_t k = 0; k < PlannedTiles(plan); ++k) sum += RunContourTile(plan, k, 2).segments;
        const Surface whole = WholeSurfaceOf(SurfaceFileOf(text, "survey.xyz", Precision::Double), TinOptions{});
        const std::size_t reference = LevelsCrossedInMillimetres(whole.mesh, c.millimetres);
        // Without this, a survey that crosses no level would pass the comparisons below as 0 equal
        // to 0.
        EXPECT_GT(reference, 0u);
        EXPECT_EQ(sum, reference);
        // The host's own estimate for the whole surface is a third count, checked against the same
        // reference as the sum of the tiles.
        EXPECT_EQ(ContourSegmentEstimate(whole, Interval{NumberOf(c.interval)}), reference);
    }
}

// Beyond the segments allowed, a tile refuses what it alone would trace and
// the merge what the tiles make together, naming --allow-large, before
// anything is written; a plan made with --allow-large takes any number.
TEST(TileContours, TooManySegmentsAreRefusedUnlessAllowed) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", ScatteredSurvey(3000, 8));
    const std::string survey = (dir / "survey.xyz").string();
    // Gives the message of the HostError that the call throws, or an empty string when it
    // succeeds. Other exceptions pass through and fail the test.
    const auto refusal = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const HostError& error) {
            return error.message;
        }
        return std::string();
    };
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        const std::string plan = (dir / (allowed ? "allowed" : "plan")).string();
        std::vector<std::string> planning = {"contours", survey, "-q",     "--interval", "0.1",
                                             "--memory", "200K", "--plan", plan};
        if (allowed) planning.push_back("--allow-large");
        Host(planning);
        std::vector<std::size_t> shares;
        // These runs are given no limit of their own. They yield the share of each tile and also
        // leave the results that the merges below need.
        for (std::size_t k = 0; k < PlannedTiles(plan); ++k) shares.push_back(RunContourTile(plan, k, 1).segments);
        std::size_t sum = 0;
        for (const std::size_t share : shares) sum += share;
        const std::size_t largest = *std::max_element(shares.begin(), shares.end());
        // The merge is later limited to the largest share. That limit is exceeded only if the sum
        // is greater, so with a single contributing tile the check would mean nothing.
        ASSERT_LT(largest, sum);
        const fs::path result = fs::path(plan) / "tile-0.lines";
        const std::string before = ReadBytes(result);
        // One less than the tile's own count is the closest limit that must still refuse it.
        const std::string tile = refusal([&] { RunContourTile(plan, 0, 1, shares[0] - 1); });
        // No single tile exceeds this limit, so a refusal can come only from adding the tiles
        // together.
        const std::string merge = refusal([&] { MergeContourTiles(plan, 1, largest); });
        // The refused tile must leave its earlier result untouched, and the allowed one must write
        // the same bytes again. Comparing inside EXPECT_TRUE keeps a failure from printing both
        // files.
        EXPECT_TRUE(ReadBytes(result) == before);
        if (allowed) {
            // The permission is stored with the plan, so the same limits passed to these calls
            // have no effect, and there is no message left to check.
            EXPECT_EQ(tile, "");
            EXPECT_EQ(merge, "");
            continue;
        }
        EXPECT_NE(tile.find("would cut " + std::to_string(shares[0]) + " contour segments on tile 0 of"),
                  std::string::npos)
            << tile;
        EXPECT_NE(merge.find("would cut " + std::to_string(sum) + " contour segments on " + survey),
                  std::string::npos)
            << merge;
        for (const std::string& message : {tile, merge})
            EXPECT_NE(message.find("--allow-large"), std::string::npos) << message;
        // A limit equal to the sum is accepted: only a count above it is refused.
        EXPECT_EQ(refusal([&] { MergeContourTiles(plan, 1, sum); }), "");
    }
    // A tall little survey at a tiny interval: the job in tiles refuses as the whole job does.
    WriteBytes(dir / "tall.xyz", "0 0 0\n100 0 0\n0 100 50000\n100 100 50000\n50 50 25000\n");
    // An empty string stands for the whole job and 1K for the job in tiles.
    for (const char* memory : {"", "1K"}) {
        // The survey rises by 50000 and the interval is 0.0001, which makes 500 million levels.
        // The job has to be refused from the estimate, before lines are traced.
        std::vector<std::string> job = {"contours", (dir / "tall.xyz").string(), "--interval", "0.0001",
                                        "-o",       (dir / "tall.dxf").string()};
        if (*memory != 0) job.insert(job.end(), {"--memory", memory, "--threads", "1"});
        const testing::HostRun ran = CallHost(job);
        EXPECT_NE(ran.code, 0) << memory;
        EXPECT_NE(ran.err.find("contour segments on"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("give a larger --interval, or --allow-large to run it"), std::string::npos)
            << ran.err;
        EXPECT_FALSE(fs::exists(dir / "tall.dxf"));
        // The number of tiles must be printed exactly when memory was given, which proves that the
        // second run was refused as a tiled job and not as a whole one.
        EXPECT_EQ(ran.out.find("in 4 tiles") != std::string::npos, *memory != 0) << ran.out;
    }
    // Its tiles run at once, every one failing: the failure of the first, said once, as in turn.
    const std::vector<std::string> tiles = {
        "contours", (dir / "tall.xyz").string(), "--interval", "0.0001", "--memory", "1K",
        "-o",       (dir / "tall.dxf").string(), "--threads"};
    // The shared list ends with --threads and no value, so each run must append its count as the
    // next item.
    std::vector<std::string> inTurn = tiles;
    inTurn.emplace_back("1");
    const testing::HostRun first = CallHost(inTurn);
    // In turn, tile 0 is the first to fail, and its message is the reference for the runs below.
    EXPECT_NE(first.err.find("segments on tile 0 of"), std::string::npos) << first.err;
    for (const char* threads : {"2", "4"}) {
        std::vector<std::string> job = tiles;
        job.emplace_back(threads);
        const testing::HostRun ran = CallHost(job);
        EXPECT_NE(ran.code, 0) << threads;
        // The full error text is compared, so a second message, or that of another tile which
        // happened to fail sooner, would be noticed.
        EXPECT_EQ(ran.err, first.err) << threads;
        EXPECT_FALSE(fs::exists(dir / "tall.dxf"));
    }
}

}  // namespace
}  // namespace scarpix::host
