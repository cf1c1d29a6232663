// VOL seen from the host: the difference grid in the point file and the two
// volumes in the written-back command file.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::ExchangeDir;
using testing::ExpectFailureWithFilesUntouched;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;
using testing::WrittenBackCommand;

const std::string OldPoints = Records({"OLD", "1 2 3"});

std::string RightJustified(const std::string& text, std::size_t width = 15) {
    return std::string(width - text.size(), ' ') + text;
}

// A 47-character point record of whole numbers, fixed 15.6 fields.
std::string PointText(int x, int y, int z) {
    const auto field = [](int v) { return RightJustified(std::to_string(v) + ".000000"); };
    return field(x) + " " + field(y) + " " + field(z);
}

// The volume result as it stands after the driver has set the flag.
std::string Volumes(const std::string& positive, const std::string& negative) {
    return RightJustified(positive) + " " + RightJustified(negative) + " 1";
}

// First surface "TOP": z = x over the square (0, 0) .. (10, 10) and z = 7
// over a triangle right of it. Second surface: z = y + 4 below the diagonal
// (no label), z = y + 1 above it (label "top", which differs from "TOP"),
// and z = -50 right of the square (empty label).
const std::string TwoSurfaces = Records({
    "(0 0 0 10 0 10 10 10 10 \"TOP\")",
    "(0 0 0 10 10 10 0 10 0 \"TOP\")",
    "(0 0 4 10 0 4 10 10 14 )",
    "(0 0 1 10 10 11 0 10 11 \"top\")",
    "(10 0 -50 20 0 -50 20 10 -50 \"\")",
    "(10 0 7 20 10 7 10 10 7 \"TOP\")",
});

// Every label is compared in all 30 characters: only the last triangle
// belongs to 'TOP SOIL'. The second pass takes the first triangle of the
// other surface (z = 0), so the difference is 5 at both nodes.
const std::string SoilLabels = Records({
    "(-100 -100 0 100 -100 0 0 100 0 )",
    "(-100 -100 7 100 -100 7 0 100 7 \"top soil\")",
    "(-100 -100 9 100 -100 9 0 100 9 \" TOP SOIL\")",
    "(-100 -100 5 100 -100 5 0 100 5 \"TOP SOIL\")",
});

struct VolCase {
    const char* name;
    std::string command;
    std::string triangles;
    std::string points;       // the expected point file
    std::string writtenBack;  // the expected command line, before its padding
};

void PrintTo(const VolCase& c, std::ostream* os) { *os << c.name; }

class VolCommand : public ::testing::TestWithParam<VolCase> {};

TEST_P(VolCommand, WritesDifferencesAndVolumes) {
    const VolCase& c = GetParam();
    ExchangeDir dir;
    const testing::RunResult run =
        RunCommand(dir, c.command, {{"SCARPIX.3DF", c.triangles}, {"SCARPIX.XYZ", OldPoints}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "SCARPIX.XYZ"), c.points);
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), WrittenBackCommand(c.writtenBack));
    EXPECT_EQ(ReadBytes(dir / "SCARPIX.3DF"), c.triangles);
    EXPECT_EQ(run.out, "");
}

// The long command ends with its flag at column 992, the last that leaves
// room for the 33 characters of the result.
const std::string LongCommand = "VOL 0 0 0 1 0 1 TOP" + std::string(972, ' ') + "0";

INSTANTIATE_TEST_SUITE_P(Cases, VolCommand,
                         ::testing::Values(
                             // Nodes x = 1, 5, 9, 13 and y = 1, 5, 9. In the second pass the start
                             // triangle carried from node to node decides the diagonal nodes: (1, 1)
                             // is found below it (z = 5), (5, 5) and (9, 9) above it. The column
                             // x = 13 lies in only one surface at each node: no value. Volumes:
                             // 16 x (0 + 4 + 0) and 16 x (-4 - 5 - 1 - 9 - 5 - 1).
                             VolCase{"TwoSurfaces", "VOL 6 1 1 13 9 4 TOP 0", TwoSurfaces,
                                     Records({"XYZ", PointText(1, 1, -4), PointText(5, 1, 0), PointText(9, 1, 4),
                                              PointText(1, 5, -5), PointText(5, 5, -1), PointText(9, 5, 0),
                                              PointText(1, 9, -9), PointText(5, 9, -5), PointText(9, 9, -1)}),
                                     "VOL 6 1 1 13 9 4 TOP " + Volumes("64.000", "-400.000")},
                             VolCase{"LabelsWithCaseAndBlanks", "VOL 4 0 0 1 0 1 'TOP SOIL' 0", SoilLabels,
                                     Records({"XYZ", PointText(0, 0, 5), PointText(1, 0, 5)}),
                                     "VOL 4 0 0 1 0 1 'TOP SOIL' " + Volumes("10.000", "0.000")},
                             VolCase{"EmptyTriangleFile", "VOL 0 0 0 10 10 1 TOP 0", "", Records({"XYZ"}),
                                     "VOL 0 0 0 10 10 1 TOP " + Volumes("0.000", "0.000")},
                             VolCase{"ResultEndsAtLastColumn", LongCommand, "", Records({"XYZ"}),
                                     LongCommand.substr(0, 991) + Volumes("0.000", "0.000")}));

struct FailureCase {
    const char* name;
    std::string command;
    int failure;        // the number the failure report shows
    const char* words;  // what the failure report says is wrong
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class VolFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VolFailure, ReportedWithFilesUntouched) {
    const FailureCase& c = GetParam();
    ExpectFailureWithFilesUntouched(c.command, {{"SCARPIX.3DF", TwoSurfaces}, {"SCARPIX.XYZ", OldPoints}},
                                    c.failure, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolFailure,
    ::testing::Values(FailureCase{"FlagAfterColumn992", "VOL 6 1 1 13 9 4 TOP" + std::string(972, ' ') + "0", 43,
                                  "no room for the volumes"},
                      FailureCase{"NegativeStep", "VOL 6 1 1 13 9 -4 TOP 0", 40, "grid step"},
                      FailureCase{"EndAStepBelowStart", "VOL 6 1 9 13 1 4 TOP 0", 40, "below its start in y"},
                      FailureCase{"NoTriangleSlot", "VOL -11 1 1 13 9 4 TOP 0", 40, "below -9"},
                      FailureCase{"LabelMissing", "VOL 6 1 1 13 9 4", 10, "SCXCMD"}));

}  // namespace
}  // namespace scarpix
