// The whole jobs on real surveys: every point triangulated beyond the tool's
// TIN, breaklines the contours follow, no result from a job a limit cut
// short, and the same results at projected coordinates as at local ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/survey_generator.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A CSV survey file of the points, x and y moved by the offsets.
std::string SurveyCsv(const std::vector<Corner<double>>& points, double dx = 0, double dy = 0) {
    std::string file = "x,y,z\n";
    for (const Corner<double>& p : points) {
        file += Fixed(p.x + dx, 3) + "," + Fixed(p.y + dy, 3) + "," + Fixed(p.z, 3) + "\n";
    }
    return file;
}

// Every number of the records of a result, "(" and ")" taken for blanks;
// lines holding no number (headers) skipped.
std::vector<std::vector<double>> RecordNumbers(const std::string& bytes) {
    std::vector<std::vector<double>> records;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        for (char& c : line) {
            if (c == '(' || c == ')' || c == '\r') c = ' ';
        }
        std::istringstream words(line);
        std::vector<double> numbers;
        double value = 0;
        while (words >> value) numbers.push_back(value);
        if (!numbers.empty()) records.push_back(numbers);
    }
    return records;
}

std::size_t CountLines(const std::string& bytes) {
    std::size_t n = 0;
    for (const char c : bytes) n += c == '\n';
    return n;
}

class SurveyJobs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }
    ExchangeDir dir_;
};

// 955 points: without options all are triangulated, the summary says how;
// the tool's TIN forced on them writes nothing and says the way forward.
TEST_F(SurveyJobs, ASurveyBeyondTheToolsTinIsTriangulatedWholeOrRefused) {
    const std::vector<Corner<double>> points = testing::HillSurvey(955, 0, 0, 300);
    WriteBytes(dir_ / "survey.csv", SurveyCsv(points));
    const testing::HostRun whole = RunHost({"tin", In("survey.csv"), "-o", In("tin.3df")});
    ASSERT_EQ(whole.code, HostSucceeded) << whole.err;
    const std::size_t triangles = CountLines(ReadBytes(dir_ / "tin.3df"));
    EXPECT_GT(triangles, 1800u);
    EXPECT_NE(
        whole.out.find("(CGAL constrained Delaunay of 955 points: " + std::to_string(triangles) + " triangles)"),
        std::string::npos)
        << whole.out;
    EXPECT_EQ(whole.err.find("limit"), std::string::npos) << whole.err;

    for (const std::vector<std::string>& job : {std::vector<std::string>{"tin", In("survey.csv")},
                                                {"contours", In("survey.csv"), "--interval", "1"},
                                                {"grid", In("survey.csv")}}) {
        std::vector<std::string> arguments = job;
        arguments.insert(arguments.end(), {"--tin", "tool", "-o", In("refused.txt")});
        const testing::HostRun refused = RunHost(arguments);
        EXPECT_EQ(refused.code, HostFailed) << job[0];
        EXPECT_NE(refused.err.find("TIN reads at most 100 points: used the first 100 of 955"), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("nothing written: use --tin cgal"), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "refused.txt")) << job[0];
    }
}

// A ridge along x = 50 between columns of points at x = 40 and 60, its two
// sides of different slopes, rising to the north: the Delaunay triangles bridge it and contours
// cross it; with the ridge as a breakline no contour segment crosses it.
TEST_F(SurveyJobs, ContoursFollowABreakline) {
    // Columns alternately at y = 0, 10, .. 100 and 0, 5, 15, .. 95, 100.
    std::string points;
    for (int i = 0; i <= 5; ++i) {
        const double x = 20.0 * i;
        for (int j = 0; j <= 11; ++j) {
            const double y = i % 2 == 0 ? std::min(10.0 * j, 100.0) : std::clamp(10.0 * j - 5, 0.0, 100.0);
            if (i % 2 == 0 && j == 11) continue;
            points += Fixed(x, 3) + " " + Fixed(y, 3) + " " +
                      Fixed(20 + 0.05 * y - (x < 50 ? 0.3 : 0.5) * std::abs(x - 50), 3) + "\n";
        }
    }
    std::string ridge;
    for (int j = 0; j <= 10; ++j) ridge += "1 50 " + Fixed(10.0 * j, 1) + " " + Fixed(20 + 0.5 * j, 3) + "\n";
    WriteBytes(dir_ / "points.xyz", points);
    WriteBytes(dir_ / "ridge.txt", ridge);
    const auto crossings = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {"contours", In("points.xyz"), "--interval",
                                              "0.5",      "--segments",     In("segments.3df")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const testing::HostRun ran = RunHost(arguments);
        EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
        std::size_t crossing = 0, segments = 0;
        for (const std::vector<double>& s : RecordNumbers(ReadBytes(dir_ / "segments.3df"))) {
            if (s.size() < 6) continue;
            ++segments;
            crossing += (s[0] - 50) * (s[3] - 50) < -1e-9;
        }
        EXPECT_GT(segments, 0u);
        return crossing;
    };
    EXPECT_GT(crossings({"--tin", "cgal"}), 0u) << "the fixture's TIN must bridge the ridge";
    EXPECT_EQ(crossings({"--breaklines", In("ridge.txt")}), 0u);
}

// The same survey and pad at local coordinates and moved by 1e5 and 1e6:
// every job gives the same numbers less the offset, and the same volumes.
TEST_F(SurveyJobs, ProjectedCoordinatesGiveTheLocalResultsMoved) {
    const std::vector<Corner<double>> points = testing::HillSurvey(300, 0, 0, 200);
    std::vector<Corner<double>> padPoints;
    for (const double x : {50.0, 150.0}) {
        for (const double y : {50.0, 150.0}) padPoints.push_back({x, y, 30});
    }
    const struct {
        const char* name;
        std::vector<const char*> arguments;  // the first a survey, "pad" the pad; then options
        const char* result;
    } jobs[] = {
        {"tin", {"tin", "survey", "-o"}, "result.3df"},
        {"contours", {"contours", "survey", "--interval", "2", "-o"}, "result.xyz"},
        {"grid", {"grid", "survey", "--step", "25", "-o"}, "result.3df"},
        {"volume", {"volume", "survey", "pad", "--step", "5", "-o"}, "result.xyz"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        std::vector<std::vector<double>> local;
        std::string localVolumes;
        for (const double offset : {0.0, 1e5, 1e6}) {
            WriteBytes(dir_ / "survey.csv", SurveyCsv(points, offset, offset));
            WriteBytes(dir_ / "pad.csv", SurveyCsv(padPoints, offset, offset));
            std::vector<std::string> arguments;
            for (const char* word : job.arguments) {
                arguments.push_back(std::string(word) == "survey" ? In("survey.csv")
                                    : std::string(word) == "pad"  ? In("pad.csv")
                                                                  : word);
            }
            arguments.push_back(In(job.result));
            const testing::HostRun ran = RunHost(arguments);
            ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
            const std::string volumes = ran.out.substr(std::min(ran.out.find("cut "), ran.out.size()));
            std::vector<std::vector<double>> records = RecordNumbers(ReadBytes(dir_ / job.result));
            ASSERT_FALSE(records.empty());
            if (offset == 0) {
                local = records;
                localVolumes = volumes;
                continue;
            }
            EXPECT_EQ(volumes, localVolumes);
            ASSERT_EQ(records.size(), local.size());
            for (std::size_t r = 0; r < records.size(); ++r) {
                ASSERT_EQ(records[r].size(), local[r].size()) << r;
                for (std::size_t k = 0; k < records[r].size(); ++k) {
                    const double moved = k % 3 == 2 ? records[r][k] : records[r][k] - offset;
                    EXPECT_NEAR(moved, local[r][k], 5e-7) << "record " << r << ", number " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace scarpix::host
