// Volume jobs in tiles against the whole job in memory: the same exact
// volumes to the bit, and the same printed lines, for a surveyed copy of a
// survey, two surveys that overlap in part and integer lattices with points
// given twice, in 4, 9 and 16 tiles, whatever the order the tiles run in;
// two planes against the closed form; the merge refuses what is not its plan's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_call.h"
#include "host/jobs/tile_volume.h"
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
using tile_test::Host;
using tile_test::IntegerLattice;
using tile_test::ScatteredSurvey;

// The survey's points each moved a little and measured again.
std::string Resurveyed(const std::string& survey, unsigned seed) {
    // A fixed seed repeats the same moves from run to run. A shift is at most 0.2 in x and y, and
    // a height changes by -0.4 to 0.3, so cut and fill both occur in the comparison.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> move(-0.2, 0.2), dz(-0.4, 0.3);
    std::istringstream in(survey);
    std::string text;
    double x = 0, y = 0, z = 0;
    char line[96];
    while (in >> x >> y >> z) {
        // Written to three decimals, so what the jobs read is the rounded text and not the sums
        // made here. Both the whole and the tiled job take that same text, and the rounding cannot
        // set them apart.
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", x + move(random), y + move(random), z + dz(random));
        text += line;
    }
    return text;
}

// The survey moved by whole metres and its heights by a decimal.
std::string Moved(const std::string& survey, double dx, double dy, double dz) {
    // Reading stops at the first text that is not a number, or at the end, so a survey of no
    // points gives an empty text. With dx 400 a point at x 512100.000 is written at 512500.000.
    std::istringstream in(survey);
    std::string text;
    double x = 0, y = 0, z = 0;
    char line[96];
    while (in >> x >> y >> z) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", x + dx, y + dy, z + dz);
        text += line;
    }
    return text;
}

// The last lines of what a volume job says: cut, fill, net and the unchanged ground.
std::string VolumeLines(const std::string& out) {
    // The newline in the search pins "cut" to the start of a line, and the result begins after it.
    // Without such a line the result is empty, and two empty results compare equal, so a test that
    // compares them also asserts that the whole job's is not.
    const std::size_t at = out.find("\ncut ");
    return at == std::string::npos ? std::string() : out.substr(at + 1);
}

// Double precision and default options, as the tiled jobs below read the same files: a different
// setting here would change the triangles and with them the last bits.
Surface SurfaceOf(const fs::path& file) {
    return WholeSurfaceOf(ReadSurfaceFile(file, Precision::Double, SurfaceSource{}), TinOptions{});
}

// Doubles are compared as 64-bit patterns: 0.0 and -0.0 differ here though == calls them equal,
// and two NaNs of the same bits agree though == does not.
void ExpectSameBits(const survey::ExactVolumes& a, const survey::ExactVolumes& b) {
    const double x[] = {a.cut,           a.fill,        a.net,           a.cutArea,     a.fillArea,
                        a.unchangedArea, a.overlapArea, a.maxDifference, a.maxGradient, a.zeroLineSpan};
    // The same fields in the same order as in x: a failure names just the index, so "field 3" is
    // cutArea and "field 7" is maxDifference. A field added to one list belongs at the same place
    // in the other.
    const double y[] = {b.cut,           b.fill,        b.net,           b.cutArea,     b.fillArea,
                        b.unchangedArea, b.overlapArea, b.maxDifference, b.maxGradient, b.zeroLineSpan};
    for (std::size_t i = 0; i < std::size(x); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(y[i])) << "field " << i;
    EXPECT_EQ(a.zeroLinePieces, b.zeroLinePieces);
}

// Memory and tiles belong together: the tile count is what the job must report for that memory on
// one thread. The same count is then asked for directly when the exact volumes are compared, so
// changing a survey's size or its memory can change the number needed here.
struct TiledCase {
    const char* name;
    std::string first, second;
    const char* memory;
    std::size_t tiles;  // with --threads 1: more share the memory as more run at once
};

// Two comparisons for each case: the printed lines of the command with and without --memory, then
// the exact volumes from direct calls, where a difference smaller than the printed decimals still
// shows.
TEST(TileVolume, TiledVolumesAreTheWholeJobsToTheBit) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const std::string scattered = ScatteredSurvey(2500, 21);
    // More points than a plan takes from a file at a time.
    const std::string large = ScatteredSurvey(70000, 24);
    const std::vector<TiledCase> cases = {
        {"a resurveyed copy", scattered, Resurveyed(scattered, 1), "200K", 16},
        {"two surveys in part overlapping", ScatteredSurvey(2500, 22),
         Moved(ScatteredSurvey(2000, 23), 400, 250, 1), "400K", 9},
        {"integer lattices, points given twice", IntegerLattice(50, 6, 2),
         Moved(IntegerLattice(45, 6, 3), 7, -5, 0), "800K", 4},
        {"integer lattices, the same heights in part", IntegerLattice(50, 3, 4), IntegerLattice(50, 3, 5), "200K",
         16},
        {"surveys beyond a slice of the plan", large, Resurveyed(large, 3), "20M", 4},
    };
    for (const TiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangeDir dir;
        WriteBytes(dir / "first.xyz", c.first);
        WriteBytes(dir / "second.xyz", c.second);
        const std::string first = (dir / "first.xyz").string(), second = (dir / "second.xyz").string();
        // No --memory: this run is the reference. The assertion stops the case if it printed no
        // volumes, since the comparisons below would otherwise hold between empty texts.
        const testing::HostRun whole = Host({"volume", first, second});
        ASSERT_FALSE(VolumeLines(whole.out).empty()) << whole.out;
        const Surface a = SurfaceOf(dir / "first.xyz"), b = SurfaceOf(dir / "second.xyz");
        // The exact volumes in memory are made once per case, from the same two files, and serve
        // as the reference for the three thread counts.
        const VolumeJob job = WholeVolume(a, b, std::nullopt, std::nullopt, 1);
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(threads);
            const testing::HostRun tiled =
                Host({"volume", first, second, "--memory", c.memory, "--threads", std::to_string(threads)});
            // The count is checked on one thread alone. Tiles running at once share the memory, so
            // with 2 or 4 threads the same budget may need smaller and more tiles, while the
            // volumes must still agree.
            if (threads == 1) {
                EXPECT_NE(tiled.out.find("in " + std::to_string(c.tiles) + " tiles"), std::string::npos)
                    << tiled.out;
            }
            EXPECT_EQ(VolumeLines(tiled.out), VolumeLines(whole.out));
            // Beyond the printed decimals: every field of the exact volumes.
            GridTileRequest request;
            // The request names the number of tiles and not a memory, so the grid stays the same
            // as the threads change: a case of 9 tiles is cut in 9 on 4 threads too.
            request.tiles = c.tiles;
            const MergedVolume merged = TiledVolume(
                ReadSurfaceFile(dir / "first.xyz", Precision::Double, SurfaceSource{}),
                ReadSurfaceFile(dir / "second.xyz", Precision::Double, SurfaceSource{}), request, threads, nullptr);
            EXPECT_EQ(merged.tiles, c.tiles);
            ExpectSameBits(*merged.job.exact, *job.exact);
        }
    }
}

// Both loops include their end, so a side of 60 gives 61 x 61 = 3721 points. The height is taken
// from the local x and y and the large offsets are added to the written coordinates alone. At x
// 20, y 10 the upper plane is 100 + 10 + 2.5 = 112.5 and the lower 50 + 5 + 5 = 60, a difference
// of 52.5.
std::string PlaneLattice(int x0, int y0, int side, double z0, double gx, double gy) {
    std::string text;
    char line[96];
    for (int j = 0; j <= side; ++j) {
        for (int i = 0; i <= side; ++i) {
            const int x = x0 + i, y = y0 + j;
            std::snprintf(line, sizeof line, "%d %d %.4f\n", 512000 + x, 5400000 + y, z0 + gx * x + gy * y);
            text += line;
        }
    }
    return text;
}

// Two planes on lattices [0, 60]^2 and [20, 80] x [10, 70]: over their
// overlap [20, 60] x [10, 60] the difference 50 + x/4 - y/4 is above zero,
// so the cut is the area 2000 times the difference at its centre, 51.25.
TEST(TileVolume, TwoPlanesInTilesGiveTheClosedForm) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "upper.xyz", PlaneLattice(0, 0, 60, 100, 0.5, 0.25));
    WriteBytes(dir / "lower.xyz", PlaneLattice(20, 10, 60, 50, 0.25, 0.5));
    GridTileRequest request;
    request.tiles = 9;
    const MergedVolume merged =
        TiledVolume(ReadSurfaceFile(dir / "upper.xyz", Precision::Double, SurfaceSource{}),
                    ReadSurfaceFile(dir / "lower.xyz", Precision::Double, SurfaceSource{}), request, 2, nullptr);
    ASSERT_EQ(merged.tiles, 9u);
    const survey::ExactVolumes& v = *merged.job.exact;
    // The centre of the overlap is x 40, y 35: 50 + 10 - 8.75 = 51.25, and over the area 40 x 50 =
    // 2000 that makes 102500.
    EXPECT_NEAR(v.cut, 2000 * 51.25, 1e-6);
    // The smallest difference, at x 20, y 60, is 50 + 5 - 15 = 40, so nothing is filled and the
    // cut area is the whole overlap.
    EXPECT_NEAR(v.fill, 0, 1e-9);
    EXPECT_NEAR(v.cutArea, 2000, 1e-9);
    EXPECT_NEAR(v.overlapArea, 2000, 1e-9);
    // The difference grows with x and falls with y, so it is largest at the corner x 60, y 10: 50
    // + 15 - 2.5 = 62.5.
    EXPECT_NEAR(v.maxDifference, 50 + 60 / 4.0 - 10 / 4.0, 1e-9);
    const testing::HostRun ran =
        Host({"volume", (dir / "upper.xyz").string(), (dir / "lower.xyz").string(), "--memory", "400K"});
    EXPECT_NE(ran.out.find("cut  102500.000"), std::string::npos) << ran.out;
}

// The plan, its tiles and the merge are separate commands that share nothing but the plan's
// folder, as they would in separate processes or at separate times.
TEST(TileVolume, APlansTilesRunInAnyOrderMergeToTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "first.xyz", ScatteredSurvey(2500, 31));
    WriteBytes(dir / "second.xyz", Moved(ScatteredSurvey(2500, 32), 150, -100, 0.5));
    const std::string first = (dir / "first.xyz").string(), second = (dir / "second.xyz").string();
    const std::string plan = (dir / "plan").string();
    const testing::HostRun planned = Host({"volume", first, second, "--memory", "200K", "--plan", plan});
    EXPECT_NE(planned.out.find("16 tiles"), std::string::npos) << planned.out;
    const std::string json = ReadBytes(dir / "plan" / "plan.json");
    EXPECT_NE(json.find("\"job\": \"volume\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"tile\": 15,"), std::string::npos) << json;
    // The merge command in the plan ends with the folder's absolute path, so it holds from another
    // working folder as well.
    EXPECT_NE(json.find("\"merge\", \"" + fs::absolute(plan).string() + "\"]"), std::string::npos) << json;
    EXPECT_FALSE(fs::exists(dir / "plan" / "second" / "plan.json"));
    std::string once;
    // Seventeen runs for sixteen tiles: tile 9 comes first and again last. Its result is kept
    // after the first run alone, so the comparison below is between two separate runs with the
    // other fifteen tiles in between.
    for (int k : {9, 15, 0, 12, 3, 7, 1, 14, 2, 8, 4, 13, 6, 11, 5, 10, 9}) {
        Host({"tile", plan, std::to_string(k), "-q"});
        if (k == 9 && once.empty()) once = ReadBytes(dir / "plan" / "tile-9.volume");
    }
    EXPECT_EQ(ReadBytes(dir / "plan" / "tile-9.volume"), once);
    const testing::HostRun merged = Host({"merge", plan});
    EXPECT_NE(merged.out.find("in 16 tiles"), std::string::npos) << merged.out;
    const testing::HostRun whole = Host({"volume", first, second});
    EXPECT_EQ(VolumeLines(merged.out), VolumeLines(whole.out));
    ASSERT_FALSE(VolumeLines(whole.out).empty());
}

// The two plans have the same surveys and the same memory, so their tiles cover the same ground
// and a result in the wrong folder can be told by the plan it names and not by its numbers. The
// refusals follow one another in one folder, and the folder is put right before the next fault is
// made.
TEST(TileVolume, MergeRefusesAMissingTileAndAnotherPlansResult) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "first.xyz", ScatteredSurvey(1500, 41));
    WriteBytes(dir / "second.xyz", Resurveyed(ScatteredSurvey(1500, 41), 2));
    const std::string first = (dir / "first.xyz").string(), second = (dir / "second.xyz").string();
    const std::string one = (dir / "one").string(), two = (dir / "two").string();
    Host({"volume", first, second, "-q", "--memory", "300K", "--plan", one});
    Host({"volume", first, second, "-q", "--memory", "300K", "--plan", two});
    // The count comes from the plan itself, so the loop below runs the tiles there are, tile 0
    // left out on purpose for the first refusal.
    const std::size_t tiles = PlanFactsOf(one).tiles;
    ASSERT_GE(tiles, 4u);
    for (std::size_t k = 1; k < tiles; ++k) Host({"tile", one, std::to_string(k), "-q"});
    const testing::HostRun missing = CallHost({"merge", one});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("tile 0 of"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("has not run"), std::string::npos) << missing.err;
    Host({"tile", two, "0", "-q"});
    // The copy needs the place to be free, as copy_file throws when the target exists. Tile 0 of
    // this plan has not run yet, so it is.
    fs::copy_file(dir / "two" / "tile-0.volume", dir / "one" / "tile-0.volume");
    const testing::HostRun mixed = CallHost({"merge", one});
    EXPECT_NE(mixed.code, 0);
    EXPECT_NE(mixed.err.find("not a result of this plan"), std::string::npos) << mixed.err;
    // The plan's own tile 0 replaces the foreign one; its bytes are kept, to be cut by three and
    // then written back whole.
    Host({"tile", one, "0", "-q"});
    const std::string result = ReadBytes(dir / "one" / "tile-0.volume");
    WriteBytes(dir / "one" / "tile-0.volume", result.substr(0, result.size() - 3));
    const testing::HostRun cut = CallHost({"merge", one});
    EXPECT_NE(cut.code, 0);
    EXPECT_NE(cut.err.find("not a result of this plan"), std::string::npos) << cut.err;
    // With the result whole again, the next refusal can come from the exchanged second folder and
    // from nothing else.
    WriteBytes(dir / "one" / "tile-0.volume", result);
    // The second surface's plan of another run: its tiles are not this plan's.
    fs::remove_all(dir / "one" / "second");
    // The old folder is removed first because a copy onto existing files would throw, and the
    // recursive option takes any folders inside along.
    fs::copy(dir / "two" / "second", dir / "one" / "second", fs::copy_options::recursive);
    EXPECT_NE(CallHost({"merge", one}).code, 0);
    fs::remove_all(dir / "one" / "second");
    fs::copy(dir / "two" / "second", dir / "one" / "second", fs::copy_options::recursive);
    // A volume plan's merge writes no file.
    const testing::HostRun output = CallHost({"merge", two, "-o", (dir / "out.xyz").string()});
    EXPECT_NE(output.code, 0);
    EXPECT_NE(output.err.find("prints the volumes"), std::string::npos) << output.err;
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
}

// What a volume job in tiles cannot make runs whole, saying so; a plan of it is refused.
TEST(TileVolume, WhatOnlyTheJobInMemoryMakesRunsWhole) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "first.xyz", ScatteredSurvey(1500, 51));
    WriteBytes(dir / "second.xyz", Moved(ScatteredSurvey(1500, 52), 0, 0, 0.25));
    WriteBytes(dir / "line.xyz", "1 512100 5400100 100\n1 512900 5400800 102\n");
    const std::string first = (dir / "first.xyz").string(), second = (dir / "second.xyz").string();
    struct Whole {
        std::vector<std::string> options;
        const char* why;
    };
    // The second text is what the notice must name as the reason, so a run that falls back for
    // another reason fails its case.
    const std::vector<Whole> cases = {
        {{"--method", "both"}, "--method grid or both"},
        {{"--step", "25"}, "--step"},
        {{"--area", "512100,5400100,512900,5400900"}, "--area"},
        {{"-o", (dir / "differences.xyz").string()}, "-o"},
        {{"--breaklines", (dir / "line.xyz").string()}, "no lines yet"},
    };
    for (const Whole& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> whole = {"volume", first, second};
        whole.insert(whole.end(), c.options.begin(), c.options.end());
        std::vector<std::string> tiled = whole;
        // The options stay as they were and the memory is added at the end, so the two command
        // lines differ in nothing else. That is what allows the whole printed output to be
        // compared below, the -o case included, as both runs name the same file.
        tiled.insert(tiled.end(), {"--memory", "200K"});
        const testing::HostRun ran = Host(tiled);
        EXPECT_NE(ran.err.find(c.why), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, Host(whole).out);
        // Built from the whole job's arguments, without --memory. A plan cannot fall back to a
        // whole run as the job above does, so it must fail and leave no plan.json behind.
        std::vector<std::string> plan = whole;
        plan.insert(plan.end(), {"--plan", (dir / "plan").string()});
        EXPECT_NE(CallHost(plan).code, 0);
        EXPECT_FALSE(fs::exists(dir / "plan" / "plan.json"));
    }
}

}  // namespace
}  // namespace scarpix::host
