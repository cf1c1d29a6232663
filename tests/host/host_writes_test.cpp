// What the host's writes leave behind: a user's own files untouched by the
// drawing's intermediate SVG, and a file that cannot be written in full kept
// as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/host_call.h"
#include "host/process/host_process.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::Names;
using testing::ReadBytes;
using testing::RunHost;
using testing::ScopedVariable;
using testing::WriteBytes;

// A file of triangles, so that a host built without CGAL runs the job too.
const std::string Triangles = std::string(SCARPIX_SAMPLES_DIR) + "/con/SCARPIX.3DF";

bool IsEmptyDirectory(const fs::path& directory) {
    return fs::directory_iterator(directory) == fs::directory_iterator();
}

// --png alone: the map.svg a user keeps beside map.png is not the host's, and
// the SVG the host renders from is gone afterwards, whether or not the PNG
// could be written.
TEST(HostWrites, APngLeavesTheUsersSvgAloneAndNothingBehind) {
    if (FindProgram("rsvg-convert").empty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    ExchangeDir dir;
    const std::string mine = "<svg>the user's own drawing</svg>\n";
    WriteBytes(dir / "map.svg", mine);
    fs::create_directory(dir / "tmp");
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    const struct {
        fs::path png;
        bool written;
    } cases[] = {
        {dir / "map.png", true},
        {dir / "missing" / "map.png", false},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost({"contours", Triangles, "--png", c.png.string()});
        EXPECT_EQ(ran.code == HostSucceeded, c.written) << c.png << ran.err;
        EXPECT_EQ(fs::exists(c.png), c.written) << c.png;
        EXPECT_EQ(ReadBytes(dir / "map.svg"), mine) << c.png;
        EXPECT_TRUE(IsEmptyDirectory(dir / "tmp")) << c.png;
    }
}

// A renderer that fails halfway, its output begun: the user's PNG from
// before stays as it was, and nothing of the host's is left behind.
TEST(HostWrites, APngThatCannotBeRenderedLeavesTheOldOne) {
    ExchangeDir dir;
    fs::create_directory(dir / "bin");
    WriteBytes(dir / "bin" / "rsvg-convert",
               "#!/bin/sh\n"
               "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && printf partial > \"$2\"; shift; done\n"
               "exit 1\n");
    fs::permissions(dir / "bin" / "rsvg-convert", fs::perms::owner_all);
    fs::create_directory(dir / "tmp");
    const std::string before = "\x89PNG the user's own picture";
    WriteBytes(dir / "map.png", before);
    const ScopedVariable path("PATH", (dir / "bin").string());
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    const testing::HostRun ran = RunHost({"contours", Triangles, "--png", (dir / "map.png").string()});
    EXPECT_NE(ran.code, HostSucceeded);
    EXPECT_NE(ran.err.find("rsvg-convert could not render"), std::string::npos) << ran.err;
    EXPECT_EQ(ReadBytes(dir / "map.png"), before);
    EXPECT_TRUE(IsEmptyDirectory(dir / "tmp"));
}

// A renderer that ends well but writes no whole PNG of a page: refused,
// and the user's PNG from before stays as it was.
TEST(HostWrites, APngThatIsNoWholePngLeavesTheOldOne) {
    ExchangeDir dir;
    fs::create_directory(dir / "bin");
    fs::create_directory(dir / "tmp");
    const std::string before = "\x89PNG the user's own picture";
    const ScopedVariable path("PATH", (dir / "bin").string());
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    const std::string header = "\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR";
    const std::string end = "\\0\\0\\0\\0IEND\\256B`\\202";
    const struct {
        const char* name;
        std::string printed;  // what the renderer writes, for printf
    } cases[] = {
        {"an error page", "<html>no</html>"},
        {"the signature alone", header},
        {"cut off before its end", header + "\\0\\0\\1\\0\\0\\0\\1\\0\\10\\6\\0\\0\\0\\0\\0\\0\\0"},
        {"no pixels", header + "\\0\\0\\0\\0\\0\\0\\0\\0\\10\\6\\0\\0\\0\\0\\0\\0\\0" + end},
        {"larger than a page", header + "\\177\\0\\0\\0\\0\\0\\1\\0\\10\\6\\0\\0\\0\\0\\0\\0\\0" + end},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "map.png", before);
        WriteBytes(dir / "bin" / "rsvg-convert",
                   "#!/bin/sh\n"
                   "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && printf '" +
                       c.printed + "' > \"$2\"; shift; done\nexit 0\n");
        fs::permissions(dir / "bin" / "rsvg-convert", fs::perms::owner_all);
        const testing::HostRun ran = RunHost({"contours", Triangles, "--png", (dir / "map.png").string()});
        EXPECT_NE(ran.code, HostSucceeded) << c.name;
        EXPECT_NE(ran.err.find("no whole PNG"), std::string::npos) << c.name << ran.err;
        EXPECT_EQ(ReadBytes(dir / "map.png"), before) << c.name;
        EXPECT_TRUE(IsEmptyDirectory(dir / "tmp")) << c.name;
    }
}

TEST(HostWrites, ReplaceAFileWholeOrLeaveItAsItWas) {
    ExchangeDir dir;
    const std::string previous = "the previous result\r\n";
    const std::string longer(64 * 1024, 'x');
    WriteBytes(dir / "result.3df", previous);

    // Cut off by a full disk: the old file stays, and no half-written file
    // is left beside it.
    EXPECT_TRUE(testing::RefusedUnderSizeLimit(4096, [&] { WriteFileBytes(dir / "result.3df", longer); }));
    EXPECT_EQ(ReadBytes(dir / "result.3df"), previous);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"result.3df"});

    // A file in a directory that is not there is refused, and nothing made.
    EXPECT_THROW(WriteFileBytes(dir / "missing" / "result.3df", longer), HostError);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A write that completes replaces the whole content, a longer one and a
    // shorter one alike, keeping the file's permissions, and through a link
    // the link's target.
    for (const std::string& bytes : {longer, std::string("short\r\n")}) {
        WriteFileBytes(dir / "result.3df", bytes);
        EXPECT_EQ(ReadBytes(dir / "result.3df"), bytes);
        EXPECT_EQ(Names(dir.path), std::vector<std::string>{"result.3df"});
    }
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "result.3df", kept);
    WriteFileBytes(dir / "result.3df", longer);
    EXPECT_EQ(fs::status(dir / "result.3df").permissions(), kept);
    fs::create_symlink("result.3df", dir / "link.3df");
    WriteFileBytes(dir / "link.3df", previous);
    EXPECT_TRUE(fs::is_symlink(dir / "link.3df"));
    EXPECT_EQ(ReadBytes(dir / "result.3df"), previous);
}

// A content written a block at a time is the blocks one after the other,
// however they are cut; one that fails half made, or that a full disk cuts
// off, leaves the old file and nothing beside it.
TEST(HostWrites, BlocksAreWrittenWholeOrNotAtAll) {
    ExchangeDir dir;
    const std::string previous = "the previous result\r\n";
    WriteBytes(dir / "result.3df", previous);
    std::mt19937 random(11);
    std::string content;
    for (int k = 0; k < 20000; ++k) content += char('a' + random() % 26);
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<std::string> blocks;
        for (std::size_t at = 0; at < content.size();) {
            const std::size_t length = std::min<std::size_t>(random() % 3000, content.size() - at);
            blocks.push_back(content.substr(at, length));
            at += length;
        }
        const auto hand = [&blocks](const BlockSink& put) {
            for (const std::string& block : blocks) put(block);
        };
        WriteFileBlocks(dir / "result.3df", hand);
        EXPECT_EQ(ReadBytes(dir / "result.3df"), content);
        WriteBytes(dir / "result.3df", previous);
        const auto failing = [&blocks](const BlockSink& put) {
            put(blocks.front());
            Fail("made half");
        };
        EXPECT_THROW(WriteFileBlocks(dir / "result.3df", failing), HostError);
        EXPECT_EQ(ReadBytes(dir / "result.3df"), previous);
        EXPECT_EQ(Names(dir.path), std::vector<std::string>{"result.3df"});
    }
    const std::string longer(64 * 1024, 'x');
    EXPECT_TRUE(testing::RefusedUnderSizeLimit(4096, [&] {
        WriteFileBlocks(dir / "result.3df", [&longer](const BlockSink& put) {
            for (std::size_t at = 0; at < longer.size(); at += 1000) put(std::string_view(longer).substr(at, 1000));
        });
    }));
    EXPECT_EQ(ReadBytes(dir / "result.3df"), previous);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"result.3df"});
}

}  // namespace
}  // namespace scarpix::host
