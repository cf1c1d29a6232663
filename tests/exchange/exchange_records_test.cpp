#include "exchange/exchange_records.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

struct RecordsFixture : ::testing::Test {
    testing::ExchangeDir dir;
    std::string Path(const char* name) { return (dir / name).string(); }
};

using TriangleRecordReading = RecordsFixture;

TEST_F(TriangleRecordReading, ReadersFormWithLabel) {
    testing::WriteBytes(dir / "T", testing::Records({
                                       "(0 0 1 10 0 2 0 10 3 \"TOP\")",
                                       "(1,2,3,4,5,6,7,8,9, \"a\"b\" junk)",
                                       "(1 2 3 4 5 6 7 8 9 \"only one quote",
                                   }));
    InputFile file(Path("T"));
    Triangle<float> t{};
    std::string label;
    ASSERT_TRUE(ReadTriangleRecord(file, t, label));
    EXPECT_EQ(t.p1.z, 1.0f);
    EXPECT_EQ(t.p2.x, 10.0f);
    EXPECT_EQ(t.p3.y, 10.0f);
    EXPECT_EQ(t.p3.z, 3.0f);
    EXPECT_EQ(label, "TOP" + std::string(27, ' '));
    ASSERT_TRUE(ReadTriangleRecord(file, t, label));
    EXPECT_EQ(t.p3.z, 9.0f);
    EXPECT_EQ(label, "a\"b" + std::string(27, ' '));  // first to last double quote
    ASSERT_TRUE(ReadTriangleRecord(file, t, label));
    EXPECT_EQ(label, std::string(30, ' '));
    EXPECT_FALSE(ReadTriangleRecord(file, t, label));
}

TEST_F(TriangleRecordReading, MalformedRecordsAreFailures) {
    struct Case {
        const char* record;
        FailureKind kind;
    };
    const Case cases[] = {
        {"(1 2 3 4 5 6 7 8)", FailureKind::NoSeparatorAfterNumber},
        {"(1 2 3 4 5 6 7 8 ", FailureKind::EndOfInput},
        {"(      0.000000       0.000000       1.000000      10.000000       0.000000       2.000000"
         "       0.000000      10.000000       3.000000)",
         FailureKind::NoSeparatorAfterNumber},  // exactly as the triangle writers lay it out
        {"", FailureKind::EndOfInput},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(dir / "T", testing::Records({"(1 2 3 4 5 6 7 8 9 )", c.record}));
        InputFile file(Path("T"));
        Triangle<double> t{};
        ASSERT_TRUE(ReadTriangleRecord(file, t));
        if (const auto failure = testing::FailureOf([&] { ReadTriangleRecord(file, t); })) {
            EXPECT_EQ(failure->kind, c.kind) << c.record;
            EXPECT_EQ(failure->file, Path("T"));
        }
    }
}

TEST_F(RecordsFixture, CommandLineIsCutOrPaddedTo1024) {
    testing::WriteBytes(dir / "C", std::string(1500, 'x') + "\r\nsecond\r\n");
    InputFile file(Path("C"));
    EXPECT_EQ(ReadCommandLine(file), std::string(1024, 'x'));
    testing::WriteBytes(dir / "D", "TIN 5 0");
    InputFile shorter(Path("D"));
    EXPECT_EQ(ReadCommandLine(shorter), "TIN 5 0" + std::string(1017, ' '));
    testing::WriteBytes(dir / "E", "");
    InputFile empty(Path("E"));
    EXPECT_THROW(ReadCommandLine(empty), FailureReport);
}

TEST_F(RecordsFixture, PointFileWithLfLineEndsIsOneHeaderRecord) {
    testing::WriteBytes(dir / "P", "XYZ\n1 2 3\n4 5 6\n");
    InputFile file(Path("P"));
    SkipHeaderRecord(file);
    double x = 0, y = 0, z = 0;
    EXPECT_FALSE(ReadPointRecord(file, x, y, z));
    testing::WriteBytes(dir / "Q", "");
    InputFile empty(Path("Q"));
    EXPECT_THROW(SkipHeaderRecord(empty), FailureReport);
}

TEST_F(RecordsFixture, WrittenRecordLayouts) {
    {
        OutputFile file(Path("W"));
        WriteTriangleRecord(file, Triangle<double>{{10, 0, 2}, {0, 5, 3}, {0, 0, 1}});
        WriteSegmentRecord(file, {5, 0, 5}, {2.5, 2.5, 5});
        WriteXyzHeaderRecord(file);
        WritePointRecord(file, 1.0f, -2.5f, 1e9f);
        WritePolylineVertex(file, {1, 2, 3});
        WritePolylineVertex(file, {-4, 5, 123456789});
        EndRecord(file);
        CloseFile(file);
        CommitOutputFiles();
    }
    EXPECT_EQ(testing::ReadBytes(dir / "W"),
              testing::Records({
                  "(      10.000000        0.000000        2.000000        0.000000        "
                  "5.000000        3.000000        0.000000        0.000000        1.000000)",
                  "(       5.000000        0.000000        5.000000"
                  "        2.500000        2.500000        5.000000)",
                  "XYZ",
                  "       1.000000       -2.500000 ***************",
                  " (        1.000000         2.000000         3.000000)"
                  " (       -4.000000         5.000000 123456789.000000)",
              }));
}

TEST(VolumeResult, OverwritesFromTheLastNonBlankCharacter) {
    std::string line = "VOL 10 0 0 10 10 1 'TOP' 0";
    const std::size_t flagAt = line.size();
    line.resize(CommandLineLength, ' ');
    WriteVolumeResult(line, 2.5f, -1234.5f);
    EXPECT_EQ(line.substr(flagAt - 1, 34), "          2.500       -1234.500 0 ");
    EXPECT_EQ(LastNonBlank(line), flagAt + 32);

    std::string full(CommandLineLength, ' ');
    full[992 - 1] = '0';
    WriteVolumeResult(full, 0, 0);
    EXPECT_EQ(full.size(), CommandLineLength);
    EXPECT_EQ(full.back(), '0');
    std::string overfull(CommandLineLength, ' ');
    overfull[993 - 1] = '0';
    EXPECT_THROW(WriteVolumeResult(overfull, 0, 0), FailureReport);
}

}  // namespace
}  // namespace scarpix
