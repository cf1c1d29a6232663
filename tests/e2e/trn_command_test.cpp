// TRN seen from the host: the triangle file rewritten as a regular grid of
// triangles, or left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::ExchangeDir;
using testing::ExpectFailureWithFilesUntouched;
using testing::FlaggedCommand;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;

// The plane z = x + y over the square (0, 0) .. (10, 10), in two triangles.
const std::string Square = Records({"(0 0 0 10 0 10 10 10 20 )", "(0 0 0 10 10 20 0 10 10 )"});

// A whole number in a fixed 15.6 field.
std::string Field(int value) {
    const std::string text = std::to_string(value) + ".000000";
    return std::string(15 - text.size(), ' ') + text;
}

struct Node {
    int x;
    int y;
    int z;
};

// A 145-character triangle record as TRN writes it, without its record end.
std::string TriangleText(Node a, Node b, Node c) {
    std::string text = "(";
    for (const Node& corner : {a, b, c}) {
        text += Field(corner.x) + " " + Field(corner.y) + " " + Field(corner.z) + " ";
    }
    text.back() = ')';
    return text;
}

std::vector<std::string> SplitRecords(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        records.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "bytes after the last record end";
    return records;
}

struct TrnRun {
    testing::RunResult result;
    std::string triangles;
    std::string command;
};

TrnRun RunTrn(const std::string& command, const std::string& triangles) {
    ExchangeDir dir;
    TrnRun run{RunCommand(dir, command, {{"SCARPIX.3DF", triangles}}), ReadBytes(dir / "SCARPIX.3DF"),
               ReadBytes(dir / "SCXCMD")};
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.command, FlaggedCommand(command));
    return run;
}

// Nodes 1, 3, 5, 7, 9 in x and y: 16 cells, 32 triangles, each cell
// lower-right then upper-left along the diagonal (xl, ylow) - (xr, yhigh).
TEST(TrnCommand, ResamplesThePlaneOnTheGrid) {
    const TrnRun run = RunTrn("TRN 2 1 1 9 9 2 0", Square);
    const std::vector<std::string> records = SplitRecords(run.triangles);
    ASSERT_EQ(records.size(), 32u);
    EXPECT_EQ(records[0], TriangleText({1, 1, 2}, {3, 1, 4}, {3, 3, 6}));
    EXPECT_EQ(records[1], TriangleText({1, 1, 2}, {3, 3, 6}, {1, 3, 4}));
    EXPECT_EQ(records[2], TriangleText({3, 1, 4}, {5, 1, 6}, {5, 3, 8}));
    EXPECT_EQ(records[8], TriangleText({1, 3, 4}, {3, 3, 6}, {3, 5, 8}));
    EXPECT_EQ(records[31], TriangleText({7, 7, 14}, {9, 9, 18}, {7, 9, 16}));
    EXPECT_EQ(run.result.out, "");
}

struct SameGridCase {
    const char* name;
    std::string command;
    std::string triangles;
};

void PrintTo(const SameGridCase& c, std::ostream* os) { *os << c.name; }

class SameGrid : public ::testing::TestWithParam<SameGridCase> {};

// Each case gives the 32 records of the plane case above.
TEST_P(SameGrid, WritesTheSameRecords) {
    const SameGridCase& c = GetParam();
    const std::string expected = RunTrn("TRN 2 1 1 9 9 2 0", Square).triangles;
    EXPECT_EQ(RunTrn(c.command, c.triangles).triangles, expected);
}

std::string FarTriangles(int count) {
    std::string records;
    for (int i = 0; i < count; ++i) records += Records({"(100 100 0 110 100 0 100 110 0 )"});
    return records;
}

INSTANTIATE_TEST_SUITE_P(TrnCommand, SameGrid,
                         ::testing::Values(
                             // The column at x = -1 has no height: every cell touching it is skipped.
                             SameGridCase{"ColumnOutside", "TRN 2 -1 1 9 9 2 0", Square},
                             // N = 5 gives 15 slots: the malformed 16th record is never read.
                             SameGridCase{"ReadsAtMostNPlusTen", "TRN 5 1 1 9 9 2 0",
                                          FarTriangles(13) + Square + Records({"(1 2 3)"})},
                             // The largest N obtains storage only for the triangles read.
                             SameGridCase{"LargestCount", "TRN 2147483647 1 1 9 9 2 0", Square}));

struct UnchangedCase {
    const char* name;
    std::string command;
};

void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }

class NothingWritten : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(NothingWritten, TriangleFileKeepsTheInput) {
    EXPECT_EQ(RunTrn(GetParam().command, Square).triangles, Square);
}

INSTANTIATE_TEST_SUITE_P(TrnCommand, NothingWritten,
                         ::testing::Values(UnchangedCase{"OneColumn", "TRN 2 1 1 2 9 2 0"},
                                           UnchangedCase{"OneRow", "TRN 2 1 1 9 2 2 0"},
                                           UnchangedCase{"WhollyOutside", "TRN 2 20 20 30 30 2 0"}));

// Step 1 over the square: 64 full cells, 8 to a row. The 51st cell (row
// ylow = 7, cell xl = 3) begins with 100 records and adds two; no later
// cell adds any.
TEST(TrnCommand, FullCellsStopAfter102Records) {
    const std::vector<std::string> records = SplitRecords(RunTrn("TRN 2 1 1 9 9 1 0", Square).triangles);
    ASSERT_EQ(records.size(), 102u);
    EXPECT_EQ(records[100], TriangleText({3, 7, 10}, {4, 7, 11}, {4, 8, 12}));
    EXPECT_EQ(records[101], TriangleText({3, 7, 10}, {4, 8, 12}, {3, 8, 11}));
}

// One triangle carries z = x + y where x <= y. Nodes x = -5 .. 3, y = 0 ..
// 8, step 1: in the row at ylow = r a cell with xl < r gives two triangles,
// the cell xl = r only its upper-left one. Rows 0 .. 5 give 11, 13, 15, 16,
// 16 and 16 (87 in all); in row 6 the seven cells xl = -5 .. 1 reach 101, so
// the cell xl = 2 begins with 101 and writes nothing, though it is full.
TEST(TrnCommand, LimitIsTestedOncePerCell) {
    const std::vector<std::string> records =
        SplitRecords(RunTrn("TRN 1 -5 0 3 8 1 0", Records({"(-100 -100 -200 100 100 200 -100 100 0 )"})).triangles);
    ASSERT_EQ(records.size(), 101u);
    EXPECT_EQ(records[0], TriangleText({-5, 0, -5}, {-4, 0, -4}, {-4, 1, -3}));
    EXPECT_EQ(records[100], TriangleText({1, 6, 7}, {2, 7, 9}, {1, 7, 8}));
}

// The second triangle of the square listed clockwise is reported and left
// out: nodes above the diagonal have no height. Below it the cells of the
// grid 1 .. 9 give 10 lower-right and 6 upper-left triangles.
TEST(TrnCommand, ClockwiseTriangleReportedAndSkipped) {
    const TrnRun run =
        RunTrn("TRN 2 1 1 9 9 2 0", Records({"(0 0 0 10 0 10 10 10 20 )", "(0 0 0 0 10 10 10 10 20 )"}));
    EXPECT_EQ(run.result.out,
              "\r\nTRIANGLE            2 HAD DUPLICATE OR MISSING NODES"
              "\r\nOR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED\r\n");
    const std::vector<std::string> records = SplitRecords(run.triangles);
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records[0], TriangleText({1, 1, 2}, {3, 1, 4}, {3, 3, 6}));
    EXPECT_EQ(records[1], TriangleText({3, 1, 4}, {5, 1, 6}, {5, 3, 8}));
    EXPECT_EQ(records[2], TriangleText({3, 1, 4}, {5, 3, 8}, {3, 3, 6}));
}

struct FailureCase {
    const char* name;
    std::string command;
    std::string triangles;
    int failure;        // the number the failure report shows
    const char* words;  // what the failure report says is wrong
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class TrnFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TrnFailure, ReportedWithFilesUntouched) {
    const FailureCase& c = GetParam();
    ExpectFailureWithFilesUntouched(c.command, {{"SCARPIX.3DF", c.triangles}}, c.failure, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    TrnCommand, TrnFailure,
    ::testing::Values(FailureCase{"ZeroStep", "TRN 2 1 1 9 9 0 0", Square, 40, "grid step"},
                      FailureCase{"NegativeStep", "TRN 2 1 1 9 9 -2 0", Square, 40, "grid step"},
                      FailureCase{"EndAStepBelowStart", "TRN 2 9 1 1 9 2 0", Square, 40, "below its start in x"},
                      FailureCase{"TooManyColumns", "TRN 2 0 0 1E9 1 1E-3 0", Square, 40, "too many nodes in x"},
                      FailureCase{"NoTriangleSlot", "TRN -10 1 1 9 9 2 0", Square, 40, "below -9"},
                      // A record as TRN itself writes it: ")" directly after the ninth number.
                      FailureCase{"RecordAsWritten", "TRN 2 1 1 9 9 2 0", Records({"(0 0 0 10 0 10 10 10 20)"}), 12,
                                  "SCARPIX.3DF"}));

}  // namespace
}  // namespace scarpix
