// The end of a run is all or nothing: a replacement that fails at any step
// puts back every file replaced before it and removes every file the run
// created. A file of the tool's own is its own only while the run holds it:
// another run's file is neither removed nor put in place. A replaced file
// keeps its group where its owner cannot be kept.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace scarpix {
namespace {

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::Records;
using testing::RunResult;
using testing::WriteBytes;

namespace fs = std::filesystem;

// A file as the host sees it: its bytes, owner, group and permissions.
struct FileState {
    std::string bytes;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};
using DirectoryState = std::map<std::string, FileState>;

// Every file in the directory, the tool's own included.
DirectoryState StateOf(const ExchangeDir& dir) {
    DirectoryState state;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
        struct stat status {};
        EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
        state[entry.path().filename().string()] = {ReadBytes(entry.path()), status.st_uid, status.st_gid,
                                                   status.st_mode};
    }
    return state;
}

void ExpectSameFiles(const DirectoryState& before, const DirectoryState& after, const std::string& context) {
    for (const auto& [name, file] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone, " << context;
        } else if (!(found->second == file)) {
            ADD_FAILURE() << name << " is not as the host wrote it, " << context;
        }
    }
    for (const auto& [name, file] : after) {
        if (before.count(name) == 0) ADD_FAILURE() << name << " was left behind, " << context;
    }
}

struct Job {
    const char* name;
    const char* commandLine;
    std::map<std::string, std::string> files;  // as the host writes them
    std::string output;                        // the data file the command writes

    void LayOut(const ExchangeDir& dir) const {
        WriteBytes(dir / "SCXCMD", Records({commandLine}));
        for (const auto& [file, bytes] : files) WriteBytes(dir / file, bytes);
    }
    // The data file is replaced first, the command file second.
    std::string ReplacedAt(int position) const { return position == 1 ? output : "SCXCMD"; }
};

const std::string Square = Records({"( 0 0 0 2 0 1 2 2 2 )", "( 0 0 0 2 2 2 0 2 1 )"});

// Every command, writing over a file of the host's and, where the command
// may find none, creating it.
std::vector<Job> Jobs() {
    const std::string grid = testing::GridPoints();
    return {
        {"TIN", "TIN 100 0", {{"SCARPIX.XYZ", grid}, {"SCARPIX.3DF", Records({"old triangles"})}}, "SCARPIX.3DF"},
        {"TIN created", "TIN 100 0", {{"SCARPIX.XYZ", grid}}, "SCARPIX.3DF"},
        {"CON",
         "CON 101 0.5 0",
         {{"SCARPIX.3DF", Square}, {"SCXCONT.3DF", Records({"old contours"})}},
         "SCXCONT.3DF"},
        {"CON created", "CON 101 0.5 0", {{"SCARPIX.3DF", Square}}, "SCXCONT.3DF"},
        {"VOL",
         "VOL 5 0 0 2 2 1 'TOP' 0",
         {{"SCARPIX.3DF", Records({"( 0 0 2 2 0 2 2 2 2 \"TOP\" )", "( 0 0 2 2 2 2 0 2 2 \"TOP\" )",
                                   "( 0 0 0 2 0 0 2 2 0 \"BASE\" )", "( 0 0 0 2 2 0 0 2 0 \"BASE\" )"})},
          {"SCARPIX.XYZ", Records({"XYZ", "1 2 3"})}},
         "SCARPIX.XYZ"},
        {"TRN", "TRN 5 0 0 2 2 1 0", {{"SCARPIX.3DF", Square}}, "SCARPIX.3DF"},
        {"ENH", "ENH 10 0", {{"SCARPIX.XYZ", Records({"XYZ", "0 0 0", "1 0 0", "1 0 0", "2 0 0"})}}, "SCARPIX.XYZ"},
    };
}

// Lays out the job with the faults that the test build is to bring about.
void LayOutWithFaults(const Job& job, const ExchangeDir& dir, const std::string& faults) {
    job.LayOut(dir);
    WriteBytes(dir / "SCXFAULT", faults);
}

RunResult RunFaulty(const ExchangeDir& dir) { return testing::RunTool(SCARPIX_FAULTY_EXECUTABLE, dir.path, {}); }

void ExpectReplaceFailure(const RunResult& run, const fs::path& file) {
    testing::ExpectEnding(run, 22);
    EXPECT_NE(run.err.find("error 22 (the result could not replace the file): " + file.string()), std::string::npos)
        << run.err;
}

// The n-th replacement fails, for every command and every step: every file
// stays as the host wrote it and none is left behind. With no step failing
// the test build writes what the tool writes.
TEST(AllOrNothingCommit, AReplacementThatFailsAtAnyStepLeavesEveryFileAsTheHostWroteIt) {
    for (const Job& job : Jobs()) {
        for (const int position : {1, 2}) {
            ExchangeDir dir;
            LayOutWithFaults(job, dir, "fail " + std::to_string(position));
            const DirectoryState host = StateOf(dir);
            const RunResult run = RunFaulty(dir);
            ExpectReplaceFailure(run, dir / job.ReplacedAt(position));
            ExpectSameFiles(host, StateOf(dir), std::string(job.name) + ", step " + std::to_string(position));
        }
        ExchangeDir reference;
        job.LayOut(reference);
        ASSERT_EQ(testing::RunScarpix(reference.path).exitCode, 0) << job.name;
        WriteBytes(reference / "SCXFAULT", "fail 3");
        const DirectoryState complete = StateOf(reference);
        ASSERT_NE(complete.at(job.output).bytes, job.files.count(job.output) ? job.files.at(job.output) : "")
            << job.name << " writes nothing: no test of its commit";
        ExchangeDir dir;
        LayOutWithFaults(job, dir, "fail 3");
        ASSERT_EQ(RunFaulty(dir).exitCode, 0) << job.name;
        ExpectSameFiles(complete, StateOf(dir), std::string(job.name) + ", no step failing");
    }
}

// A copy that cannot be put back stays, and the failure report names it.
TEST(AllOrNothingCommit, ACopyThatCannotBePutBackStaysAndIsNamed) {
    const Job job = Jobs().front();
    ExchangeDir dir;
    LayOutWithFaults(job, dir, "fail 2 restore-fails");
    const RunResult run = RunFaulty(dir);
    ExpectReplaceFailure(run, dir / "SCXCMD");
    EXPECT_NE(run.err.find("stays in " + (dir / "SCARPIX.3DF.SCXOLD").string()), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "SCARPIX.3DF.SCXOLD"), job.files.at("SCARPIX.3DF"));
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), Records({job.commandLine}));
}

// Another file put in place of the run's own just before its replacement
// is neither put in place nor removed.
TEST(OwnFilesOnly, AFileSwappedForTheRunsOwnIsNotCommitted) {
    const Job job = Jobs().front();
    for (const int position : {1, 2}) {
        ExchangeDir dir;
        LayOutWithFaults(job, dir, "swap " + std::to_string(position));
        DirectoryState expected = StateOf(dir);
        const RunResult run = RunFaulty(dir);
        ExpectReplaceFailure(run, dir / job.ReplacedAt(position));
        EXPECT_NE(run.err.find("no longer the file this run wrote"), std::string::npos) << run.err;
        const std::string swapped = job.ReplacedAt(position) + ".SCXNEW";
        expected[swapped] = StateOf(dir)[swapped];
        EXPECT_EQ(expected[swapped].bytes, "another run's file\r\n");
        ExpectSameFiles(expected, StateOf(dir), "swap at step " + std::to_string(position));
    }
}

// A file of the tool's own that another process holds locked, as a run
// holds its own, is never removed: a run that needs its name stops with
// failure 3, files as the host wrote them; any other run leaves it be.
TEST(OwnFilesOnly, StartUpLeavesAFileThatAnotherRunHolds) {
    struct Case {
        const char* file;
        bool held;
        int ending;
    };
    const Job job = Jobs().front();
    for (const Case& c : {Case{"SCARPIX.3DF.SCXNEW", true, 3}, Case{"SCARPIX.3DF.SCXOLD", true, 3},
                          Case{"SCXCONT.3DF.SCXNEW", true, testing::Completes}, Case{"SCXCMD.SCXNEW", true, 3},
                          Case{"SCARPIX.3DF.SCXNEW", false, testing::Completes}}) {
        ExchangeDir dir;
        job.LayOut(dir);
        WriteBytes(dir / c.file, "a live run's file");
        const int holder = open((dir / c.file).c_str(), O_RDWR);
        ASSERT_GE(holder, 0);
        if (c.held) {
            ASSERT_EQ(flock(holder, LOCK_EX), 0);
        }
        const DirectoryState host = StateOf(dir);
        const RunResult run = testing::RunScarpix(dir.path);
        close(holder);
        testing::ExpectEnding(run, c.ending);
        EXPECT_EQ(fs::exists(dir / c.file), c.held) << c.file;
        if (c.held) {
            EXPECT_EQ(ReadBytes(dir / c.file), "a live run's file");
        }
        if (c.ending != testing::Completes) {
            ExpectSameFiles(host, StateOf(dir), c.file);
        }
    }
}

struct Identity {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};

constexpr uid_t Nobody = 65534;
constexpr gid_t SharedGroup = 60321;

// Runs `executable` in `dir` as another user: a child process takes the
// identity and starts it. Nothing where this process cannot give up its
// own (not root), or the other user cannot start the tool.
std::optional<RunResult> RunAs(const Identity& who, const std::string& executable, const ExchangeDir& dir) {
    int channel[2];
    if (geteuid() != 0 || pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.group) != 0 ||
            setuid(who.user) != 0 || geteuid() != who.user) {
            _exit(90);
        }
        try {
            const RunResult run = testing::RunTool(executable, dir.path, {});
            const std::string report = std::to_string(run.exitCode) + "\n" + run.err;
            if (write(channel[1], report.data(), report.size()) != ssize_t(report.size())) _exit(91);
        } catch (...) {
            _exit(92);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(count));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    RunResult run;
    run.exitCode = std::stoi(report);
    run.err = report.substr(report.find('\n') + 1);
    if (run.exitCode == 127) return std::nullopt;  // the tool is out of that user's reach
    return run;
}

void Own(const fs::path& file, uid_t user, gid_t group, mode_t mode) {
    ASSERT_EQ(chown(file.c_str(), user, group), 0) << file;
    ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

// A shared sticky directory: the run's user may replace its own files but
// not one that belongs to another user. Whichever file that is, every file
// stays as the host wrote it.
TEST(AllOrNothingCommit, ReplacementRefusedInAStickyDirectoryLeavesEveryFileAsTheHostWroteIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as another user: needs root";
    }
    for (const Job& job : Jobs()) {
        for (const int position : {1, 2}) {
            const std::string foreign = job.ReplacedAt(position);
            if (job.files.count(foreign) == 0 && foreign != "SCXCMD") continue;
            ExchangeDir dir;
            job.LayOut(dir);
            Own(dir.path, 0, 0, 01777);
            for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
                const bool other = entry.path().filename() == foreign;
                Own(entry.path(), other ? 0 : Nobody, other ? 0 : Nobody, 0666);
            }
            const DirectoryState host = StateOf(dir);
            const std::optional<RunResult> run = RunAs({Nobody, Nobody, {}}, SCARPIX_EXECUTABLE, dir);
            if (!run) {
                GTEST_SKIP() << "scarpix cannot be run as user " << Nobody;
            }
            ExpectReplaceFailure(*run, dir / foreign);
            ExpectSameFiles(host, StateOf(dir), std::string(job.name) + ", " + foreign + " not the user's");
        }
    }
}

// A member of the group who is not the owner replaces the files of a
// group-shared directory: they keep their group and permissions.
TEST(ReplacedFiles, KeepTheirGroupWhereTheOwnerCannotBeKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as another user: needs root";
    }
    const Job job = Jobs().front();
    ExchangeDir dir;
    job.LayOut(dir);
    Own(dir.path, 0, SharedGroup, 0775);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
        Own(entry.path(), 0, SharedGroup, 0664);
    }
    const std::optional<RunResult> run = RunAs({Nobody, Nobody, {SharedGroup}}, SCARPIX_EXECUTABLE, dir);
    if (!run) {
        GTEST_SKIP() << "scarpix cannot be run as user " << Nobody;
    }
    ASSERT_EQ(run->exitCode, 0) << run->err;
    const DirectoryState after = StateOf(dir);
    EXPECT_EQ(after.size(), 3u) << "files of the tool's own left behind";
    for (const char* name : {"SCXCMD", "SCARPIX.3DF"}) {
        EXPECT_EQ(after.at(name).group, SharedGroup) << name;
        EXPECT_EQ(after.at(name).mode & 07777, 0664u) << name;
    }
    EXPECT_EQ(after.at("SCXCMD").bytes, testing::FlaggedCommand(job.commandLine));
}

}  // namespace
}  // namespace scarpix
