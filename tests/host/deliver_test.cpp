// The one delivery path of every command: the exchange form byte for byte
// or to standard output, the written: line, quiet, and a file that cannot
// take the result kept as the user had it.
#include "host/jobs/deliver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

#include "host/base/host_error.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::WriteBytes;

JobResult TwoContourLines() {
    JobResult result;
    result.shape = ResultShape::Lines;
    result.lines = {{{0, 0, 1}, {1, 0, 1}}, {{0, 1, 2}, {1, 1, 2}}};
    result.exchange = "\r\n (0 0 1) (1 0 1)\r\n (0 1 2) (1 1 2)\r\n";
    result.exchangeWhat = "2 contour lines";
    result.one = "contour line";
    result.many = "contour lines";
    result.layer = "contours";
    return result;
}

TEST(Deliver, WritesTheExchangeFormAndSaysWhatItWrote) {
    ExchangeDir dir;
    const JobResult result = TwoContourLines();
    const std::string file = (dir / "lines.xyz").string();
    const struct {
        std::string file;
        bool quiet;
        std::string said;
        std::string onStandardOutput;
    } cases[] = {
        {file, false, "written: " + file + " (the exchange form, 2 contour lines)\n", ""},
        {file, true, "", ""},
        {"-", false, "", result.exchange},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream standardOutput, messages;
        fs::remove(file);
        Deliver(result, {c.file, "", &standardOutput, c.quiet ? nullptr : &messages});
        EXPECT_EQ(messages.str(), c.said) << c.file;
        EXPECT_EQ(standardOutput.str(), c.onStandardOutput) << c.file;
        EXPECT_EQ(fs::exists(file), c.file == file) << c.file;
        if (c.file == file) {
            EXPECT_EQ(ReadBytes(file), result.exchange);
        }
    }
}

// A delivery cut off by a full disk (a file-size limit, in a child process)
// fails without a written: line and leaves the user's file as it was, with
// nothing beside it.
TEST(Deliver, AFailedDeliveryLeavesTheUsersFileAsItWas) {
    ExchangeDir dir;
    const fs::path file = dir / "lines.xyz";
    WriteBytes(file, "the user's own lines\n");
    JobResult result = TwoContourLines();
    result.exchange.assign(64 * 1024, 'x');
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(2);
        std::ostringstream standardOutput, messages;
        try {
            Deliver(result, {file, "", &standardOutput, &messages});
        } catch (const HostError&) {
            ::_exit(messages.str().empty() ? 0 : 3);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadBytes(file), "the user's own lines\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace scarpix::host
