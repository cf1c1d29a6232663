/*
 * Checks the record formats built on the file reader and writer: triangles with labels, points,
 * the command line, and the layouts written for the host. Readers are tested twice over, once on
 * files and once on text in memory, and the two ways must agree on record boundaries, values and
 * failures. Numbers go through free format reading, so empty items, repeats and slashes act inside
 * records too. The writers are compared byte by byte after closing and committing, and the volume
 * result is written into the command line in place.
 */
#include "exchange/exchange_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

// GoogleTest builds a new fixture object for each test, so files with the same short name in
// different tests do not meet.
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
    // The label is filled with blanks to 30 characters: 3 from TOP and 27 blanks.
    EXPECT_EQ(label, "TOP" + std::string(27, ' '));
    ASSERT_TRUE(ReadTriangleRecord(file, t, label));
    EXPECT_EQ(t.p3.z, 9.0f);
    EXPECT_EQ(label, "a\"b" + std::string(27, ' '));  // first to last double quote
    ASSERT_TRUE(ReadTriangleRecord(file, t, label));
    // One quote delimits nothing, so the label becomes blank; the text left from the record before
    // must not survive.
    EXPECT_EQ(label, std::string(30, ' '));
    EXPECT_FALSE(ReadTriangleRecord(file, t, label));
}

TEST_F(TriangleRecordReading, MalformedRecordsAreFailures) {
    struct Case {
        const char* record;
        FailureKind kind;
    };
    // The closing parenthesis is no separator. Directly after a number it is a failure, even after
    // the ninth, while a record that stops after a blank simply runs out of input. An empty record
    // is a failure as well, unlike the end of the file, where the reader returns false.
    const Case cases[] = {
        {"(1 2 3 4 5 6 7 8)", FailureKind::NoSeparatorAfterNumber},
        {"(1 2 3 4 5 6 7 8 ", FailureKind::EndOfInput},
        {"(      0.000000       0.000000       1.000000      10.000000       0.000000       2.000000"
         "       0.000000      10.000000       3.000000)",
         FailureKind::NoSeparatorAfterNumber},  // exactly as the triangle writers lay it out
        {"", FailureKind::EndOfInput},
    };
    for (const Case& c : cases) {
        // The first record has a blank before its parenthesis and must read well, which shows that
        // a failure stems from the second record and not from opening or from the file as a whole.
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

// The records of bytes in memory are those the file reader takes from a
// file of the same bytes, also where a CR ends the file reader's buffer of
// 2^16 bytes and the byte it skips lies in the next.
TEST_F(RecordsFixture, SplitterTakesTheFileReadersRecords) {
    // With 65535 characters before it, the CR is the last byte of the first buffer and its LF the
    // first of the next. One more x moves the CR itself into the second buffer, and the case
    // without an LF leaves no byte to skip at all.
    const std::string full(65535, 'x');
    const struct {
        std::string bytes;
        std::vector<std::string> records;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nlast", {"a", "last"}},
        {"one\ntwo\n", {"one\ntwo\n"}},
        {"a\rXb\r\n", {"a", "b"}},
        {"a\r\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\r", {"a"}},
        {"a\r\x1a", {"a"}},  // the byte 26 after a CR is skipped unseen
        {"a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
        {"\r\n\x1a"
         "c",
         {""}},
        {"", {}},
        {"\x1a"
         "abc",
         {}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {full + "\r\ny", {full, "y"}},
        {full + "x\r\ny\r\n", {full + "x", "y"}},
        {full + "\r", {full}},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters, so that a failing case with 65535 of them does not flood the
        // message.
        const std::string name = ::testing::PrintToString(c.bytes.substr(0, 20));
        RecordSplitter splitter{c.bytes};
        std::vector<std::string> split;
        while (const std::optional<std::string_view> record = NextRecord(splitter)) split.emplace_back(*record);
        EXPECT_EQ(split, c.records) << name;
        // Asking again after the end must give no record again, not restart or read on.
        EXPECT_FALSE(NextRecord(splitter)) << name;

        // The same file is rewritten for each case; the InputFile of the case before is already
        // destroyed, since it lives inside the loop body.
        testing::WriteBytes(dir / "R", c.bytes);
        InputFile file(Path("R"));
        std::vector<std::string> read;
        std::string record;
        while (ReadRecord(file, record)) read.push_back(record);
        EXPECT_EQ(read, c.records) << name;
    }
}

// One triangle record's text: nine numbers within the 200 characters after
// the first one, the label between the first and the last double quote
// there; what lies beyond is never looked at.
TEST(ParseTriangleRecord, NineNumbersAndTheLabelOfOneRecord) {
    const std::string beyond = "(1 2 3 4 5 6 7 8 9" + std::string(183, ' ') + "\"FAR\" 10";
    // The text up to the 9 has 18 characters, and 183 blanks follow, which puts the quote at index
    // 201. Index 0 is the character passed over, so the window covers 1 to 200.
    ASSERT_EQ(beyond.find('"'), 201u);  // the first character after the 200
    const struct {
        std::string record;
        Triangle<float> triangle;
        std::string label;
    } cases[] = {
        {"(0 0 1 10 0 2 0 10 3 \"TOP\")", {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}}, "TOP"},
        {"X1,2,3,4,5,6,7,8,9, \"a\"b\" junk)", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, "a\"b"},
        {"(9 8 7 3*0.5 1 2 3 \"one quote", {{9, 8, 7}, {0.5f, 0.5f, 0.5f}, {1, 2, 3}}, ""},
        {beyond, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, ""},
    };
    // The first character is passed over whatever it is, an X as well as a parenthesis. In the
    // third case 3*0.5 supplies the fourth to sixth numbers, so seven written items give nine
    // values.
    for (const auto& c : cases) {
        Triangle<float> t{};
        std::string label;
        ParseTriangleRecord(c.record, t, label, "T");
        EXPECT_EQ(label, c.label + std::string(30 - c.label.size(), ' ')) << c.record;
        const float got[] = {t.p1.x, t.p1.y, t.p1.z, t.p2.x, t.p2.y, t.p2.z, t.p3.x, t.p3.y, t.p3.z};
        const float want[] = {c.triangle.p1.x, c.triangle.p1.y, c.triangle.p1.z, c.triangle.p2.x, c.triangle.p2.y,
                              c.triangle.p2.z, c.triangle.p3.x, c.triangle.p3.y, c.triangle.p3.z};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << c.record << " number " << i + 1;
        Triangle<double> wide{};
        ParseTriangleRecord(c.record, wide, "T");
        // The overload without a label must take the same numbers; the ninth comes out right only
        // if the eight before it were consumed alike.
        EXPECT_EQ(wide.p3.z, double(c.triangle.p3.z)) << c.record;
    }
    // The ninth number beyond the 200 characters is missing.
    const std::pair<std::string, FailureKind> failures[] = {
        {"(1 2 3 4 5 6 7 8" + std::string(185, ' ') + "9", FailureKind::EndOfInput},
        {"(1 2 3 4 5 6 7 8 x", FailureKind::MalformedNumber},
        {"", FailureKind::EndOfInput},
    };
    // In the first case 16 characters and 185 blanks put the 9 at index 201, one past the window,
    // so the input ends after eight numbers.
    for (const auto& failing : failures) {
        const std::string& record = failing.first;
        const auto failure = testing::FailureOf([&] {
            Triangle<double> t{};
            ParseTriangleRecord(record, t, "SCARPIX.3DF");
        });
        ASSERT_TRUE(failure) << record;
        // No file is opened here: the name passed in is what the failure reports.
        EXPECT_EQ(failure->file, "SCARPIX.3DF") << record;
        EXPECT_EQ(failure->kind, failing.second) << record;
    }
}

// A point read record by record gives what one read over the records gives
// with a blank for each record end: empty items, commas at either end of a
// record, repeats, a slash, records that end the point early.
TEST(ParsePointRecord, RecordByRecordAsOneReadOverTheRecords) {
    const struct {
        std::vector<std::string> records;
        std::size_t itemsDone;  // after the last record read: at a slash, the items before it
    } cases[] = {
        {{"1 2 3 4"}, 3},      {{"1", "2", "3"}, 3}, {{"1,", ",2 3"}, 3}, {{"1", ",2,3"}, 3},
        {{"1,", "", ",2"}, 3}, {{",", "2 3"}, 3},    {{"1 2*"}, 3},       {{"", "", "1 2 3"}, 3},
        {{"1 /", "5 6"}, 1},   {{"1", "2*7"}, 3},    {{"1,,", "2"}, 3},   {{"1 2"}, 2},
        {{"1", ""}, 1},        {{"1,"}, 1},          {{"3*"}, 3},         {{"1", "2 /"}, 2},
    };
    for (const auto& c : cases) {
        // The start value -1 occurs in no record, so it shows which items were left untouched.
        double x = -1, y = -1, z = -1;
        // Carries the state from one record to the next, including whether a comma has already
        // ended the last item. After "1," the comma that opens ",2 3" makes an empty item, giving
        // 1, -1, 2; after "1" the comma of ",2,3" merely ends that item, giving 1, 2, 3.
        FreeFormatProgress progress;
        ReadOutcome outcome = ReadOutcome::EndOfInput;
        std::string joined;
        for (const std::string& record : c.records) {
            joined += record + " ";
            // Once the point is complete, later records are not parsed but still joined, since the
            // single read has to stop at the same place by itself.
            if (outcome == ReadOutcome::EndOfInput) outcome = ParsePointRecord(record, x, y, z, progress, "P");
        }
        double ex = -1, ey = -1, ez = -1;
        const ReadOutcome expected = ReadFreeFormat(joined, {&ex, &ey, &ez}, "P");
        const std::string name = c.records.front() + " | " + c.records.back();
        EXPECT_EQ(outcome, expected) << name;
        EXPECT_EQ(x, ex) << name;
        EXPECT_EQ(y, ey) << name;
        EXPECT_EQ(z, ez) << name;
        EXPECT_EQ(progress.itemsDone, c.itemsDone) << name;
    }
}

TEST_F(RecordsFixture, CommandLineIsCutOrPaddedTo1024) {
    testing::WriteBytes(dir / "C", std::string(1500, 'x') + "\r\nsecond\r\n");
    InputFile file(Path("C"));
    EXPECT_EQ(ReadCommandLine(file), std::string(1024, 'x'));
    // A new name is needed because the first InputFile is still open and would hold its file.
    testing::WriteBytes(dir / "D", "TIN 5 0");
    InputFile shorter(Path("D"));
    EXPECT_EQ(ReadCommandLine(shorter), "TIN 5 0" + std::string(1017, ' '));
    testing::WriteBytes(dir / "E", "");
    InputFile empty(Path("E"));
    // A file without any record is a failure here, not a false result as with ReadRecord.
    EXPECT_THROW(ReadCommandLine(empty), FailureReport);
}

TEST_F(RecordsFixture, PointFileWithLfLineEndsIsOneHeaderRecord) {
    testing::WriteBytes(dir / "P", "XYZ\n1 2 3\n4 5 6\n");
    InputFile file(Path("P"));
    // A lone LF does not end a record, so the header skipped here is the whole file and no point
    // remains.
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
        // The fields are 15 wide with a blank between them. 1e9 with six decimals needs 17
        // characters, so its field is filled with asterisks.
        WritePointRecord(file, 1.0f, -2.5f, 1e9f);
        WritePolylineVertex(file, {1, 2, 3});
        WritePolylineVertex(file, {-4, 5, 123456789});
        // Vertices are appended to the current record, so both stand on one line until this call
        // ends it; the writers above end their own records. Vertex fields are 16 wide, which just
        // holds 123456789.000000.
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
    // The line has 26 characters, so this is the position, counted from 1, of its last nonblank
    // character.
    const std::size_t flagAt = line.size();
    line.resize(CommandLineLength, ' ');
    WriteVolumeResult(line, 2.5f, -1234.5f);
    // Writing begins on that character, not after it: 15 columns, a blank, 15 more, then a blank
    // and 0, which makes 33 characters. The last nonblank thus moves from 26 to 58.
    EXPECT_EQ(line.substr(flagAt - 1, 34), "          2.500       -1234.500 0 ");
    EXPECT_EQ(LastNonBlank(line), flagAt + 32);

    std::string full(CommandLineLength, ' ');
    // From position 992 the 33 characters end exactly at 1024. From 993 they would need 1025, and
    // the write fails instead of lengthening or cutting the line.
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
