// The whole jobs: contours over more triangles than one CON run reads, cut,
// fill and net of two surfaces, and results on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "commands/con_command.h"
#include "exchange/exchange_file.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::GridTriangles;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

double Hill(double x, double y) {
    return 100 + 30 * std::exp(-((x - 37) * (x - 37) + (y - 41) * (y - 41)) / 900.0);
}

// A segment with its ends in one order, so that the direction a line is
// traced in does not count.
std::array<double, 6> Unordered(const std::pair<Corner<double>, Corner<double>>& s) {
    const Corner<double>& a = s.first;
    const Corner<double>& b = s.second;
    const bool swap = std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z);
    const Corner<double>& p = swap ? b : a;
    const Corner<double>& q = swap ? a : b;
    return {p.x, p.y, p.z, q.x, q.y, q.z};
}

std::vector<std::array<double, 6>> SegmentSet(const std::string& bytes, const std::string& name) {
    std::vector<std::array<double, 6>> set;
    for (const auto& s : ParseSegmentFile(bytes, name)) set.push_back(Unordered(s));
    std::sort(set.begin(), set.end());
    return set;
}

// 128 triangles, more than one CON run reads: the job's segments, traced
// across the edges, are those the tool's contouring of every triangle writes
// (each to the six decimals both write), and every one is a step of a line.
TEST(ContoursJob, SegmentsAreThoseOfOneRunOverEveryTriangle) {
    ExchangeDir dir;
    const std::string surface = GridTriangles(8, 10, 0, 0, Hill);
    WriteBytes(dir / "surface.txt", surface);
    const testing::HostRun ran =
        RunHost({"contours", (dir / "surface.txt").string(), "--interval", "2.5", "-o",
                 (dir / "lines.xyz").string(), "--segments", (dir / "segments.3df").string()});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;

    NumberedArray<Triangle<double>> triangles(128);
    std::int32_t count = 0;
    for (const UserTriangle& t : ReadUserTriangles(surface, "surface.txt", Precision::Double)) {
        triangles[++count] = t.value;
    }
    {
        OutputFile reference((dir / "reference.3df").string());
        ContourTriangles(2.5, count, triangles, reference);
        CloseFile(reference);
        CommitOutputFiles();
    }
    const std::string segments = ReadBytes(dir / "segments.3df");
    const auto job = SegmentSet(segments, "segments.3df");
    const auto reference = SegmentSet(ReadBytes(dir / "reference.3df"), "reference.3df");
    ASSERT_EQ(job.size(), reference.size());
    for (std::size_t i = 0; i < job.size(); ++i) {
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(job[i][k], reference[i][k], 1.5e-6) << i << " " << k;
    }

    // Every segment is one step of a polyline; the summary counts them and
    // the lines that close on their first vertex.
    std::size_t steps = 0, closed = 0, vertices = 0;
    const auto polylines = ParsePolylineFile(ReadBytes(dir / "lines.xyz"), "lines.xyz");
    for (const auto& polyline : polylines) {
        steps += polyline.size() - 1;
        vertices += polyline.size();
        closed += polyline.size() > 2 && polyline.front().x == polyline.back().x &&
                  polyline.front().y == polyline.back().y;
    }
    EXPECT_EQ(steps, reference.size());
    EXPECT_NE(ran.out.find("(128 triangles), interval 2.5: " + std::to_string(polylines.size()) + " lines (" +
                           std::to_string(closed) + " closed, " + std::to_string(vertices) + " vertices, " +
                           std::to_string(reference.size()) + " segments)\n"),
              std::string::npos)
        << ran.out;
}

// Two level planes 3 apart over 0 .. 10, one a plain LF point file, the other
// a CSV with named columns: exactly 3 x 100 between them; over the 81 nodes
// one unit apart of the area asked, 3 x 81 by the grid method.
TEST(VolumeJob, StatesCutFillAndNetWithTheFirstSurfaceFirst) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    ExchangeDir dir;
    WriteBytes(dir / "high.xyz", "0 0 5\n10 0 5\n10 10 5\n0 10 5\n");
    WriteBytes(dir / "low.csv", "id,x,y,z\n1,0,0,2\n2,10,0,2\n3,10,10,2\n4,0,10,2\n");
    const struct {
        const char* first;
        const char* second;
        std::vector<std::string> lines;
    } cases[] = {
        {"high.xyz",
         "low.csv",
         {"grid method (sums over the nodes):\ncut  243.000   (the first surface above the second), over 81.000\n"
          "fill   0.000   (the first surface below the second), over 0.000\nnet  243.000   (cut - fill)\n",
          "exact method (the overlay of the two surfaces' triangles):\n"
          "cut  300.000   (the first surface above the second), over 100.000\n"
          "fill   0.000   (the first surface below the second), over 0.000\nnet  300.000   (cut - fill)\n"}},
        {"low.csv",
         "high.xyz",
         {"cut     0.000   (the first surface above the second), over 0.000\n"
          "fill  243.000   (the first surface below the second), over 81.000\nnet  -243.000   (cut - fill)\n",
          "cut     0.000   (the first surface above the second), over 0.000\n"
          "fill  300.000   (the first surface below the second), over 100.000\nnet  -300.000   (cut - fill)\n"}},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost({"volume", (dir / c.first).string(), (dir / c.second).string(),
                                              "--area", "1,1,9.5,9.5", "--step", "1", "--method", "both"});
        ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        for (const std::string& line : c.lines) EXPECT_NE(ran.out.find(line), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find("grid: from (1, 1) to (9, 9), step 1: 81 nodes, 81 on both surfaces\n"),
                  std::string::npos)
            << ran.out;
        EXPECT_NE(ran.out.find("unchanged ground (the surfaces at one height) over 0.000; the surfaces overlap "
                               "over 100.000\n"),
                  std::string::npos)
            << ran.out;
    }
}

// A point file on standard input, the triangles on standard output: the
// summary goes to standard error, so the output is the result alone, the
// numbers as they came in.
TEST(WholeJobs, ReadStandardInputAndWriteStandardOutput) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const testing::HostRun ran = RunHost({"tin", "-", "-o", "-"}, "0 0 1\n10 0 2\n10 10 3\n0 10 4\n");
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(
        ran.err.find("tin: standard input (CGAL constrained Delaunay of 4 points: 2 triangles), columns XYZ\n"),
        std::string::npos)
        << ran.err;
    const auto triangles = ParseTriangleFile(ran.out, "standard output");
    ASSERT_EQ(triangles.size(), 2u) << ran.out;
    for (const auto& t : triangles) {
        for (const Corner<double>& c : {t.corners.p1, t.corners.p2, t.corners.p3})
            EXPECT_EQ(c.z, c.x == 0 ? (c.y == 0 ? 1 : 4) : (c.y == 0 ? 2 : 3)) << ran.out;
    }
}

// -q says nothing; the summary without it is one line; -v adds nothing a
// run of the tool would have said: no tool runs.
TEST(WholeJobs, SayAsMuchAsAsked) {
    ExchangeDir dir;
    WriteBytes(dir / "surface.txt", GridTriangles(8, 10, 0, 0, Hill));
    const std::string surface = (dir / "surface.txt").string();
    const testing::HostRun quiet = RunHost({"contours", surface, "-q", "-o", (dir / "q.xyz").string()});
    EXPECT_EQ(quiet.code, HostSucceeded);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(ReadBytes(dir / "q.xyz").empty());
    const testing::HostRun plain = RunHost({"contours", surface, "--interval", "5"});
    EXPECT_EQ(plain.code, HostSucceeded);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1) << plain.out;
    EXPECT_EQ(plain.out.rfind("contours: " + surface + " (128 triangles), interval 5: ", 0), 0u) << plain.out;
    const testing::HostRun verbose = RunHost({"contours", surface, "-v", "--interval", "5"});
    EXPECT_EQ(verbose.code, HostSucceeded);
    EXPECT_EQ(verbose.out, plain.out);
    EXPECT_EQ(verbose.out.find("scarpix: "), std::string::npos) << verbose.out;
}

// Built without CGAL: a whole job on a point file is refused saying what is
// missing, with nothing written; one on triangles runs (the others here).
TEST(WholeJobs, WithoutCgalRefuseAPointFileSayingWhatIsMissing) {
    if (survey::HaveSurveyTriangulation()) GTEST_SKIP() << "built with CGAL";
    ExchangeDir dir;
    WriteBytes(dir / "points.xyz", "0 0 1\n10 0 2\n10 10 3\n0 10 4\n");
    const std::string points = (dir / "points.xyz").string();
    for (const std::vector<std::string>& job :
         {std::vector<std::string>{"tin", points}, {"contours", points}, {"grid", points}}) {
        std::vector<std::string> arguments = job;
        arguments.insert(arguments.end(), {"-o", (dir / "out.xyz").string()});
        const testing::HostRun ran = RunHost(arguments);
        EXPECT_EQ(ran.code, HostFailed) << job[0];
        EXPECT_NE(ran.err.find("built without CGAL"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("libcgal-dev"), std::string::npos) << ran.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.xyz")) << job[0];
    }
}

}  // namespace
}  // namespace scarpix::host
