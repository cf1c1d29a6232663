// The command cycle seen from the host: which command file comes back, with
// which exit code.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::Completes;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::Records;
using testing::RunCommand;
using testing::RunScarpix;
using testing::WriteBytes;
using testing::WrittenBackCommand;

// Puts a command file into an exchange directory, runs the program there and compares exit code,
// error text and the bytes left behind. Table cases share one test body; separate tests cover
// keyword matching, the failure report and a command file that cannot be opened. Exit code 0 alone
// does not prove that a command ran, because an unopenable command file ends with 0 too; the flag
// or an output file has to show it.
const std::string HeaderOnlyPoints = Records({"XYZ"});

struct CycleCase {
    const char* name;
    std::string command;                     // bytes of the command file as the host writes them
    std::optional<std::string> points;       // the point file, when the case has one
    int ending;                              // Completes, or the failure number
    std::optional<std::string> writtenBack;  // nothing: the command file keeps the host's bytes
};

// GoogleTest calls this to show a failing case by its name instead of dumping the bytes of the
// struct.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CommandCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CommandCycle, WritesBackTheFlaggedLineOrLeavesTheFile) {
    const CycleCase& c = GetParam();
    ExchangeDir dir;
    // The bytes go in exactly as given, because NoRecordEnd, LfLineEnds and EmptyFile depend on
    // missing or unusual record ends.
    WriteBytes(dir / "SCXCMD", c.command);
    if (c.points) WriteBytes(dir / "SCARPIX.XYZ", *c.points);
    const testing::RunResult run = RunScarpix(dir.path);
    testing::ExpectEnding(run, c.ending);
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), c.writtenBack.value_or(c.command));
    if (c.ending == testing::Completes) {
        EXPECT_EQ(run.err, "");
    }
}

// The flag replaces the last nonblank character of the first record, whatever it was: 2.5 becomes
// 2.1. A lone LF does not end a record, so in LfLineEnds the final LF is itself the last character
// and turns into the 1. In OverlongRecord the tail follows 1107 characters and is not kept, so the
// flag lands on the 0. A blank or empty first record ends with failure 10 and stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandCycle,
    ::testing::Values(
        CycleCase{"Tin", Records({"TIN 50 0"}), HeaderOnlyPoints, Completes, WrittenBackCommand("TIN 50 1")},
        CycleCase{"TinCommasAndLeadingBlanks", Records({"   TIN,50,0"}), HeaderOnlyPoints, Completes,
                  WrittenBackCommand("   TIN,50,1")},
        CycleCase{"UnknownKeyword", Records({"XYZ 5 0"}), std::nullopt, Completes, WrittenBackCommand("XYZ 5 1")},
        CycleCase{"LowerCaseKeyword", Records({"tin 50 0"}), std::nullopt, Completes,
                  WrittenBackCommand("tin 50 1")},
        CycleCase{"FirstItemEmpty", Records({",TIN 50 0"}), std::nullopt, Completes,
                  WrittenBackCommand(",TIN 50 1")},
        CycleCase{"FirstItemSlash", Records({"/TIN 50 0"}), std::nullopt, Completes,
                  WrittenBackCommand("/TIN 50 1")},
        CycleCase{"NoFlagCharacter", Records({"ABC 5 2.5"}), std::nullopt, Completes,
                  WrittenBackCommand("ABC 5 2.1")},
        CycleCase{"SeveralRecords", Records({"ABC 1 0", "second", "third"}), std::nullopt, Completes,
                  WrittenBackCommand("ABC 1 1")},
        CycleCase{"NoRecordEnd", "ABC 1 0", std::nullopt, Completes, WrittenBackCommand("ABC 1 1")},
        CycleCase{"LfLineEnds", "ABC 1 0\nmore\n", std::nullopt, Completes, WrittenBackCommand("ABC 1 0\nmore1")},
        CycleCase{"OverlongRecord", Records({"ABC 1 0" + std::string(1100, ' ') + "tail"}), std::nullopt, Completes,
                  WrittenBackCommand("ABC 1 1")},
        CycleCase{"BinaryBytes", Records({std::string("\x01\x02\xff\x80 9 0", 8)}), std::nullopt, Completes,
                  WrittenBackCommand(std::string("\x01\x02\xff\x80 9 1", 8))},
        CycleCase{"BlankLine", Records({"      "}), std::nullopt, 10, std::nullopt},
        CycleCase{"EmptyFile", "", std::nullopt, 10, std::nullopt},
        CycleCase{"CommandFails", Records({"TIN 50 0"}), std::nullopt, 2, std::nullopt}),
    [](const ::testing::TestParamInfo<CycleCase>& row) { return row.param.name; });

TEST(CommandCycleKeyword, FirstThreeCharactersAndQuotedKeywordsSelectTheCommand) {
    for (const char* line : {"TINY 50 0", "'TIN' 50 0", "\"TIN\",50,0"}) {
        ExchangeDir dir;
        const testing::RunResult run =
            RunCommand(dir, line, {{"SCARPIX.XYZ", Records({"XYZ", "0 0 1", "10 0 2", "0 5 3"})}});
        EXPECT_EQ(run.exitCode, 0) << line;
        // An unknown keyword also completes, so it takes the triangle file to show that TIN was
        // selected.
        EXPECT_TRUE(std::filesystem::exists(dir / "SCARPIX.3DF")) << line << ": TIN did not run";
    }
}

TEST(CommandCycleFailure, ReportNamesTheKindAndTheFile) {
    ExchangeDir dir;
    const testing::RunResult run = RunCommand(dir, "TIN 50 0");
    EXPECT_EQ(run.exitCode, 4);
    // The whole error text is compared, so an extra line would fail too. The failure number 2
    // appears in the text, while the exit code is 4.
    EXPECT_EQ(run.err, "Input/output error 2 (file not found): " + (dir / "SCARPIX.XYZ").string() + "\n");
}

// The host still holds the command file, or it cannot be opened at all: the
// run gives up quietly after its attempts, within a few seconds.
TEST(CommandCycleSilentStop, UnopenableCommandFileEndsQuietly) {
    enum class Obstacle { Missing, Locked, ReadOnly, Directory };
    for (Obstacle obstacle : {Obstacle::Missing, Obstacle::Locked, Obstacle::ReadOnly, Obstacle::Directory}) {
        ExchangeDir dir;
        const auto path = dir / "SCXCMD";
        int holder = -1;
        if (obstacle == Obstacle::Directory) {
            std::filesystem::create_directory(path);
        } else if (obstacle != Obstacle::Missing) {
            WriteBytes(path, Records({"ABC 1 0"}));
        }
        if (obstacle == Obstacle::Locked) {
            // The flock lock belongs to this open file, so it stands against another process's
            // open of the same path until holder is closed.
            holder = open(path.c_str(), O_RDWR);
            ASSERT_EQ(flock(holder, LOCK_EX), 0);
        }
        if (obstacle == Obstacle::ReadOnly) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        }
        const auto start = std::chrono::steady_clock::now();
        const testing::RunResult run = RunScarpix(dir.path, 30);
        // The cast drops fractions: a run of 9.9 seconds counts as 9 and still passes the limit
        // below.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_LT(seconds, 10);
        if (obstacle == Obstacle::Missing) {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // The lock is advisory and owner_read still permits reading, so the bytes can be compared
        // while the obstacle stands. The final 0 shows that no flag was written.
        if (obstacle == Obstacle::Locked || obstacle == Obstacle::ReadOnly) {
            EXPECT_EQ(ReadBytes(path), Records({"ABC 1 0"}));
        }
        if (holder >= 0) close(holder);
    }
}

}  // namespace
}  // namespace scarpix
