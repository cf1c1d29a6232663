// A run that does not complete leaves every exchange file as the host wrote
// it; a run that completes leaves the complete result, and the completion
// flag only beside it. Runs are killed at many moments, starved of memory
// and file size, and given pipes and devices where files should be.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::ExchangeDir;
using testing::GridPoints;
using testing::ReadBytes;
using testing::Records;
using testing::RunConditions;
using testing::RunResult;
using testing::RunScarpix;
using testing::WriteBytes;

namespace fs = std::filesystem;

const char* const ExchangeNames[] = {"SCXCMD", "SCARPIX.XYZ", "SCARPIX.3DF", "SCXCONT.3DF"};

// The content of every exchange file; nothing where the file is missing.
using ExchangeState = std::vector<std::optional<std::string>>;

ExchangeState StateOf(const ExchangeDir& dir) {
    ExchangeState state;
    for (const char* name : ExchangeNames) {
        state.push_back(fs::exists(dir / name) ? std::optional(ReadBytes(dir / name)) : std::nullopt);
    }
    return state;
}

std::vector<fs::path> LeftoverFiles(const ExchangeDir& dir) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
        if (entry.path().extension() == ".SCXNEW") found.push_back(entry.path());
    }
    return found;
}

struct Job {
    std::string name;
    std::string commandLine;
    std::vector<std::pair<std::string, std::string>> files;  // name and bytes, as the host writes them

    void LayOut(const ExchangeDir& dir) const {
        WriteBytes(dir / "SCXCMD", Records({commandLine}));
        for (const auto& [file, bytes] : files) WriteBytes(dir / file, bytes);
    }
};

double Height(double x, double y) { return 0.01 * x * x - 0.02 * x * y + 0.5 * y + 3; }

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Two triangles per cell of a cells x cells grid in the readers' form, each
// with the label when one is given.
std::string TriangleGrid(int cells, double step, double lift, const std::string& label) {
    std::string records;
    const auto corner = [&](int i, int j) {
        const double x = i * step, y = j * step;
        return Number(x) + " " + Number(y) + " " + Number(Height(x, y) + lift) + " ";
    };
    const std::string tail = label.empty() ? ")\r\n" : "\"" + label + "\" )\r\n";
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            records += "( " + corner(i, j) + corner(i + 1, j) + corner(i + 1, j + 1) + tail;
            records += "( " + corner(i, j) + corner(i + 1, j + 1) + corner(i, j + 1) + tail;
        }
    }
    return records;
}

// Chains of 100 segments each, every segment's end the next one's start.
std::string SegmentChains(int segments) {
    std::string records = Records({"XYZ"});
    for (int s = 0; s < segments; ++s) {
        const int chain = s / 100, k = s % 100;
        const auto point = [&](int at) {
            return std::to_string(at) + " " + std::to_string(chain) + " " + std::to_string(at % 7) + "\r\n";
        };
        records += point(k) + point(k + 1);
    }
    return records;
}

// Made when a test needs it: the test program lists its tests in a process
// of their own, which should not build these.
Job LargeJob(const std::string& keyword) {
    if (keyword == "TRN") {
        return {"Trn", "TRN 45000 0 0 150 150 0.25 0", {{"SCARPIX.3DF", TriangleGrid(150, 1.0, 0.0, "")}}};
    }
    if (keyword == "VOL") {
        return {"Vol",
                "VOL 45000 0 0 105 105 0.25 'TOP' 0",
                {{"SCARPIX.3DF", TriangleGrid(106, 1.0, 2.0, "TOP") + TriangleGrid(106, 1.0, 0.0, "BASE")},
                 {"SCARPIX.XYZ", Records({"XYZ", "1 2 3"})}}};
    }
    if (keyword == "ENH") return {"Enh", "ENH 400000 0", {{"SCARPIX.XYZ", SegmentChains(200000)}}};
    return {"Con",
            "CON 101 0.005 0",
            {{"SCARPIX.3DF", TriangleGrid(8, 10.0, 0.0, "")}, {"SCXCONT.3DF", Records({"old contours"})}}};
}

class KilledRun : public ::testing::TestWithParam<std::string> {};

// Killed at moments spread over the whole run, each exchange file is the
// host's or the complete result, and the flag stands only beside complete
// results. The next run clears what the killed one left behind.
TEST_P(KilledRun, LeavesEveryFileAsTheHostWroteItOrComplete) {
    const Job job = LargeJob(GetParam());
    ExchangeDir reference;
    job.LayOut(reference);
    const ExchangeState host = StateOf(reference);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunScarpix(reference.path).exitCode, 0);
    const auto duration =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const ExchangeState complete = StateOf(reference);
    ASSERT_NE(complete[0], host[0]);

    int interrupted = 0;
    for (const double fraction : {0.02, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9, 0.97}) {
        ExchangeDir dir;
        job.LayOut(dir);
        RunConditions conditions;
        conditions.killAfterMicroseconds = int(fraction * double(duration.count()));
        const RunResult run = RunScarpix(dir.path, conditions);
        const ExchangeState after = StateOf(dir);
        for (std::size_t f = 0; f < after.size(); ++f) {
            EXPECT_TRUE(after[f] == host[f] || after[f] == complete[f])
                << ExchangeNames[f] << " after a kill at " << fraction << " of the run";
        }
        if (after[0] == complete[0]) {
            EXPECT_EQ(after, complete) << "the flag beside incomplete results, kill at " << fraction;
        }
        if (run.exitCode == -1 && ++interrupted == 1) {
            // Whatever the kill left of the tool's own goes with the next run.
            WriteBytes(dir / "SCXCONT.3DF.SCXNEW", "left by a killed run");
            job.LayOut(dir);
            ASSERT_EQ(RunScarpix(dir.path).exitCode, 0);
            EXPECT_EQ(StateOf(dir), complete);
            EXPECT_EQ(LeftoverFiles(dir), std::vector<fs::path>{});
        }
    }
    EXPECT_GT(interrupted, 0) << "no kill landed before the run ended";
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledRun, ::testing::Values("TRN", "VOL", "ENH", "CON"),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

// Runs that fail leave every file as the host wrote it and nothing of the
// tool's own behind.
struct FailingRun : ::testing::Test {
    ExchangeDir dir;
    ExchangeState host;

    void LayOut(const Job& job) {
        job.LayOut(dir);
        host = StateOf(dir);
    }
    void ExpectFailure(const RunResult& run, const std::string& words) {
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_EQ(StateOf(dir), host);
        EXPECT_EQ(LeftoverFiles(dir), std::vector<fs::path>{});
    }
};

const Job GridTin{"Tin", "TIN 100 0", {{"SCARPIX.XYZ", GridPoints()}, {"SCARPIX.3DF", Records({"old triangles"})}}};

// The file-size limit keeps its default signal disposition: the run ignores
// the signal and reports the failed write.
TEST_F(FailingRun, WritePastTheFileSizeLimit) {
    LayOut(GridTin);
    ExpectFailure(RunScarpix(dir.path, 60, 10000), "error 20 (write failed)");
}

TEST_F(FailingRun, WriteBackOfTheCommandFilePastTheFileSizeLimit) {
    LayOut({"Tin",
            "TIN 3 0",
            {{"SCARPIX.XYZ", Records({"XYZ", "0 0 1", "1 0 2", "0 1 3"})},
             {"SCARPIX.3DF", Records({"old triangles"})}}});
    // Room for the one triangle, not for the 1026 bytes of the command file.
    ExpectFailure(RunScarpix(dir.path, 60, 1000), "error 20 (write failed): " + (dir / "SCXCMD").string());
}

TEST_F(FailingRun, NoRoomForTheToolsOwnFile) {
    LayOut(GridTin);
    fs::create_directory(dir / "SCARPIX.3DF.SCXNEW");
    host = StateOf(dir);
    const RunResult run = RunScarpix(dir.path);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find((dir / "SCARPIX.3DF.SCXNEW").string()), std::string::npos) << run.err;
    EXPECT_EQ(StateOf(dir), host);
}

// Memory runs out while ENH holds the segments it read: the host's segments
// are all still there.
TEST_F(FailingRun, EnhUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(SCARPIX_EMULATOR)
    GTEST_SKIP() << "the sanitizers and the emulator need far more address space than the limit";
#endif
    const Job enh = LargeJob("ENH");
    LayOut(enh);
    int failed = 0;
    for (const long megabytes : {16, 20, 24, 32}) {
        RunConditions conditions;
        conditions.addressSpaceLimit = megabytes << 20;
        const RunResult run = RunScarpix(dir.path, conditions);
        if (run.exitCode == 4) {
            ++failed;
            EXPECT_NE(run.err.find("error 30"), std::string::npos) << run.err;
            EXPECT_EQ(StateOf(dir), host) << megabytes << " MB";
            EXPECT_EQ(LeftoverFiles(dir), std::vector<fs::path>{});
        } else {
            ASSERT_EQ(run.exitCode, 0) << megabytes << " MB: " << run.err;
            LayOut(enh);
        }
    }
    EXPECT_GT(failed, 0) << "no limit made the run fail";
}

// A grid that no machine of this kind could hold is refused before anything
// is allocated, in every build alike.
TEST_F(FailingRun, StorageNoMachineHas) {
    LayOut({"Vol",
            "VOL 5 0 0 1e9 1e9 1 'TOP' 0",
            {{"SCARPIX.3DF", TriangleGrid(2, 1.0, 0.0, "TOP")}, {"SCARPIX.XYZ", Records({"XYZ", "1 2 3"})}}});
    ExpectFailure(RunScarpix(dir.path, 20), "error 30");
}

// Pipes and devices where files should be are refused at once, never waited on.
TEST_F(FailingRun, DataFilesMustBeRegularFiles) {
    struct Case {
        const char* file;
        const char* kind;  // "fifo", or the device a link leads to
    };
    for (const Case& c : {Case{"SCARPIX.XYZ", "fifo"}, Case{"SCARPIX.XYZ", "/dev/zero"},
                          Case{"SCARPIX.3DF", "fifo"}, Case{"SCARPIX.3DF", "/dev/full"}}) {
        ExchangeDir fresh;
        WriteBytes(fresh / "SCXCMD", Records({"TIN 100 0"}));
        if (std::string(c.file) != "SCARPIX.XYZ") WriteBytes(fresh / "SCARPIX.XYZ", GridTin.files[0].second);
        if (std::string(c.kind) == "fifo") {
            ASSERT_EQ(mkfifo((fresh / c.file).c_str(), 0666), 0);
        } else {
            fs::create_symlink(c.kind, fresh / c.file);
        }
        const RunResult run = RunScarpix(fresh.path, 20);
        EXPECT_EQ(run.exitCode, 4) << c.file << " " << c.kind;
        EXPECT_NE(run.err.find("error 5 (not a regular file): " + (fresh / c.file).string()), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(fresh / "SCXCMD"), Records({"TIN 100 0"}));
    }
}

TEST(CommandFile, APipeCountsAsAFileThatCannotBeOpened) {
    ExchangeDir dir;
    ASSERT_EQ(mkfifo((dir / "SCXCMD").c_str(), 0666), 0);
    const RunResult run = RunScarpix(dir.path, 20);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(LeftoverFiles(dir), std::vector<fs::path>{});
}

// The console notice is informational: a reader that has gone loses it, and
// the run completes all the same.
TEST(ClosedStandardOutput, TrnCompletesWithoutItsNotice) {
    const Job job{"Trn",
                  "TRN 5 0 0 2 2 1 0",
                  {{"SCARPIX.3DF", Records({"( 0 0 1 2 0 1 2 2 1 )", "( 0 0 1 0 2 1 2 2 1 )"})}}};
    ExchangeDir reference;
    job.LayOut(reference);
    const RunResult open = RunScarpix(reference.path);
    ASSERT_EQ(open.exitCode, 0);
    ASSERT_NE(open.out.find("HAD DUPLICATE OR MISSING NODES"), std::string::npos);

    ExchangeDir dir;
    job.LayOut(dir);
    RunConditions conditions;
    conditions.standardOutputClosed = true;
    EXPECT_EQ(RunScarpix(dir.path, conditions).exitCode, 0);
    EXPECT_EQ(StateOf(dir), StateOf(reference));
}

}  // namespace
}  // namespace scarpix
