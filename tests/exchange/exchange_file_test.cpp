/*
 * Checks how files are read as records and how output reaches the host's files, by writing raw
 * bytes into an exchange directory and comparing raw bytes afterwards. A record ends at a CR,
 * whose following byte is skipped, and byte 26 ends the content. Output takes two steps: closing
 * an OutputFile leaves what was written pending in a file with the suffix .SCXNEW, and
 * CommitOutputFiles or DiscardOutputFiles then settles it, so new content can be compared only
 * after the commit. The last tests cover free format output, which breaks records at 80 columns.
 */
#include "exchange/exchange_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "core/run_end.h"
#include "exchange/free_format_output.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

// Puts the bytes into a file and reads until ReadRecord returns false, so the result shows both
// the content of the records and where the reader stopped. The file object is declared after the
// directory and is therefore destroyed before it.
std::vector<std::string> AllRecords(const std::string& bytes) {
    testing::ExchangeDir dir;
    testing::WriteBytes(dir / "F", bytes);
    InputFile file((dir / "F").string());
    std::vector<std::string> records;
    std::string record;
    while (ReadRecord(file, record)) records.push_back(record);
    return records;
}

TEST(ExchangeFile, RecordBoundaries) {
    using Records = std::vector<std::string>;
    EXPECT_EQ(AllRecords("a\r\nb\r\n"), (Records{"a", "b"}));
    EXPECT_EQ(AllRecords("a\r\nlast"), (Records{"a", "last"}));    // no record end
    EXPECT_EQ(AllRecords("one\ntwo\n"), (Records{"one\ntwo\n"}));  // a lone LF is a character
    EXPECT_EQ(AllRecords("a\rXb\r\n"), (Records{"a", "b"}));       // the byte after CR is skipped
    // Two record ends in a row enclose an empty record; it is kept, not taken for the end of the
    // file.
    EXPECT_EQ(AllRecords("a\r\n\r\nb"), (Records{"a", "", "b"}));
    EXPECT_EQ(AllRecords("a\r\nb\x1a\r\nc\r\n"), (Records{"a", "b"}));  // byte 26 ends the content
    EXPECT_EQ(AllRecords(""), Records{});
    // The literal is split because a hex escape takes in the hex digits that follow it: written in
    // one piece, a, b and c would become part of the escape.
    EXPECT_EQ(AllRecords("\x1a"
                         "abc"),
              Records{});
    // The explicit length 5 carries the zero byte into the string; built from the bare literal, it
    // would stop after the a.
    EXPECT_EQ(AllRecords(std::string("a\0b\r\n", 5)), (Records{std::string("a\0b", 3)}));
}

TEST(ExchangeFile, LongRecordsAreKeptOrCut) {
    const std::string longRecord(3 << 16, 'x');  // crosses several read buffers
    EXPECT_EQ(AllRecords(longRecord + "\r\nz\r\n"), (std::vector<std::string>{longRecord, "z"}));
    testing::ExchangeDir dir;
    testing::WriteBytes(dir / "F", longRecord + "\r\nz\r\n");
    InputFile file((dir / "F").string());
    std::string record;
    // With a limit of 10 the record is cut, and the rest of its 196608 characters is passed over,
    // so the next read gives z and not more x.
    ASSERT_TRUE(ReadRecord(file, record, 10));
    EXPECT_EQ(record, "xxxxxxxxxx");
    ASSERT_TRUE(ReadRecord(file, record, 10));
    EXPECT_EQ(record, "z");
}

// Closes the file and puts its content in place, as a run that completes does.
void CloseAndCommit(OutputFile& file) {
    // Closing comes first because it only makes the content pending. CommitOutputFiles takes no
    // argument: the pending outputs are state shared outside the OutputFile objects.
    CloseFile(file);
    CommitOutputFiles();
}

TEST(ExchangeFile, OutputIsEmptiedOnlyAtTheFirstWrite) {
    testing::ExchangeDir dir;
    const auto path = dir / "OUT";
    testing::WriteBytes(path, "old content that is longer\r\n");
    {
        // Opened, closed and committed without a write: the old content must survive even the
        // commit.
        OutputFile file(path.string());
        CloseAndCommit(file);
    }
    EXPECT_EQ(testing::ReadBytes(path), "old content that is longer\r\n");
    {
        OutputFile file(path.string());
        WriteText(file, "new");
        EndRecord(file);
        CloseAndCommit(file);
    }
    EXPECT_EQ(testing::ReadBytes(path), "new\r\n");
    {
        // A file that did not exist is created empty by the same steps, although nothing is
        // written to it.
        OutputFile file((dir / "CREATED").string());
        CloseAndCommit(file);
    }
    EXPECT_EQ(testing::ReadBytes(dir / "CREATED"), "");
    // Just OUT and CREATED may remain; a third entry would be a .SCXNEW file that the commits left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

// Until the run completes, the records go to a file of the tool's own; the
// host's file changes only when that file replaces it.
TEST(ExchangeFile, TheHostsFileChangesOnlyWhenTheRunCompletes) {
    testing::ExchangeDir dir;
    const auto path = dir / "OUT";
    const auto newContent = dir / "OUT.SCXNEW";
    testing::WriteBytes(path, "host\r\n");
    try {
        OutputFile file(path.string());
        WriteText(file, std::string(3 << 20, 'x'));  // past the buffer: written out
        EXPECT_EQ(testing::ReadBytes(path), "host\r\n");
        EXPECT_TRUE(std::filesystem::exists(newContent));
        // The failure is thrown before CloseFile, so the OutputFile is destroyed by stack
        // unwinding while still unclosed. That has to remove the partial new content and leave the
        // host's file alone.
        ReportFailure(FailureKind::MalformedNumber);
    } catch (const FailureReport&) {
    }
    EXPECT_EQ(testing::ReadBytes(path), "host\r\n");
    EXPECT_FALSE(std::filesystem::exists(newContent));

    {
        // Here the file is closed before its scope ends, so its content outlives the object and
        // stays pending until DiscardOutputFiles drops it.
        OutputFile file(path.string());
        WriteText(file, "new");
        CloseFile(file);
    }
    EXPECT_EQ(testing::ReadBytes(path), "host\r\n");  // closed, not yet committed
    DiscardOutputFiles();
    EXPECT_EQ(testing::ReadBytes(path), "host\r\n");
    EXPECT_FALSE(std::filesystem::exists(newContent));

    {
        // With no earlier file at the path, a discard must not leave even an empty one there.
        OutputFile file((dir / "MISSING").string());
        WriteText(file, "new");
        CloseFile(file);
    }
    DiscardOutputFiles();
    EXPECT_FALSE(std::filesystem::exists(dir / "MISSING"));
}

TEST(ExchangeFile, ALinkIsReplacedAtItsTarget) {
    testing::ExchangeDir dir;
    testing::WriteBytes(dir / "TARGET", "old\r\n");
    std::filesystem::create_symlink(dir / "TARGET", dir / "LINK");
    {
        OutputFile file((dir / "LINK").string());
        WriteText(file, "new");
        CloseAndCommit(file);
    }
    // Renaming the new content onto the path as given would replace the link itself, so the link
    // has to be followed before the replacement.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK"));
    EXPECT_EQ(testing::ReadBytes(dir / "TARGET"), "new");
}

TEST(ExchangeFile, TheNewContentKeepsTheHostsPermissions) {
    testing::ExchangeDir dir;
    const auto path = dir / "OUT";
    testing::WriteBytes(path, "old");
    // Mode 0604 is not what a newly created file gets under the common umask 022, which would be
    // 0644, so the comparison fails if the replacement keeps its own default permissions.
    const auto perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                       std::filesystem::perms::others_read;
    std::filesystem::permissions(path, perms);
    {
        OutputFile file(path.string());
        WriteText(file, "new");
        CloseAndCommit(file);
    }
    EXPECT_EQ(std::filesystem::status(path).permissions(), perms);
}

TEST(ExchangeFile, LeftoversOfAKilledRunAreRemoved) {
    testing::ExchangeDir dir;
    testing::ScopedTemp temp(dir.path);
    for (const char* name : {"SCXCMD", "SCARPIX.XYZ", "SCARPIX.3DF", "SCXCONT.3DF"}) {
        testing::WriteBytes(dir / name, "host");
        testing::WriteBytes(dir / (std::string(name) + ".SCXNEW"), "left over");
    }
    testing::WriteBytes(dir / "OTHER.SCXNEW", "not ours to remove");
    RemoveLeftoverFiles();
    // Nine files were written: four host files, their four leftovers and OTHER.SCXNEW. Five remain
    // because a leftover goes by its full name and not by its suffix.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 5);
    EXPECT_TRUE(std::filesystem::exists(dir / "OTHER.SCXNEW"));
}

TEST(ExchangeFile, OpenFailures) {
    testing::ExchangeDir dir;
    // Gives the failure kind of opening the path, or nullopt if it opens, and checks on the way
    // that the failure names that path.
    auto kindOf = [](const std::string& path) -> std::optional<FailureKind> {
        const auto failure = testing::FailureOf([&] { InputFile file(path); });
        if (!failure) return std::nullopt;
        EXPECT_EQ(failure->file, path);
        return failure->kind;
    };
    EXPECT_EQ(kindOf((dir / "MISSING").string()), FailureKind::FileNotFound);

    testing::WriteBytes(dir / "HELD", "x");
    {
        InputFile holder((dir / "HELD").string());
        EXPECT_EQ(kindOf((dir / "HELD").string()), FailureKind::FileInUse);
    }
    // A file still held would make this constructor throw and so fail the test.
    InputFile again((dir / "HELD").string());  // released with its holder

    testing::WriteBytes(dir / "READONLY", "x");
    std::filesystem::permissions(dir / "READONLY",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Read permission alone does not suffice, even for an InputFile.
    EXPECT_EQ(kindOf((dir / "READONLY").string()), FailureKind::AccessDenied);
    // None of these is opened in a way that waits: a pipe that no one
    // writes, a device without end.
    std::filesystem::create_directory(dir / "DIRECTORY");
    EXPECT_EQ(kindOf((dir / "DIRECTORY").string()), FailureKind::NotRegularFile);
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0666), 0);
    EXPECT_EQ(kindOf((dir / "FIFO").string()), FailureKind::NotRegularFile);
    std::filesystem::create_symlink("/dev/zero", dir / "ENDLESS");
    EXPECT_EQ(kindOf((dir / "ENDLESS").string()), FailureKind::NotRegularFile);
}

TEST(ExchangeFile, ExchangePathTrimsTempAndIgnoresOverlongValues) {
    struct Case {
        std::string temp;
        std::string path;
    };
    const Case cases[] = {
        {"/work/x", "/work/x/SCXCMD"},
        {"  /work/x   ", "/work/x/SCXCMD"},
        {"", "/SCXCMD"},
        {std::string(256, 'a'), "/SCXCMD"},
        {"/" + std::string(254, 'a'), "/" + std::string(254, 'a') + "/SCXCMD"},
    };
    // Blanks around the value are trimmed. A value of 255 characters is still used, while one of
    // 256 counts as empty, which leaves /SCXCMD.
    for (const Case& c : cases) {
        testing::ScopedTemp temp(c.temp);
        EXPECT_EQ(ExchangePath(CommandFileName), c.path);
    }
}

TEST(FreeFormatOutput, RecordsHoldEightyColumns) {
    testing::ExchangeDir dir;
    const auto path = dir / "OUT";
    const std::string seventy(70, 'a');
    const std::string long90(90, 'b');
    {
        OutputFile file(path.string());
        WriteFreeFormat(file, {});
        // The integer takes 12 columns, and 70 + 12 = 82 exceeds 80, so it opens a new record,
        // where cd still fits behind it.
        WriteFreeFormat(file, {std::string_view(seventy), std::int32_t{-5}, std::string_view("cd")});
        WriteFreeFormat(file, {std::string_view(long90), std::string_view("e")});
        // A text of 90 fits no record, so moving it gains nothing: it follows the f at once,
        // whereas the e after the 90 characters above moves to a new record.
        WriteFreeFormat(file, {std::string_view("f"), std::string_view(long90)});
        CloseAndCommit(file);
    }
    EXPECT_EQ(testing::ReadBytes(path),
              testing::Records({"", seventy, "          -5cd", long90, "e", "f" + long90}));
}

TEST(FreeFormatOutput, ConsoleLinesBeginWithALineAdvance) {
    ::testing::internal::CaptureStdout();
    WriteConsoleRecord({std::string_view("TRIANGLE "), std::int32_t{5},
                        std::string_view(" HAD DUPLICATE OR MISSING NODES"),
                        std::string_view("OR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED")});
    // Line advances come before the lines, so the last line gets its end here. The break inside
    // the message comes from the width: 9 + 12 + 31 = 52 columns, and 49 more would pass 80.
    EndConsoleOutput();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\r\nTRIANGLE            5 HAD DUPLICATE OR MISSING NODES"
              "\r\nOR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED\r\n");
}

}  // namespace
}  // namespace scarpix
