// TIN seen from the host: the triangle file and the command file it leaves,
// byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::CommandFileAfter;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;

using testing::Field;

// A triangle record from the nine numbers as they appear: x, y, z of each
// corner; the ")" follows the ninth field directly.
std::string Triangle(std::initializer_list<std::string_view> numbers) { return testing::FieldRecord(numbers); }

constexpr std::string_view Stars = "***************";

// The three points in their one counter-clockwise order, starting with the
// point that comes last in x.
const std::string OneTriangle = Triangle(
    {"10.000000", "0.000000", "2.000000", "0.000000", "5.000000", "3.000000", "0.000000", "0.000000", "1.000000"});

// Longer than any result below, so that leftovers of it would show.
const std::string OldTriangles = Records({std::string(300, '#')});

// How a run ends: Completes, ends with the silent stop, or the number of
// its failure report.
constexpr int Completes = testing::Completes;
constexpr int EndsSilently = -1;

struct TinCase {
    const char* name;
    std::string command;
    std::optional<std::string> points;        // nothing: no point file
    std::optional<std::string> oldTriangles;  // nothing: no triangle file before the run
    int ending;
    std::optional<std::string> triangles;  // nothing: no triangle file after the run
};

void PrintTo(const TinCase& c, std::ostream* os) { *os << c.name; }

class TinRun : public ::testing::TestWithParam<TinCase> {};

TEST_P(TinRun, LeavesTheTriangleFile) {
    const TinCase& c = GetParam();
    ExchangeDir dir;
    const testing::RunResult run =
        RunCommand(dir, c.command, {{"SCARPIX.XYZ", c.points}, {"SCARPIX.3DF", c.oldTriangles}});

    if (c.ending == EndsSilently) {
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
    } else {
        testing::ExpectEnding(run, c.ending);
    }
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), CommandFileAfter(c.command, c.ending == Completes));
    ASSERT_EQ(std::filesystem::exists(dir / "SCARPIX.3DF"), c.triangles.has_value());
    if (c.triangles) {
        EXPECT_EQ(ReadBytes(dir / "SCARPIX.3DF"), *c.triangles);
    }
    if (c.points) {
        EXPECT_EQ(ReadBytes(dir / "SCARPIX.XYZ"), *c.points);
    }
}

// Point 1 is the far corner, points 2 .. 99 are the same point, point 100 the
// third corner; a 101st point would add triangles if it were read.
std::string HundredAndOnePoints() {
    std::string file = Records({"HUNDRED AND ONE", "10 0 2"});
    for (int k = 2; k <= 99; ++k) file += Records({"0 0 1"});
    return file + Records({"0 5 3", "20 20 9"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TinRun,
    ::testing::Values(
        TinCase{"ThreePoints", "TIN 50 0", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3"}), OldTriangles, Completes,
                OneTriangle},
        // Free format: commas, a point over two records, a blank record, extra numbers.
        TinCase{"PointsInFreeFormat", "TIN,50,0", Records({"", "0.0,0.0,1.0", "10", "0 2", "", "0 5 3 99 99"}),
                std::nullopt, Completes, OneTriangle},
        // The four corners lie on one circle: (1, 1) leaves the first triangle
        // standing, so the diagonal runs from (0, 1) to (1, 0).
        TinCase{"UnitSquare", "TIN 50 0", Records({"SQUARE", "0 0 5", "0 1 6", "1 0 7", "1 1 8"}), OldTriangles,
                Completes,
                Triangle({"1.000000", "0.000000", "7.000000", "0.000000", "1.000000", "6.000000", "0.000000",
                          "0.000000", "5.000000"}) +
                    Triangle({"1.000000", "1.000000", "8.000000", "0.000000", "1.000000", "6.000000", "1.000000",
                              "0.000000", "7.000000"})},
        TinCase{"OnlyTheHeader", "TIN 50 0", Records({"XYZ"}), OldTriangles, Completes, OldTriangles},
        TinCase{"TwoPointsCreateAnEmptyFile", "TIN 50 0", Records({"XYZ", "0 0 1", "10 0 2"}), std::nullopt,
                Completes, ""},
        TinCase{"PointsOnOneLineKeepTheOldFile", "TIN 50 0", Records({"XYZ", "0 0 1", "1 0 2", "2 0 3"}),
                OldTriangles, Completes, OldTriangles},
        TinCase{"OnePointStopsSilently", "TIN 50 0", Records({"XYZ", "3 4 5"}), OldTriangles, EndsSilently,
                OldTriangles},
        TinCase{"CopiesOfOnePointStopSilently", "TIN 50 0", Records({"XYZ", "3 4 5", "3 4 6", "3 4 7"}),
                std::nullopt, EndsSilently, std::nullopt},
        TinCase{"OnlyTheFirstHundredPoints", "TIN 50 0", HundredAndOnePoints(), OldTriangles, Completes,
                OneTriangle},
        TinCase{"IncompleteLastPointDropped", "TIN 50 0", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3", "20 20"}),
                OldTriangles, Completes, OneTriangle},
        // (10, 0) twice: the later one is the corner, with its height 7.
        TinCase{"CoincidentPointsKeepTheLast", "TIN 50 0", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3", "10 0 7"}),
                OldTriangles, Completes,
                Triangle({"10.000000", "0.000000", "7.000000", "0.000000", "5.000000", "3.000000", "0.000000",
                          "0.000000", "1.000000"})},
        // 8 digits before the point fit a 15.6 field, 7 with a minus sign.
        TinCase{"NumbersTooWideForTheField", "TIN 50 0",
                Records({"XYZ", "0 0 1.0E8", "10 0 99999999", "0 5 -1.0E7", "0 -7 -9999999"}), OldTriangles,
                Completes,
                Triangle({"10.000000", "0.000000", "99999999.000000", "0.000000", "5.000000", Stars, "0.000000",
                          "0.000000", Stars}) +
                    Triangle({"10.000000", "0.000000", "99999999.000000", "0.000000", "0.000000", Stars, "0.000000",
                              "-7.000000", "-9999999.000000"})},
        TinCase{"FarCornerTooWideForTheField", "TIN 50 0", Records({"XYZ", "0 0 1", "1.0E8 0 2", "0 5 3"}),
                OldTriangles, Completes,
                Triangle({Stars, "0.000000", "2.000000", "0.000000", "5.000000", "3.000000", "0.000000", "0.000000",
                          "1.000000"})},
        TinCase{"NoPointFile", "TIN 50 0", std::nullopt, OldTriangles, 2, OldTriangles},
        TinCase{"EmptyPointFile", "TIN 50 0", "", OldTriangles, 10, OldTriangles},
        TinCase{"PointThatIsNotANumber", "TIN 50 0", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3x"}), OldTriangles,
                12, OldTriangles},
        TinCase{"CountMissing", "TIN", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3"}), OldTriangles, 10,
                OldTriangles}),
    [](const ::testing::TestParamInfo<TinCase>& row) { return row.param.name; });

TEST(TinGrid, HundredGridPointsGive162Triangles) {
    ExchangeDir dir;
    std::string points = Records({"GRID"});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) points += Records({std::to_string(i) + " " + std::to_string(j) + " 1"});
    }
    ASSERT_EQ(RunCommand(dir, "TIN 100 0", {{"SCARPIX.XYZ", points}}).exitCode, 0);

    const std::string triangles = ReadBytes(dir / "SCARPIX.3DF");
    ASSERT_EQ(triangles.size(), 162u * 147u);
    for (std::size_t at = 0; at < triangles.size(); at += 147) {
        const std::string record = triangles.substr(at, 147);
        EXPECT_EQ(record.front(), '(');
        EXPECT_EQ(record.substr(144), ")\r\n");
        EXPECT_EQ(record.substr(33, 15), Field("1.000000")) << "height of the first corner";
    }
}

}  // namespace
}  // namespace scarpix
