// ENH seen from the host: the point file it rewrites, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::CommandFileAfter;
using testing::Completes;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;

// A number as the fixed 16.6 field shows it: the given text right-justified.
std::string Field(std::string_view text) { return testing::Field(text, 16); }

using Vertex = std::array<std::string_view, 3>;

// A polyline record from its vertices, each as the three numbers appear.
std::string Polyline(std::initializer_list<Vertex> vertices) {
    std::string record;
    for (const Vertex& v : vertices) record += " (" + Field(v[0]) + " " + Field(v[1]) + " " + Field(v[2]) + ")";
    return record + "\r\n";
}

constexpr Vertex C{"0.000000", "0.000000", "0.000000"};
const std::string EmptyHeader = "\r\n";

struct EnhCase {
    const char* name;
    std::string command;
    std::optional<std::string> points;  // nothing: no point file
    int ending;                         // Completes, or the failure number
    std::optional<std::string> result;  // nothing: the file keeps the host's bytes
    std::string_view message = {};      // part of the failure report
};

void PrintTo(const EnhCase& c, std::ostream* os) { *os << c.name; }

class EnhRun : public ::testing::TestWithParam<EnhCase> {};

TEST_P(EnhRun, RewritesThePointFile) {
    const EnhCase& c = GetParam();
    ExchangeDir dir;
    const testing::RunResult run = RunCommand(dir, c.command, {{"SCARPIX.XYZ", c.points}});

    testing::ExpectEnding(run, c.ending);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), CommandFileAfter(c.command, c.ending == testing::Completes));
    if (c.points) {
        EXPECT_EQ(ReadBytes(dir / "SCARPIX.XYZ"), c.result.value_or(*c.points));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnhRun,
    ::testing::Values(
        EnhCase{"HeaderOnly", "ENH 10 0", Records({"XYZ"}), Completes, EmptyHeader},
        // The arrays grow with the points read, not with N.
        EnhCase{"LargestCount", "ENH 2147483647 0", Records({"XYZ", "0 0 0", "1 0 0"}), Completes,
                EmptyHeader + Polyline({C, {"1.000000", "0.000000", "0.000000"}})},
        EnhCase{"NegativeCountAndNoPoints", "ENH -5 0", Records({"XYZ"}), Completes, EmptyHeader},
        // The incomplete last point is ignored.
        EnhCase{
            "OneSegment", "ENH 10 0", Records({"XYZ", "1.5 -2 3", "4,5", "6", "7 8"}), Completes,
            EmptyHeader + Polyline({{"1.500000", "-2.000000", "3.000000"}, {"4.000000", "5.000000", "6.000000"}})},
        // The second segment has zero length; without it the third and fourth
        // share the end (3, 3, 3).
        EnhCase{"ZeroLengthSegmentDropped", "ENH 10 0",
                Records({"XYZ", "1 1 1", "2 2 2", "9 9 9", "9 9 9", "2 2 2", "3 3 3", "4 4 4", "3 3 3"}), Completes,
                EmptyHeader + Polyline({{"1.000000", "1.000000", "1.000000"},
                                        {"2.000000", "2.000000", "2.000000"},
                                        {"3.000000", "3.000000", "3.000000"},
                                        {"4.000000", "4.000000", "4.000000"}})},
        EnhCase{"CommonEndWrittenOnce", "ENH 10 0", Records({"XYZ", "0 0 1", "5 0 2", "5 0 2", "10 0 3"}),
                Completes,
                EmptyHeader + Polyline({{"0.000000", "0.000000", "1.000000"},
                                        {"5.000000", "0.000000", "2.000000"},
                                        {"10.000000", "0.000000", "3.000000"}})},
        EnhCase{
            "EndsDifferingOnlyInZ", "ENH 10 0", Records({"XYZ", "0 0 1", "5 0 2", "5 0 2.5", "10 0 3"}), Completes,
            EmptyHeader + Polyline({{"0.000000", "0.000000", "1.000000"}, {"5.000000", "0.000000", "2.000000"}}) +
                Polyline({{"5.000000", "0.000000", "2.500000"}, {"10.000000", "0.000000", "3.000000"}})},
        // The loop comes first in the file and is written last, from its
        // first point round to it again.
        EnhCase{"LoopAfterOpenPolyline", "ENH 10 0",
                Records({"XYZ", "0 0 0", "10 0 0", "10 0 0", "0 10 0", "0 10 0", "0 0 0", "20 0 0", "30 0 0"}),
                Completes,
                EmptyHeader +
                    Polyline({{"20.000000", "0.000000", "0.000000"}, {"30.000000", "0.000000", "0.000000"}}) +
                    Polyline({C, {"10.000000", "0.000000", "0.000000"}, {"0.000000", "10.000000", "0.000000"}, C})},
        // X: four ends at the origin, points 2, 4, 6, 8. Each walk goes on
        // with the next matched end above the one it arrives at: 2 to 4, 6
        // to 8, so the second and fourth segments are walked backwards.
        EnhCase{"FourEndsAtOnePoint", "ENH 10 0",
                Records({"XYZ", "-5 0 0", "0 0 0", "0 5 0", "0 0 0", "5 0 0", "0 0 0", "0 -5 0", "0 0 0"}),
                Completes,
                EmptyHeader +
                    Polyline({{"-5.000000", "0.000000", "0.000000"}, C, {"0.000000", "5.000000", "0.000000"}}) +
                    Polyline({{"5.000000", "0.000000", "0.000000"}, C, {"0.000000", "-5.000000", "0.000000"}})},
        // T: ends 3, 6 and 7 at the origin; 3 and 6 come first by x and are
        // paired, 7 stays open. The walk from point 1 passes (-5, 5, 0),
        // arrives at 6, finds nothing matched above it and goes on with 3.
        EnhCase{"ThreeEndsAtOnePoint", "ENH 10 0",
                Records({"XYZ", "-10 0 0", "-5 5 0", "0 0 0", "0 -5 0", "-5 5 0", "0 0 0", "0 0 0", "5 0 0"}),
                Completes,
                EmptyHeader +
                    Polyline({{"-10.000000", "0.000000", "0.000000"},
                              {"-5.000000", "5.000000", "0.000000"},
                              C,
                              {"0.000000", "-5.000000", "0.000000"}}) +
                    Polyline({C, {"5.000000", "0.000000", "0.000000"}})},
        // N = 2 leaves room for three points.
        EnhCase{"MorePointsThanTheCountAllows", "ENH 2 0", Records({"XYZ", "0 0 0", "1 0 0", "2 0 0", "3 0 0"}), 41,
                std::nullopt, "more than 3 points"},
        EnhCase{"ZeroLengthSegmentBeyondTheCountIsDropped", "ENH 1 0",
                Records({"XYZ", "0 0 0", "1 0 0", "2 0 0", "2 0 0"}), Completes,
                EmptyHeader + Polyline({C, {"1.000000", "0.000000", "0.000000"}})},
        EnhCase{"NegativeCountLeavesNoRoom", "ENH -1 0", Records({"XYZ", "0 0 0", "1 0 0"}), 41, std::nullopt,
                "more than 0 points"},
        EnhCase{"OddNumberOfPoints", "ENH 10 0", Records({"XYZ", "0 0 0", "1 0 0", "2 0 0"}), 42, std::nullopt,
                "odd number of points"},
        EnhCase{"NoHeaderRecord", "ENH 10 0", "", 10, std::nullopt},
        EnhCase{"MissingPointFile", "ENH 10 0", std::nullopt, 2, std::nullopt},
        EnhCase{"MalformedNumber", "ENH 10 0", Records({"XYZ", "0 0 0", "1 0 0x"}), 12, std::nullopt}),
    [](const ::testing::TestParamInfo<EnhCase>& row) { return row.param.name; });

}  // namespace
}  // namespace scarpix

namespace scarpix {
namespace {

// One contour line of 700 segments, handed over shuffled and with every
// third segment reversed: written back as one record of 701 vertices in
// order, from the open end that comes first in the file.
TEST(EnhLongLine, JoinedInOrderFromTheFirstOpenEnd) {
    constexpr int Segments = 700;
    std::vector<std::pair<int, int>> segments;  // vertex numbers along the line
    for (int k = 0; k < Segments; ++k) segments.emplace_back(k % 3 == 0 ? k + 1 : k, k % 3 == 0 ? k : k + 1);
    std::mt19937 random(12);
    std::shuffle(segments.begin(), segments.end(), random);

    std::vector<std::string> lines = {"XYZ"};
    int firstOpenEnd = -1;  // the vertex (0 or 700) whose point comes first
    for (const auto& [a, b] : segments) {
        for (const int vertex : {a, b}) {
            lines.push_back(std::to_string(vertex) + " 0 5");
            if (firstOpenEnd < 0 && (vertex == 0 || vertex == Segments)) firstOpenEnd = vertex;
        }
    }
    std::string points;
    for (const std::string& line : lines) points += line + "\r\n";
    std::string expected;
    for (int k = 0; k <= Segments; ++k) {
        const int vertex = firstOpenEnd == 0 ? k : Segments - k;
        expected += " (" + Field(std::to_string(vertex) + ".000000") + " " + Field("0.000000") + " " +
                    Field("5.000000") + ")";
    }

    ExchangeDir dir;
    ASSERT_EQ(RunCommand(dir, "ENH 1400 0", {{"SCARPIX.XYZ", points}}).exitCode, 0);
    EXPECT_EQ(ReadBytes(dir / "SCARPIX.XYZ"), EmptyHeader + expected + "\r\n");
}

}  // namespace
}  // namespace scarpix
