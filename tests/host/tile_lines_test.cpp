// Jobs in tiles with lines against the whole job in memory: breaklines that
// cross each other and the tiles' cuts, a boundary ring and --max-edge give
// the same grid and contours to the byte, and the same count of points
// left out, in 4, 9 and 16 tiles and in any order; the tiles' peeling and
// their points on lines against the literal rules on random surveys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/files/landxml.h"
#include "host/host_call.h"
#include "host/jobs/tile_lines.h"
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

constexpr double X0 = 512000, Y0 = 5400000;

double Height(double x, double y) { return 100 + 10 * std::sin(x / 90) + 5 * std::cos(y / 70); }

std::string Row(double x, double y, double z) {
    char line[96];
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", x, y, z);
    return line;
}

// Points to the millimetre over a square kilometre but a notch in its north
// east (long edges there, for --max-edge to peel), a few of them on the
// breaklines' vertices and on their segments.
std::string NotchedSurvey(std::size_t count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> along(0, 1000);
    std::string text;
    for (std::size_t i = 0; i < count;) {
        const double x = std::round(along(random) * 1000) / 1000, y = std::round(along(random) * 1000) / 1000;
        if (x > 550 && y > 450 && x + y > 1150) continue;
        text += Row(X0 + x, Y0 + y, Height(x, y));
        ++i;
    }
    // A point at a vertex of breakline 1 (of another height), and one half way along its first segment.
    text += Row(X0 + 300, Y0 + 220, 90) + Row(X0 + 200, Y0 + 160, Height(200, 160));
    return text;
}

// Four breaklines crossing each other and the cuts of every tiling, one of them closed on itself.
std::string Breaklines() {
    const std::vector<std::vector<std::array<double, 2>>> lines = {{{100, 100}, {300, 220}, {520, 610}, {930, 980}},
                                                                   {{60, 880}, {430, 470}, {910, 70}},
                                                                   {{20, 505}, {480, 492}, {980, 530}},
                                                                   {{505, 15}, {520, 985}, {300, 700}, {505, 15}}};
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        for (const auto& [x, y] : lines[n]) {
            char line[96];
            std::snprintf(line, sizeof line, "%zu %.3f %.3f %.3f\n", n + 1, X0 + x, Y0 + y, 101.0 + double(n));
            text += line;
        }
    }
    return text;
}

std::string Ring() {
    std::string text;
    for (const auto& [x, y] :
         std::vector<std::array<double, 2>>{{80, 60}, {910, 120}, {960, 420}, {600, 640}, {420, 960}, {70, 820}}) {
        char line[96];
        std::snprintf(line, sizeof line, "1 %.3f %.3f 100\n", X0 + x, Y0 + y);
        text += line;
    }
    return text;
}

// The warning of points left out, as the job says it; empty for none.
std::string LeftOut(const std::string& err) {
    static const std::regex said(R"(\d+ points? on no triangle left)");
    std::smatch match;
    return std::regex_search(err, match, said) ? match.str() : std::string();
}

struct LinesCase {
    const char* name;
    std::vector<std::string> options;
    bool removes;  // the lines leave points out
    bool planned;  // breaklines and boundaries go into tiles by --plan
};

// The memory that gives a job of 4002 points the tiles wanted: 2 x 250 bytes a point over the tiles, rounded up.
std::string MemoryFor(std::size_t tiles) { return std::to_string((4002 * 500 + tiles - 1) / tiles); }

// The job planned into `dir` in that many tiles, each run, merged into `out`: what the merge said.
testing::HostRun Planned(std::vector<std::string> job, const fs::path& dir, std::size_t tiles,
                         const fs::path& out) {
    job.insert(job.end(), {"--memory", MemoryFor(tiles), "--plan", dir.string()});
    Host(job);
    for (std::size_t k = 0; k < tiles; ++k) Host({"tile", dir.string(), std::to_string(k), "-q"});
    return Host({"merge", dir.string(), "-o", out.string()});
}

TEST(TileLines, LinesAcrossTheTilesGiveTheWholeJobs) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", NotchedSurvey(4000, 11));
    WriteBytes(dir / "lines.txt", Breaklines());
    WriteBytes(dir / "ring.txt", Ring());
    const std::string survey = (dir / "survey.xyz").string();
    const std::string lines = (dir / "lines.txt").string(), ring = (dir / "ring.txt").string();
    const std::vector<LinesCase> cases = {
        {"breaklines", {"--breaklines", lines}, false, true},
        {"a boundary", {"--boundary", ring}, true, true},
        {"--max-edge", {"--max-edge", "25"}, true, false},
        {"all of them", {"--breaklines", lines, "--boundary", ring, "--max-edge", "40"}, true, true}};
    for (const LinesCase& c : cases) {
        for (const std::string job : {"grid", "contours"}) {
            std::vector<std::string> whole = {job, survey};
            whole.insert(whole.end(), c.options.begin(), c.options.end());
            // A grid whose lines remove triangles is given its extent and step.
            if (job == "contours") whole.insert(whole.end(), {"--interval", "0.5"});
            if (job == "grid" && c.removes) whole.insert(whole.end(), {"--area", "512000,5400000,513000,5401000"});
            if (job == "grid" && c.removes) whole.insert(whole.end(), {"--step", "7"});
            std::vector<std::string> tiled = whole;
            whole.insert(whole.end(), {"-o", (dir / "whole.xyz").string()});
            const testing::HostRun first = Host(whole);
            EXPECT_EQ(LeftOut(first.err).empty(), !c.removes) << first.err;
            for (const std::size_t tiles : {std::size_t{4}, std::size_t{9}, std::size_t{16}}) {
                SCOPED_TRACE(std::string(c.name) + ", " + job + " in " + std::to_string(tiles) + " tiles");
                std::vector<std::string> run = tiled;
                run.insert(run.end(),
                           {"--memory", MemoryFor(tiles), "--threads", "1", "-o", (dir / "tiled.xyz").string()});
                const fs::path plan =
                    dir / (job + "-" + std::to_string(tiles) + "-" + std::to_string(&c - &cases[0]));
                const testing::HostRun ran = c.planned ? Planned(tiled, plan, tiles, dir / "tiled.xyz") : Host(run);
                EXPECT_NE(ran.out.find("in " + std::to_string(tiles) + " tiles"), std::string::npos) << ran.out;
                EXPECT_EQ(ran.err.find("runs whole"), std::string::npos) << ran.err;
                EXPECT_EQ(LeftOut(ran.err), LeftOut(first.err)) << ran.err;
                ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
            }
        }
    }
}

// A plan with lines, its tiles run in a shuffled order (one twice), merges to the whole job's.
TEST(TileLines, APlanWithLinesMergesToTheWholeJobInAnyOrder) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", NotchedSurvey(4000, 12));
    WriteBytes(dir / "lines.txt", Breaklines());
    WriteBytes(dir / "ring.txt", Ring());
    const std::vector<std::string> lines = {"--breaklines", (dir / "lines.txt").string(),
                                            "--boundary",   (dir / "ring.txt").string(),
                                            "--max-edge",   "30"};
    std::mt19937 random(3);
    for (const std::string job : {"grid", "contours"}) {
        SCOPED_TRACE(job);
        std::vector<std::string> whole = {job, (dir / "survey.xyz").string(), "-q"};
        whole.insert(whole.end(), lines.begin(), lines.end());
        if (job == "grid") whole.insert(whole.end(), {"--area", "512000,5400000,513000,5401000", "--step", "5"});
        if (job == "contours") whole.insert(whole.end(), {"--interval", "1"});
        std::vector<std::string> plan = whole;
        whole.insert(whole.end(), {"-o", (dir / (job + "-whole.xyz")).string()});
        const std::string planned = (dir / ("plan-" + job)).string();
        plan.insert(plan.end(), {"--memory", MemoryFor(16), "--plan", planned});
        Host(whole);
        Host(plan);
        std::vector<int> order(16);
        for (int k = 0; k < 16; ++k) order[std::size_t(k)] = k;
        std::shuffle(order.begin(), order.end(), random);
        order.push_back(order.front());
        for (const int k : order) Host({"tile", planned, std::to_string(k), "-q"});
        Host({"merge", planned, "-q", "-o", (dir / (job + "-merged.xyz")).string()});
        ExpectSameFiles(dir / (job + "-whole.xyz"), dir / (job + "-merged.xyz"));
    }
}

// A LandXML surface's own breaklines and boundary, in a plan's tiles, as in memory.
TEST(TileLines, AFilesOwnLinesAreTakenAsInTheWholeJob) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
#ifndef SCARPIX_HAVE_EXPAT
    GTEST_SKIP() << "LandXML is read with expat";
#endif
    const ExchangeDir dir;
    LandXmlSurface surface;
    surface.name = "ground";
    const std::string survey = NotchedSurvey(4000, 13);
    char x[32], y[32], z[32];
    for (std::size_t at = 0, end = 0; (end = survey.find('\n', at)) != std::string::npos; at = end + 1) {
        ASSERT_EQ(std::sscanf(survey.c_str() + at, "%31s %31s %31s", x, y, z), 3);
        surface.points.push_back({"", {x, y, z}, {std::atof(x), std::atof(y), std::atof(z)}});
    }
    const auto line = [](const std::string& rows, const char* type) {
        SurfaceLine l{"l", type, {}, {}};
        unsigned n = 0;
        for (std::size_t at = 0, end = 0; (end = rows.find('\n', at)) != std::string::npos; at = end + 1) {
            char a[32], b[32], c[32];
            EXPECT_EQ(std::sscanf(rows.c_str() + at, "%u %31s %31s %31s", &n, a, b, c), 4);
            if (n != 1) break;
            l.text.push_back({a, b, c});
            l.value.push_back({std::atof(a), std::atof(b), std::atof(c)});
        }
        return l;
    };
    surface.breaklines.push_back(line(Breaklines(), "standard"));
    surface.boundaries.push_back(line(Ring(), "outer"));
    WriteBytes(dir / "ground.xml", WriteLandXml(surface));
    const std::string file = (dir / "ground.xml").string();
    const testing::HostRun whole = Host({"contours", file, "--interval", "1", "-o", (dir / "whole.xyz").string()});
    const testing::HostRun tiled =
        Planned({"contours", file, "-q", "--interval", "1"}, dir / "plan", 9, dir / "tiled.xyz");
    EXPECT_NE(tiled.out.find("in 9 tiles"), std::string::npos) << tiled.out;
    EXPECT_FALSE(LeftOut(whole.err).empty()) << whole.err;
    EXPECT_EQ(LeftOut(tiled.err), LeftOut(whole.err)) << tiled.err;
    ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
}

// Beyond --memory, breaklines and a boundary keep the job whole (a tile
// would grow to most of the survey along them), saying so.
TEST(TileLines, BreaklinesAndBoundariesBeyondTheMemoryRunWhole) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", NotchedSurvey(4000, 15));
    WriteBytes(dir / "lines.txt", Breaklines());
    WriteBytes(dir / "ring.txt", Ring());
    const std::string survey = (dir / "survey.xyz").string();
    for (const std::vector<std::string>& job :
         {std::vector<std::string>{"grid", survey, "--breaklines", (dir / "lines.txt").string()},
          {"contours", survey, "--interval", "1", "--boundary", (dir / "ring.txt").string()}}) {
        SCOPED_TRACE(job[0]);
        std::vector<std::string> whole = job, tiled = job;
        whole.insert(whole.end(), {"-q", "-o", (dir / "whole.xyz").string()});
        tiled.insert(tiled.end(), {"-q", "--memory", MemoryFor(16), "-o", (dir / "tiled.xyz").string()});
        Host(whole);
        const testing::HostRun ran = Host(tiled);
        EXPECT_NE(ran.err.find("only with --plan"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
    }
}

// A grid whose lines remove triangles takes its extent and step from the
// triangles left: without --area and --step it runs whole, and a plan of it is refused.
TEST(TileLines, AGridCutByItsLinesTakesAreaAndStep) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const ExchangeDir dir;
    WriteBytes(dir / "survey.xyz", NotchedSurvey(4000, 14));
    WriteBytes(dir / "ring.txt", Ring());
    const std::string survey = (dir / "survey.xyz").string();
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"--boundary", (dir / "ring.txt").string()},
          {"--max-edge", "25", "--step", "5"}}) {
        std::vector<std::string> whole = {"grid", survey, "-q"};
        whole.insert(whole.end(), lines.begin(), lines.end());
        std::vector<std::string> tiled = whole, plan = whole;
        whole.insert(whole.end(), {"-o", (dir / "whole.xyz").string()});
        tiled.insert(tiled.end(), {"--memory", MemoryFor(4), "-o", (dir / "tiled.xyz").string()});
        plan.insert(plan.end(), {"--memory", MemoryFor(4), "--plan", (dir / "plan").string()});
        Host(whole);
        const testing::HostRun ran = Host(tiled);
        EXPECT_NE(ran.err.find("takes --area and --step"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("runs whole"), std::string::npos) << ran.err;
        ExpectSameFiles(dir / "whole.xyz", dir / "tiled.xyz");
        const testing::HostRun refused = CallHost(plan);
        EXPECT_NE(refused.code, 0);
        EXPECT_NE(refused.err.find("--area and --step"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir / "plan" / "plan.json"));
    }
}

// Random points to the millimetre, a notch of long edges, random breaklines and a ring.
survey::SurveyInput RandomSurvey(std::mt19937_64& random, std::vector<std::string>& texts) {
    std::uniform_int_distribution<int> mm(0, 200000);
    survey::SurveyInput input;
    while (input.points.size() < 1500) {
        const int x = mm(random), y = mm(random);
        if (x > 110000 && y > 90000 && x + y > 230000) continue;
        input.points.push_back({x / 1000.0, y / 1000.0, std::sin(x / 9000.0)});
    }
    for (const survey::Point& p : input.points) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", p.x);
        texts.emplace_back(text);
        std::snprintf(text, sizeof text, "%.3f", p.y);
        texts.emplace_back(text);
    }
    for (std::size_t i = 0; i < input.points.size(); ++i) input.texts.push_back({texts[2 * i], texts[2 * i + 1]});
    for (int l = 0; l < 3; ++l) {
        survey::Polyline& line = input.breaklines.emplace_back();
        for (int k = 0; k < 3; ++k) line.push_back({mm(random) / 1000.0, mm(random) / 1000.0, 1.0 + l});
    }
    input.boundaries.push_back({{10, 10, 0}, {190, 20, 0}, {120, 110, 0}, {90, 190, 0}, {15, 150, 0}});
    return input;
}

std::vector<std::array<std::uint32_t, 3>> Sorted(std::vector<std::array<std::uint32_t, 3>> triangles) {
    for (auto& t : triangles) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Over the whole triangulation the peeling along long edges removes what the
// whole job's peeling from the outside in does.
TEST(TileLines, PeelingAlongLongEdgesIsTheWholeJobs) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    std::mt19937_64 random(21);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> texts;
        survey::SurveyInput input = RandomSurvey(random, texts);
        input.maxEdge = std::uniform_real_distribution<double>(2, 12)(random);
        if (round % 3 == 0) input.boundaries.clear();
        const survey::SurveyTin removed = survey::TriangulateSurvey(input);
        input.keepAll = true;
        const survey::SurveyTin marked = survey::TriangulateSurvey(input);
        ASSERT_TRUE(removed.ok && marked.ok) << removed.error << marked.error;
        ASSERT_EQ(marked.marks.size(), marked.triangles.size());
        survey::TinMesh mesh;
        for (const survey::TinVertex& v : marked.vertices) {
            mesh.x.push_back(v.at.x);
            mesh.y.push_back(v.at.y);
            mesh.z.push_back(v.at.z);
        }
        mesh.triangles = marked.triangles;
        std::vector<std::size_t> which(mesh.triangles.size());
        for (std::size_t t = 0; t < which.size(); ++t) which[t] = t;
        const double inf = HUGE_VAL;
        const Peeled peeled = PeeledTriangles(mesh, which, marked.marks, {}, {-inf, -inf, inf, inf});
        EXPECT_TRUE(peeled.settled);
        std::vector<std::array<std::uint32_t, 3>> left;
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            if (peeled.removed[t] == 0) left.push_back(marked.triangles[t]);
        }
        EXPECT_LT(left.size(), marked.triangles.size());
        EXPECT_EQ(Sorted(left), Sorted(removed.triangles));
    }
}

// The points every tile takes are those on a line or next to it, as the
// distance to each segment says, tried on points placed on the lines too.
TEST(TileLines, PointsOnLinesAreThoseNextToASegment) {
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> along(0, 200);
    for (int round = 0; round < 20; ++round) {
        TileLines lines;
        lines.frame.decimals = 3;
        lines.breaklines.resize(3);
        for (survey::Polyline& line : lines.breaklines) {
            for (int k = 0; k < 4; ++k) line.push_back({X0 + along(random), Y0 + along(random), 0});
        }
        lines.boundaries.push_back({{X0 + 5, Y0 + 5, 0}, {X0 + 190, Y0 + 8, 0}, {X0 + 100, Y0 + 195, 0}});
        std::vector<std::array<survey::Point, 2>> segments;
        for (const survey::Polyline& line : lines.breaklines) {
            for (std::size_t k = 0; k + 1 < line.size(); ++k) segments.push_back({line[k], line[k + 1]});
        }
        const survey::Polyline& ring = lines.boundaries[0];
        for (std::size_t k = 0; k < ring.size(); ++k) segments.push_back({ring[k], ring[(k + 1) % ring.size()]});
        const NearLines near(lines);
        for (int i = 0; i < 2000; ++i) {
            double x = X0 + along(random), y = Y0 + along(random);
            if (i % 4 == 0) {
                const std::array<survey::Point, 2>& s = segments[std::size_t(i / 4) % segments.size()];
                const double t = std::uniform_real_distribution<double>(0, 1)(random);
                x = s[0].x + t * (s[1].x - s[0].x);
                y = s[0].y + t * (s[1].y - s[0].y);
            }
            double nearest = HUGE_VAL;
            for (const auto& s : segments) nearest = std::min(nearest, survey::SegmentDistance(s[0], s[1], x, y));
            if (nearest <= 1e-3 || nearest > 1e-2) {
                EXPECT_EQ(near(x, y), nearest <= 1e-3) << x << " " << y;
            }
        }
    }
}

// A part of a survey triangulated in the whole's frame, with all its lines
// and the points on them, constructs the whole's crossings to the bit.
TEST(TileLines, APartInTheWholesFrameCrossesAsTheWhole) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    std::mt19937_64 random(23);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> texts;
        const survey::SurveyInput whole = RandomSurvey(random, texts);
        const std::optional<survey::SurveyFrame> frame = survey::FrameOf(whole);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->decimals, 3u);
        survey::SurveyInput part = whole;
        part.points.clear();
        part.texts.clear();
        for (std::size_t i = 0; i < whole.points.size(); ++i) {
            if (whole.points[i].x < 60 + 10 * round) continue;
            part.points.push_back(whole.points[i]);
            part.texts.push_back(whole.texts[i]);
        }
        part.frame = frame;
        const survey::SurveyTin a = survey::TriangulateSurvey(whole), b = survey::TriangulateSurvey(part);
        ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
        std::vector<survey::Point> crossings[2];
        for (int k = 0; k < 2; ++k) {
            for (const survey::TinVertex& v : (k == 0 ? a : b).vertices) {
                if (v.kind == survey::VertexKind::Crossing) crossings[k].push_back(v.at);
            }
        }
        ASSERT_FALSE(crossings[0].empty());
        ASSERT_EQ(crossings[0].size(), crossings[1].size());
        for (std::size_t i = 0; i < crossings[0].size(); ++i) {
            EXPECT_EQ(crossings[0][i].x, crossings[1][i].x);
            EXPECT_EQ(crossings[0][i].y, crossings[1][i].y);
            EXPECT_EQ(crossings[0][i].z, crossings[1][i].z);
        }
        // A place below the frame's least is in no part of it.
        survey::SurveyInput outside = part;
        outside.points.push_back({-1, 5, 0});
        outside.texts.clear();
        EXPECT_FALSE(survey::TriangulateSurvey(outside).ok);
    }
}

// The vertices the lines add, worked out from the lines and the points next
// to them alone, are the whole triangulation's, in its order and to the
// bit: some points lie on the lines' vertices and segments.
TEST(TileLines, TheVerticesLinesAddAreTheWholesFromThePointsOnThem) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    std::mt19937_64 random(24);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> texts;
        survey::SurveyInput whole = RandomSurvey(random, texts);
        // Points on the first vertex of each line and half way along its first segment, of their own heights.
        for (const survey::Polyline& line : whole.breaklines) {
            whole.points.push_back({line[0].x, line[0].y, -5});
            whole.points.push_back({(line[0].x + line[1].x) / 2, (line[0].y + line[1].y) / 2, -6});
        }
        whole.texts.clear();
        TileLines lines;
        lines.breaklines = whole.breaklines;
        lines.boundaries = whole.boundaries;
        lines.frame = *survey::FrameOf(whole);
        const NearLines near(lines);
        PointList onLines;
        for (std::size_t i = 0; i < whole.points.size(); ++i) {
            const survey::Point& p = whole.points[i];
            if (!near(p.x, p.y)) continue;
            char x[32], y[32], z[32];
            std::snprintf(x, sizeof x, "%.17g", p.x);
            std::snprintf(y, sizeof y, "%.17g", p.y);
            std::snprintf(z, sizeof z, "%.17g", p.z);
            AppendPoint(onLines, {x, y, z, "", ""}, i + 1, "survey");
        }
        EXPECT_GE(onLines.start.size(), 6u);
        const survey::SurveyTin tin = survey::TriangulateSurvey(whole);
        ASSERT_TRUE(tin.ok) << tin.error;
        const std::vector<survey::Point> added = AddedVertices(onLines, lines);
        ASSERT_EQ(added.size(), tin.vertices.size() - whole.points.size());
        for (std::size_t v = 0; v < added.size(); ++v) {
            const survey::Point& at = tin.vertices[whole.points.size() + v].at;
            EXPECT_EQ(added[v].x, at.x);
            EXPECT_EQ(added[v].y, at.y);
            EXPECT_EQ(added[v].z, at.z);
        }
    }
}

}  // namespace
}  // namespace scarpix::host
