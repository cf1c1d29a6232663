// What the host's writes leave behind: a user's own files untouched by the
// drawing's intermediate SVG, and a file that cannot be written in full kept
// as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/host_call.h"
#include "host/host_cli.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;

const std::string Samples = SCARPIX_SOURCE_SAMPLES;

// Sets an environment variable for one scope.
struct ScopedVariable {
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    const char* name_;
    std::optional<std::string> previous_;
};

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
    const ScopedVariable temporary("TMPDIR", (dir / "tmp").c_str());
    const struct {
        fs::path png;
        bool written;
    } cases[] = {
        {dir / "map.png", true},
        {dir / "missing" / "map.png", false},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost({"tin", Samples + "/survey.xyz", "--png", c.png.string()});
        EXPECT_EQ(ran.code == HostSucceeded, c.written) << c.png << ran.err;
        EXPECT_EQ(fs::exists(c.png), c.written) << c.png;
        EXPECT_EQ(ReadBytes(dir / "map.svg"), mine) << c.png;
        EXPECT_TRUE(IsEmptyDirectory(dir / "tmp")) << c.png;
    }
}

}  // namespace
}  // namespace scarpix::host
