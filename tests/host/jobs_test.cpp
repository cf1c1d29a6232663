// The whole jobs: contours over more triangles than one CON run reads, cut,
// fill and net of two surfaces, and results on standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/con_command.h"
#include "exchange/exchange_file.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/host_call.h"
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

// 128 triangles, more than one CON run reads: the job's segments are those a
// single contouring of every triangle writes, and ENH joins every one.
TEST(ContoursJob, SegmentsAreThoseOfOneRunOverEveryTriangle) {
    ExchangeDir dir;
    const std::string surface = GridTriangles(8, 10, 0, 0, Hill);
    WriteBytes(dir / "surface.txt", surface);
    const testing::HostRun ran =
        RunHost({"contours", (dir / "surface.txt").string(), "--interval", "2.5", "-o",
                 (dir / "lines.xyz").string(), "--segments", (dir / "segments.3df").string()});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(ran.out.find("interval 2.5: 2 runs of CON"), std::string::npos) << ran.out;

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
    EXPECT_EQ(segments, ReadBytes(dir / "reference.3df"));

    // Every segment is one step of a polyline.
    std::size_t steps = 0;
    for (const auto& polyline : ParsePolylineFile(ReadBytes(dir / "lines.xyz"), "lines.xyz")) {
        steps += polyline.size() - 1;
    }
    EXPECT_EQ(steps, SplitRecords(segments).size());
}

// Two level planes 3 apart over 0 .. 10, one a plain LF point file, the other
// a CSV with named columns; 81 nodes one unit apart.
TEST(VolumeJob, StatesCutFillAndNetWithTheFirstSurfaceFirst) {
    ExchangeDir dir;
    WriteBytes(dir / "high.xyz", "0 0 5\n10 0 5\n10 10 5\n0 10 5\n");
    WriteBytes(dir / "low.csv", "id,x,y,z\n1,0,0,2\n2,10,0,2\n3,10,10,2\n4,0,10,2\n");
    const struct {
        const char* first;
        const char* second;
        std::vector<std::string> lines;
        std::string writtenBack;
    } cases[] = {
        {"high.xyz",
         "low.csv",
         {"cut  243.000   (the first surface above the second)",
          "fill   0.000   (the first surface below the second)", "net  243.000   (cut - fill)"},
         "        243.000           0.000 1"},
        {"low.csv",
         "high.xyz",
         {"cut     0.000   (the first surface above the second)",
          "fill  243.000   (the first surface below the second)", "net  -243.000   (cut - fill)"},
         "          0.000        -243.000 1"},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost({"volume", (dir / c.first).string(), (dir / c.second).string(),
                                              "--area", "1,1,9.5,9.5", "--step", "1", "-v"});
        ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        for (const std::string& line : c.lines) EXPECT_NE(ran.out.find(line + "\n"), std::string::npos) << ran.out;
        // The line as the tool wrote it back, volumes and flag where the host's flag stood.
        EXPECT_NE(ran.out.find("written back: VOL 4 1 1 9.5 9.5 1 FIRST " + c.writtenBack + "\n"),
                  std::string::npos)
            << ran.out;
    }
}

// A point file on standard input, the triangles on standard output: the
// summary goes to standard error, so the output is the result alone.
TEST(WholeJobs, ReadStandardInputAndWriteStandardOutput) {
    const testing::HostRun ran = RunHost({"tin", "-", "-o", "-"}, "0 0 1\n10 0 2\n10 10 3\n0 10 4\n");
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(ran.err.find("tin: standard input (TIN of 4 points: 2 triangles)"), std::string::npos) << ran.err;
    const std::vector<std::string> records = SplitRecords(ran.out);
    ASSERT_EQ(records.size(), 2u) << ran.out;
    for (const std::string& record : records) EXPECT_EQ(record.size(), 145u) << record;
}

TEST(WholeJobs, SayAsMuchAsAsked) {
    ExchangeDir dir;
    WriteBytes(dir / "surface.txt", GridTriangles(8, 10, 0, 0, Hill));
    const std::string surface = (dir / "surface.txt").string();
    const testing::HostRun quiet = RunHost({"contours", surface, "-q", "-o", (dir / "q.xyz").string()});
    EXPECT_EQ(quiet.code, HostSucceeded);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const testing::HostRun verbose = RunHost({"contours", surface, "-v", "--interval", "5"});
    EXPECT_EQ(verbose.code, HostSucceeded);
    // The 12 triangles that cut no level at 5 are not sent.
    for (const char* run : {"scarpix: CON 101 5 0 -> ", "scarpix: CON 15 5 0 -> ", "scarpix: ENH "}) {
        EXPECT_NE(verbose.out.find(run), std::string::npos) << verbose.out;
    }
}

}  // namespace
}  // namespace scarpix::host
