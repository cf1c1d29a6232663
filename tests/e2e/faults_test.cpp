// Faults around a run: files held by another process, writes that fail,
// a missing exchange directory. Each run ends as the host expects, and no
// file is left worse than the rules allow.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::ExchangeDir;
using testing::GridPoints;
using testing::ReadBytes;
using testing::Records;
using testing::RunScarpix;
using testing::WriteBytes;

// Sets up a TIN run that would normally complete, adds one obstacle and checks how the run ends.
// Failures with a readable command file give exit code 4, a report and an untouched command
// record; a missing directory gives a silent 0. The fixture lays out the input files before each
// of its tests, and a completed run changes the command record, so it must be written again before
// another run.
const std::string TinCommandRecord = Records({"TIN 100 0"});

struct FaultFixture : ::testing::Test {
    ExchangeDir dir;
    void SetUp() override {
        WriteBytes(dir / "SCXCMD", TinCommandRecord);
        WriteBytes(dir / "SCARPIX.XYZ", GridPoints());
    }
    void ExpectFailureReport(const testing::RunResult& run, const std::string& words) {
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(dir / "SCXCMD"), TinCommandRecord);
    }
};

TEST_F(FaultFixture, DataFileHeldByAnotherProcess) {
    const int holder = open((dir / "SCARPIX.XYZ").c_str(), O_RDWR);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ExpectFailureReport(RunScarpix(dir.path),
                        "error 3 (file in use by another process): " + (dir / "SCARPIX.XYZ").string());
    close(holder);
}

TEST_F(FaultFixture, OutputFileThatIsADevice) {
    // Writing to /dev/full would fail as well, but error 5 instead of 20 shows that the file's
    // kind is what stops the run.
    std::filesystem::create_symlink("/dev/full", dir / "SCARPIX.3DF");
    ExpectFailureReport(RunScarpix(dir.path), "error 5 (not a regular file)");
}

TEST_F(FaultFixture, WriteThatFailsPartWayLeavesTheHostsFile) {
    ASSERT_EQ(RunScarpix(dir.path).exitCode, 0);
    // The unrestricted run proves that the output exceeds 20000 bytes, so the limit of 10000 below
    // strikes in the middle of writing.
    ASSERT_GT(ReadBytes(dir / "SCARPIX.3DF").size(), 20000u);
    WriteBytes(dir / "SCXCMD", TinCommandRecord);
    WriteBytes(dir / "SCARPIX.3DF", "the host's triangles\r\n");

    ExpectFailureReport(RunScarpix(dir.path, 60, 10000), "error 20 (write failed)");
    EXPECT_EQ(ReadBytes(dir / "SCARPIX.3DF"), "the host's triangles\r\n");
    // Second round without an old triangle file: the failed write must not leave a partial one
    // under that name.
    std::filesystem::remove(dir / "SCARPIX.3DF");
    WriteBytes(dir / "SCXCMD", TinCommandRecord);
    ExpectFailureReport(RunScarpix(dir.path, 60, 10000), "error 20 (write failed)");
    EXPECT_FALSE(std::filesystem::exists(dir / "SCARPIX.3DF"));
}

TEST(MissingExchangeDirectory, EndsQuietlyWithoutCreatingAnything) {
    ExchangeDir parent;
    const testing::RunResult run = RunScarpix(parent / "missing", 30);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(parent / "missing"));
}

}  // namespace
}  // namespace scarpix
