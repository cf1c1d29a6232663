// The whole jobs on the host's own engine: no process started, each
// surface's TIN its own, exchange-form results that read back, surfaces of
// triangles as they come (clockwise ones too), exact volumes that call
// coinciding ground neither cut nor fill, and the same bytes for every
// number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child/child_process.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::CallHost;
using testing::ExchangeDir;
using testing::HostRun;
using testing::ReadBytes;
using testing::WriteBytes;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A survey of scattered points at projected coordinates: a tilted plane
// z = 100 + 0.01 (x - x0) + 0.02 (y - y0), x and y to the centimetre.
std::string PlaneSurvey(int count, double x0, double y0, double side, unsigned seed = 7) {
    std::string file = "x,y,z\n";
    unsigned state = seed;
    const auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) % 100000) / 100000.0;
    };
    for (int i = 0; i < count; ++i) {
        const double x = std::round((x0 + next() * side) * 100) / 100;
        const double y = std::round((y0 + next() * side) * 100) / 100;
        file += Fixed(x, 2) + "," + Fixed(y, 2) + "," + Fixed(100 + 0.01 * (x - x0) + 0.02 * (y - y0), 4) + "\n";
    }
    return file;
}

// A level plane of two triangles over the rectangle, as a triangle file.
std::string LevelPlane(double x0, double y0, double x1, double y1, double z) {
    const auto c = [&](double x, double y) { return Fixed(x, 3) + " " + Fixed(y, 3) + " " + Fixed(z, 3); };
    return c(x0, y0) + " " + c(x1, y0) + " " + c(x1, y1) + "\n" + c(x0, y0) + " " + c(x1, y1) + " " + c(x0, y1) +
           "\n";
}

// Every record of an exchange-form triangle file as its nine numbers.
std::vector<std::vector<double>> TriangleRecords(const std::string& bytes) {
    std::vector<std::vector<double>> records;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        for (char& c : line) {
            if (c == '(' || c == ')' || c == '\r') c = ' ';
        }
        std::istringstream numbers(line);
        std::vector<double> values;
        double v = 0;
        while (numbers >> v) values.push_back(v);
        if (values.size() == 9) records.push_back(values);
    }
    return records;
}

// The line of the summary that starts with the word, its first number after it.
double Stated(const std::string& out, const std::string& word) {
    const std::size_t at = out.find("\n" + word);
    const std::size_t start = at == std::string::npos ? (out.rfind(word, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos) return NAN;
    return std::stod(out.substr(start + word.size()));
}

// The number after "over " on the summary's line starting with the word.
double StatedArea(const std::string& out, const std::string& word) {
    const std::size_t at = out.find("\n" + word);
    if (at == std::string::npos) return NAN;
    const std::size_t over = out.find("over ", at);
    return std::stod(out.substr(over + 5));
}

bool HaveTriangulation() { return survey::HaveSurveyTriangulation(); }

// A cells x cells grid of side `side` from (x0, y0), each cell two
// counter-clockwise triangles, nine numbers a line to the millimetre.
template <typename Height>
std::string TriangleGrid(int cells, double side, double x0, double y0, Height height) {
    const auto c = [&](double x, double y) {
        return Fixed(x, 3) + " " + Fixed(y, 3) + " " + Fixed(height(x, y), 3);
    };
    std::string file;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const double xl = x0 + i * side, xr = xl + side, yl = y0 + j * side, yh = yl + side;
            file += c(xl, yl) + " " + c(xr, yl) + " " + c(xr, yh) + "\n";
            file += c(xl, yl) + " " + c(xr, yh) + " " + c(xl, yh) + "\n";
        }
    }
    return file;
}

// scarpix-host alone in a folder, without scarpix beside it: every whole job
// runs, for none starts a process.
TEST(WholeJobs, StartNoProcess) {
    if (!HaveTriangulation()) GTEST_SKIP() << "built without CGAL";
    ExchangeDir dir;
    const fs::path host = dir / "scarpix-host";
    fs::copy_file(SCARPIX_HOST_EXECUTABLE, host);
    fs::permissions(host, fs::perms::owner_all);
    WriteBytes(dir / "survey.csv", PlaneSurvey(60, 0, 0, 100));
    WriteBytes(dir / "plane.txt", LevelPlane(-10, -10, 110, 110, 100.5));
    const std::string survey = (dir / "survey.csv").string();
    const std::vector<std::vector<std::string>> jobs = {
        {"tin", survey, "-o", (dir / "tin.xyz").string()},
        {"contours", survey, "--interval", "0.25", "-o", (dir / "lines.xyz").string()},
        {"grid", survey, "--step", "5", "-o", (dir / "dem.xyz").string()},
        {"volume", survey, (dir / "plane.txt").string(), "-o", (dir / "diff.xyz").string()},
    };
    for (const std::vector<std::string>& job : jobs) {
        std::vector<std::string> arguments = {host.string()};
        arguments.insert(arguments.end(), job.begin(), job.end());
        const child::Outcome ran = child::Run(arguments, child::EnvironmentWith("PATH", "/nonexistent"), {});
        EXPECT_EQ(ran.exitCode, 0) << job[0] << ": " << ran.err;
    }
}

// A survey's TIN is its own: the exact cut against a level plane is the same
// to the bit whether the plane ends just beyond the survey or 10 km out.
TEST(WholeJobs, ASurveysTinDependsOnNoOtherInput) {
    if (!HaveTriangulation()) GTEST_SKIP() << "built without CGAL";
    ExchangeDir dir;
    WriteBytes(dir / "survey.csv", PlaneSurvey(400, 512003.17, 5712001.93, 180));
    WriteBytes(dir / "near.txt", LevelPlane(512000, 5712000, 512200, 5712200, 99));
    WriteBytes(dir / "far.txt", LevelPlane(502000, 5702000, 522000, 5722000, 99));
    const std::string survey = (dir / "survey.csv").string();
    const HostRun alone = CallHost({"tin", survey, "-o", (dir / "alone.xyz").string(), "-q"});
    ASSERT_EQ(alone.code, 0) << alone.err;
    std::string cut[2];
    for (int k = 0; k < 2; ++k) {
        const HostRun job = CallHost({"volume", survey, (dir / (k == 0 ? "near.txt" : "far.txt")).string()});
        ASSERT_EQ(job.code, 0) << job.err;
        cut[k] = job.out.substr(job.out.find("\ncut"), 60);
    }
    EXPECT_EQ(cut[0], cut[1]);
}

// The exchange form of a TIN keeps the numbers as written, with a blank
// between every two whatever their length, and reads back: a contour job on
// it gives the lines of the job on the points.
TEST(WholeJobs, AnExchangeFormTinReadsBack) {
    if (!HaveTriangulation()) GTEST_SKIP() << "built without CGAL";
    ExchangeDir dir;
    // Eastings that gain a digit across the survey: 99,990 to 100,010.
    WriteBytes(dir / "survey.csv", PlaneSurvey(200, 99990.5, 5712000.25, 20));
    const std::string survey = (dir / "survey.csv").string();
    ASSERT_EQ(CallHost({"tin", survey, "-o", (dir / "tin.xyz").string(), "-q"}).code, 0);
    const std::string tin = ReadBytes(dir / "tin.xyz");
    const std::vector<std::vector<double>> records = TriangleRecords(tin);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.size(), std::size_t(std::count(tin.begin(), tin.end(), '(')));
    for (const auto& r : records) {
        for (std::size_t i = 0; i < 9; i += 3) {
            EXPECT_GE(r[i], 99990.5);
            EXPECT_LE(r[i], 100010.5);
            EXPECT_GE(r[i + 1], 5712000.25);
        }
    }
    const HostRun fromPoints = CallHost({"contours", survey, "--interval", "0.05", "-o", (dir / "a.xyz").string()});
    const HostRun fromTin =
        CallHost({"contours", (dir / "tin.xyz").string(), "--interval", "0.05", "-o", (dir / "b.xyz").string()});
    ASSERT_EQ(fromPoints.code, 0) << fromPoints.err;
    ASSERT_EQ(fromTin.code, 0) << fromTin.err;
    EXPECT_EQ(ReadBytes(dir / "a.xyz"), ReadBytes(dir / "b.xyz"));
}

// Triangles as they come: listed clockwise, a surface gives the DEM and the
// volume of the same triangles counter-clockwise; a triangle given twice is
// left out with a warning; overlapping triangles are refused with the place.
TEST(WholeJobs, TrianglesAreTakenAsTheyCome) {
    ExchangeDir dir;
    const auto height = [](double x, double y) { return 10 + 0.1 * (x - 512000) + 0.05 * (y - 5712000); };
    const std::string ccw = TriangleGrid(6, 10, 512000, 5712000, height);
    // Each triangle's corners 2 and 3 swapped: the same surface, clockwise.
    std::string cw;
    {
        std::istringstream lines(ccw);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::vector<std::string> v(9);
            for (std::string& t : v) in >> t;
            cw += v[0] + " " + v[1] + " " + v[2] + " " + v[6] + " " + v[7] + " " + v[8] + " " + v[3] + " " + v[4] +
                  " " + v[5] + "\n";
        }
    }
    WriteBytes(dir / "ccw.txt", ccw);
    WriteBytes(dir / "cw.txt", cw);
    WriteBytes(dir / "twice.txt", ccw + cw.substr(0, cw.find('\n') + 1));
    WriteBytes(dir / "level.txt", LevelPlane(511990, 5711990, 512070, 5712070, 5));
    for (const char* name : {"ccw", "cw", "twice"}) {
        const std::string file = (dir / (std::string(name) + ".txt")).string();
        const HostRun grid =
            CallHost({"grid", file, "--step", "2.5", "-o", (dir / (std::string(name) + ".xyz")).string()});
        ASSERT_EQ(grid.code, 0) << name << grid.err;
        EXPECT_NE(grid.out.find("625 with a height"), std::string::npos) << name << grid.out;
        const HostRun volume = CallHost({"volume", file, (dir / "level.txt").string()});
        ASSERT_EQ(volume.code, 0) << name << volume.err;
        // Over 60 x 60 m the plane lies 5 + 0.1 u + 0.05 v above the level: 3600 (5 + 3 + 1.5).
        EXPECT_NEAR(Stated(volume.out, "cut"), 34200, 1e-3) << name << volume.out;
        if (std::string(name) == "twice") {
            EXPECT_NE(grid.err.find("1 triangle given twice"), std::string::npos) << grid.err;
        }
    }
    EXPECT_EQ(ReadBytes(dir / "ccw.xyz"), ReadBytes(dir / "cw.xyz"));
    // A copy of the surface moved by half a cell overlaps it.
    WriteBytes(dir / "overlap.txt", ccw + TriangleGrid(1, 10, 512005, 5712005, height));
    const HostRun refused = CallHost({"grid", (dir / "overlap.txt").string()});
    EXPECT_EQ(refused.code, HostFailed);
    EXPECT_NE(refused.err.find("overlap near ("), std::string::npos) << refused.err;
}

// A surface against itself: no cut, no fill, and its whole area unchanged.
TEST(WholeJobs, ASurfaceAgainstItselfHasNoCutOrFill) {
    ExchangeDir dir;
    WriteBytes(dir / "s.txt", TriangleGrid(10, 10, 512000, 5712000,
                                           [](double x, double y) { return std::sin(x) + (y - 5712000) / 7; }));
    const std::string s = (dir / "s.txt").string();
    for (const char* method : {"exact", "grid"}) {
        const HostRun job = CallHost({"volume", s, s, "--method", method});
        ASSERT_EQ(job.code, 0) << job.err;
        EXPECT_EQ(Stated(job.out, "cut"), 0) << method << job.out;
        EXPECT_EQ(Stated(job.out, "fill"), 0) << method;
        EXPECT_EQ(StatedArea(job.out, "cut"), 0) << method;
        EXPECT_EQ(StatedArea(job.out, "fill"), 0) << method;
        EXPECT_NE(job.out.find("unchanged ground (the surfaces at one height) over 10000.000"), std::string::npos)
            << method << job.out;
    }
}

// 100 points, and 101: the one triangulation, 2n - 2 - h triangles.
TEST(WholeJobs, EverySizeGetsTheDelaunayTriangulation) {
    if (!HaveTriangulation()) GTEST_SKIP() << "built without CGAL";
    ExchangeDir dir;
    for (int n : {5, 100, 101}) {
        // Points on a circle's inside and four hull corners: h = 4.
        std::string file = "0 0 1\n1000 0 1\n1000 1000 1\n0 1000 1\n";
        for (int i = 4; i < n; ++i) {
            const double x = 500 + 300 * std::cos(i * 2.399963) * std::sqrt(double(i) / n);
            const double y = 500 + 300 * std::sin(i * 2.399963) * std::sqrt(double(i) / n);
            file += Fixed(x, 3) + " " + Fixed(y, 3) + " " + Fixed(i % 7, 1) + "\n";
        }
        WriteBytes(dir / "p.xyz", file);
        const HostRun tin = CallHost({"tin", (dir / "p.xyz").string(), "-o", (dir / "t.xyz").string(), "-q"});
        ASSERT_EQ(tin.code, 0) << tin.err;
        EXPECT_EQ(TriangleRecords(ReadBytes(dir / "t.xyz")).size(), std::size_t(2 * n - 2 - 4)) << n;
    }
}

// Every result is the same, byte for byte, for 1, 2 and 7 threads.
TEST(WholeJobs, GiveTheSameBytesForEveryThreadCount) {
    if (!HaveTriangulation()) GTEST_SKIP() << "built without CGAL";
    ExchangeDir dir;
    WriteBytes(dir / "survey.csv", PlaneSurvey(500, 512000, 5712000, 300, 11));
    WriteBytes(dir / "plane.txt", LevelPlane(512050, 5712050, 512250, 5712250, 104));
    const std::string survey = (dir / "survey.csv").string();
    std::string first[3];
    for (const char* threads : {"1", "2", "7"}) {
        const std::string t(threads);
        ASSERT_EQ(
            CallHost({"contours", survey, "--interval", "0.1", "--threads", t, "-o", (dir / ("c" + t)).string()})
                .code,
            0);
        ASSERT_EQ(CallHost({"grid", survey, "--threads", t, "-o", (dir / ("g" + t)).string()}).code, 0);
        ASSERT_EQ(CallHost({"volume", survey, (dir / "plane.txt").string(), "--threads", t, "-o",
                            (dir / ("v" + t)).string()})
                      .code,
                  0);
        const std::string bytes =
            ReadBytes(dir / ("c" + t)) + ReadBytes(dir / ("g" + t)) + ReadBytes(dir / ("v" + t));
        if (first[0].empty()) first[0] = bytes;
        EXPECT_EQ(bytes, first[0]) << threads;
    }
}

}  // namespace
}  // namespace scarpix::host
