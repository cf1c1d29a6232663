// CON seen from the host: the contour file it leaves, byte for byte.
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
using testing::Completes;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;

using testing::Field;

// A segment record from the six numbers as they appear: x, y, z of each end.
std::string Segment(std::initializer_list<std::string_view> numbers) { return testing::FieldRecord(numbers); }

std::string Whole(int value) { return std::to_string(value) + ".000000"; }

const std::string OldContours = Records({"old contour line"});

struct ConCase {
    const char* name;
    std::string command;
    std::optional<std::string> triangles;    // nothing: no triangle file
    std::optional<std::string> oldContours;  // nothing: no contour file before the run
    int ending;                              // Completes, or the failure number
    std::optional<std::string> contours;     // nothing: no contour file after the run
};

void PrintTo(const ConCase& c, std::ostream* os) { *os << c.name; }

class ConRun : public ::testing::TestWithParam<ConCase> {};

TEST_P(ConRun, LeavesTheContourFile) {
    const ConCase& c = GetParam();
    ExchangeDir dir;
    const testing::RunResult run =
        RunCommand(dir, c.command, {{"SCARPIX.3DF", c.triangles}, {"SCXCONT.3DF", c.oldContours}});

    testing::ExpectEnding(run, c.ending);
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), CommandFileAfter(c.command, c.ending == testing::Completes));
    if (c.triangles) {
        EXPECT_EQ(ReadBytes(dir / "SCARPIX.3DF"), *c.triangles);
    }
    ASSERT_EQ(std::filesystem::exists(dir / "SCXCONT.3DF"), c.contours.has_value());
    if (c.contours) {
        EXPECT_EQ(ReadBytes(dir / "SCXCONT.3DF"), *c.contours);
    }
}

// 102 triangles, the k-th from (k, 0, 0) to (k, 1, 10) and (0, 0, 10): the
// level 10 runs through its second and third corner.
std::string ManyTriangles() {
    std::string file;
    for (int k = 1; k <= 102; ++k)
        file += "( " + std::to_string(k) + " 0 0 " + std::to_string(k) + " 1 10 0 0 10 )\r\n";
    return file;
}

std::string FirstHundredAndOneSegments() {
    std::string file;
    for (int k = 1; k <= 101; ++k)
        file += Segment({Whole(k), "1.000000", "10.000000", "0.000000", "0.000000", "10.000000"});
    return file;
}

// With dz = 1 the triangle (0, 0, 0), (8192, 0, 8192), (0, 8192, 8192) is
// cut at 8192 levels, level L from (L, 0) to (0, L); every edge parameter is
// a multiple of 1/8192, so all values are exact. The buffer of 5000 is
// written out once on the way.
std::string ManyLevelSegments() {
    std::string file;
    for (int level = 1; level <= 8192; ++level) {
        file += Segment({Whole(level), "0.000000", Whole(level), "0.000000", Whole(level), Whole(level)});
    }
    return file;
}

// A record exactly as TIN writes it: the ")" follows the ninth number.
std::string TinWrittenRecord() {
    std::string record = "(";
    for (std::string_view n : {"0.000000", "0.000000", "0.000000", "10.000000", "0.000000", "10.000000",
                               "10.000000", "10.000000", "20.000000"}) {
        record += Field(n) + " ";
    }
    record.back() = ')';
    return record + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConRun,
    ::testing::Values(
        // Levels 0 and 20 touch one corner each; 5, 10 and 15 cross it.
        ConCase{"ThreeLevelsOfOneTriangle", "CON 50 5 0", Records({"( 0 0 0 10 0 10 10 10 20 )"}), OldContours,
                Completes,
                Segment({"5.000000", "0.000000", "5.000000", "2.500000", "2.500000", "5.000000"}) +
                    Segment({"10.000000", "0.000000", "10.000000", "5.000000", "5.000000", "10.000000"}) +
                    Segment({"10.000000", "5.000000", "15.000000", "7.500000", "7.500000", "15.000000"})},
        ConCase{"CommasAndLabelInTheRecord", "CON,50,5,0", Records({"(0,0,0,10,0,10,10,10,20, \"TOP\")"}),
                std::nullopt, Completes,
                Segment({"5.000000", "0.000000", "5.000000", "2.500000", "2.500000", "5.000000"}) +
                    Segment({"10.000000", "0.000000", "10.000000", "5.000000", "5.000000", "10.000000"}) +
                    Segment({"10.000000", "5.000000", "15.000000", "7.500000", "7.500000", "15.000000"})},
        // Levels of 0.1 come by addition: the third above 0 is
        // 0.30000000000000004, above the corners at 0.3, so it gives nothing.
        // The crossings 6.666666666666668 are cut to 6.666666.
        ConCase{"LevelsByRepeatedAddition", "CON 50 0.1 0", Records({"( 0 0 0 10 0 0.3 0 10 0.3 )"}), OldContours,
                Completes,
                Segment({"3.333333", "0.000000", "0.100000", "0.000000", "3.333333", "0.100000"}) +
                    Segment({"6.666666", "0.000000", "0.200000", "0.000000", "6.666666", "0.200000"})},
        // Level 5 through two corners of each triangle: cut, not rounded; the
        // second gives ends with equal x and y and is not written; the third
        // has ends a tenth of a millionth apart, written with equal numbers.
        ConCase{"CutZeroLengthAndNearlyZeroLength", "CON 50 5 0",
                Records({"( 1.23456789 -1.23456789 5 0.9999999 -2.5 5 0 0 0 )", "( 1 1 5 1 1 5 0 0 0 )",
                         "( 2 2 5 2.0000001 2 5 0 0 0 )"}),
                std::nullopt, Completes,
                Segment({"1.234567", "-1.234567", "5.000000", "0.999999", "-2.500000", "5.000000"}) +
                    Segment({"2.000000", "2.000000", "5.000000", "2.000000", "2.000000", "5.000000"})},
        ConCase{"LevelTriangleOnALevel", "CON 50 5 0", Records({"( 0 0 5 10 0 5 0 10 5 )"}), OldContours, Completes,
                OldContours},
        ConCase{"TriangleBetweenTwoLevels", "CON 50 5 0", Records({"( 0 0 1 10 0 2 0 10 4 )"}), std::nullopt,
                Completes, ""},
        ConCase{"OnlyTheFirst101Triangles", "CON 50 10 0", ManyTriangles(), OldContours, Completes,
                FirstHundredAndOneSegments()},
        ConCase{"MoreSegmentsThanTheBufferHolds", "CON 50 1 0", Records({"( 0 0 0 8192 0 8192 0 8192 8192 )"}),
                OldContours, Completes, ManyLevelSegments()},
        ConCase{"EmptyTriangleFile", "CON 50 5 0", "", OldContours, Completes, OldContours},
        ConCase{"MissingTriangleFile", "CON 50 5 0", std::nullopt, OldContours, 2, OldContours},
        ConCase{"MissingTriangleFileCreatesNoContourFile", "CON 50 5 0", std::nullopt, std::nullopt, 2,
                std::nullopt},
        ConCase{"EightNumbers", "CON 50 5 0", Records({"( 0 0 0 10 0 10 10 10 20 )", "( 0 0 0 10 0 10 10 10 )"}),
                OldContours, 11, OldContours},
        ConCase{"EightNumbersContourFileStaysMissing", "CON 50 5 0", Records({"( 0 0 0 10 0 10 10 10 )"}),
                std::nullopt, 11, std::nullopt},
        ConCase{"RecordAsTinWritesIt", "CON 50 5 0", TinWrittenRecord(), OldContours, 12, OldContours},
        ConCase{"IntervalMissing", "CON 50", Records({"( 0 0 0 10 0 10 10 10 20 )"}), OldContours, 10, OldContours},
        ConCase{"ZeroInterval", "CON 50 0 0", Records({"( 0 0 0 10 0 10 10 10 20 )"}), std::nullopt, 40,
                std::nullopt},
        ConCase{"NegativeInterval", "CON 50 -5 0", Records({"( 0 0 0 10 0 10 10 10 20 )"}), OldContours, 40,
                OldContours},
        // Heights near 1e6 are about 1.2e-10 apart: 1e-11 added to a level
        // there leaves it unchanged.
        ConCase{"IntervalTooSmallForTheHeights", "CON 50 1e-11 0", Records({"( 0 0 0 10 0 1000000 0 10 5 )"}),
                OldContours, 40, OldContours}),
    [](const ::testing::TestParamInfo<ConCase>& row) { return row.param.name; });

TEST(ConFailure, MessageNamesTheInterval) {
    for (const char* command : {"CON 50 0 0", "CON 50 1e-11 0"}) {
        ExchangeDir dir;
        const testing::RunResult run =
            RunCommand(dir, command, {{"SCARPIX.3DF", Records({"( 0 0 0 10 0 1000000 0 10 5 )"})}});
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_NE(run.err.find("contour interval"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace scarpix
