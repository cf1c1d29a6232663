// scarpix-host ended by SIGINT, SIGTERM or SIGHUP at moments spread over a
// job: it exits with 128 + the signal, the programs it started are ended
// and nothing of its own stays in the temporary directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::WriteBytes;

// Started with TMPDIR and PATH set; the host's own exit status.
pid_t StartHost(const std::vector<std::string>& arguments, const fs::path& tmp, const fs::path& bin) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("PATH", bin.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(SCARPIX_HOST_EXECUTABLE)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits at most ten seconds; -1 when it did not end (then it is killed).
int WaitBounded(pid_t child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// A process is gone, or a zombie no one has reaped yet.
bool Ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

std::vector<std::string> Pids(const fs::path& file) {
    std::vector<std::string> pids;
    std::ifstream in(file);
    for (std::string pid; in >> pid;) pids.push_back(pid);
    return pids;
}

struct Job {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(HostSignals, EndTheJobItsChildrenAndItsTemporaryFiles) {
    ExchangeDir dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "bin");
    const fs::path pids = dir / "pids";
    // Programs that write their ids and wait long: a stub scarpix and a stub
    // renderer, each with a child of its own.
    const std::string stub =
        "#!/bin/sh\necho $$ >> " + pids.string() + "\n/bin/sleep 30 &\necho $! >> " + pids.string() + "\nwait\n";
    WriteBytes(dir / "bin" / "rsvg-convert", stub);
    WriteBytes(dir / "scarpix-stub", stub);
    fs::permissions(dir / "bin" / "rsvg-convert", fs::perms::owner_all);
    fs::permissions(dir / "scarpix-stub", fs::perms::owner_all);
    WriteBytes(dir / "points.txt", "0 0 1\n10 0 2\n0 10 3\n10 10 4\n5 5 2\n");
    const std::string triangles = std::string(SCARPIX_SAMPLES_DIR) + "/con/SCARPIX.3DF";
    const std::vector<Job> jobs = {
        {"run",
         {"run", "TIN", "10", "--points", (dir / "points.txt").string(), "--scarpix",
          (dir / "scarpix-stub").string()}},
        {"contours --png", {"contours", triangles, "--png", (dir / "map.png").string()}},
    };
    for (const Job& job : jobs) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            for (const int delay : {0, 3, 15, 60, 250}) {
                fs::remove(pids);
                const pid_t host = StartHost(job.arguments, dir / "tmp", dir / "bin");
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                ::kill(host, signal);
                const int status = WaitBounded(host);
                const std::string where = std::string(job.name) + ", signal " + std::to_string(signal) + " after " +
                                          std::to_string(delay) + " ms";
                ASSERT_NE(status, -1) << where << ": the host did not end";
                // Before its handling is in place the signal ends it as by default, with nothing made yet.
                const bool handled = WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal;
                const bool early = WIFSIGNALED(status) && WTERMSIG(status) == signal;
                EXPECT_TRUE(handled || early) << where << ": status " << status;
                // The children learn of it at once; allow them a moment to go.
                for (const std::string& pid : Pids(pids)) {
                    for (int i = 0; i < 200 && !Ended(pid); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    EXPECT_TRUE(Ended(pid)) << where << ": process " << pid << " still runs";
                }
                EXPECT_TRUE(fs::is_empty(dir / "tmp")) << where;
                for (const fs::directory_entry& entry : fs::directory_iterator(dir / "tmp"))
                    fs::remove_all(entry.path());
                EXPECT_FALSE(fs::exists(dir / "map.png")) << where;
                for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
                    EXPECT_EQ(entry.path().filename().string().find("scarpix-new"), std::string::npos)
                        << where << ": " << entry.path();
            }
        }
    }
}

}  // namespace
}  // namespace scarpix::host
