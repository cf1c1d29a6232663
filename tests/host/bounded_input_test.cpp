// What the host takes in is bounded: a program's outputs kept up to a cap
// and the rest drained, a text input with a NUL byte refused as soon as the
// byte is read, standard input that never ends (/dev/zero) too.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "host/cli/host_cli.h"
#include "host/host_call.h"
#include "host/process/host_process.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::ScopedVariable;
using testing::WriteBytes;

// Ten MB on each output: the first 64 KiB of each kept, the program not
// blocked by what is not kept, and it ends by itself.
TEST(BoundedInput, AProgramsOutputsAreKeptUpToACap) {
    const ToolRun run =
        RunProgram({"/bin/sh", "-c", "yes | head -c 10000000; yes | head -c 10000000 >&2; exit 3"}, 60);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out.size(), ProgramOutputKept);
    EXPECT_EQ(run.err.size(), ProgramOutputKept);
    EXPECT_EQ(run.out.substr(0, 4), "y\ny\n");
}

// A renderer that fails with megabytes on its standard error: the message
// gives its first line, cut to a line's length.
TEST(BoundedInput, ARenderersFloodBecomesOneLine) {
    ExchangeDir dir;
    fs::create_directory(dir / "bin");
    fs::create_directory(dir / "tmp");
    WriteBytes(
        dir / "bin" / "rsvg-convert",
        "#!/bin/sh\n/usr/bin/yes 'the renderer cannot go on with this drawing at all' | /usr/bin/tr -d '\\n' "
        "| /usr/bin/head -c 5000000 >&2\nexit 1\n");
    fs::permissions(dir / "bin" / "rsvg-convert", fs::perms::owner_all);
    const ScopedVariable path("PATH", (dir / "bin").string());
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    const std::string triangles = std::string(SCARPIX_SAMPLES_DIR) + "/con/SCARPIX.3DF";
    const testing::HostRun run = testing::RunHost({"contours", triangles, "--png", (dir / "map.png").string()});
    EXPECT_EQ(run.code, HostFailed);
    EXPECT_NE(run.err.find("rsvg-convert could not render"), std::string::npos) << run.err.substr(0, 400);
    EXPECT_LE(run.err.size(), 400u) << run.err.substr(0, 400);
    EXPECT_FALSE(fs::exists(dir / "map.png"));
}

// Standard input of NUL bytes without end, as from /dev/zero: it counts
// what it gives.
class Zeros : public std::streambuf {
public:
    std::size_t given = 0;

protected:
    int_type underflow() override {
        if (given > (std::size_t(1) << 30)) return traits_type::eof();
        given += sizeof buffer_;
        setg(buffer_, buffer_, buffer_ + sizeof buffer_);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    char buffer_[4096] = {};
};

TEST(BoundedInput, ANulByteIsRefusedAsSoonAsItIsRead) {
    {
        Zeros zeros;
        std::streambuf* const previous = std::cin.rdbuf(&zeros);
        std::ostringstream out, err;
        const testing::HostRun run{HostMain({"tin", "-"}, out, err), out.str(), err.str()};
        std::cin.rdbuf(previous);
        EXPECT_EQ(run.code, HostFailed);
        EXPECT_NE(run.err.find("standard input holds a NUL byte at offset 0: not a text file"), std::string::npos)
            << run.err;
        EXPECT_LE(zeros.given, std::size_t(1) << 20);
    }
    ExchangeDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    };
    const Case cases[] = {
        {"points.txt", std::string("0 0 1\n1 0 1\n0 1\0 1\n", 20),
         "holds a NUL byte at offset 15: not a text file"},
        {"utf16.csv", std::string("x\0,\0y\0", 7), "holds a NUL byte at offset 1: not a text file"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        const testing::HostRun run = testing::CallHost({"tin", (dir / c.name).string()});
        EXPECT_EQ(run.code, HostFailed) << c.name;
        EXPECT_NE(run.err.find(std::string(c.name) + " " + c.said), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace scarpix::host
