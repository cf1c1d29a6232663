// A job's outputs checked before any work: two outputs that lead to one
// file, an output that is an input, a drawing without its extension, a link
// the system would not follow, a GeoPackage another program holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/cli/host_cli.h"
#include "host/files/gis_export.h"
#include "host/files/path_checks.h"
#include "host/survey/triangulate.h"
#include "host_call.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::CallHost;
using testing::ExchangeDir;
using testing::ReadBytes;
using testing::WriteBytes;

// Five points on one plane: read as x y z, the heights fit z = 1 + x/10 + y/5, so the corners of
// the 10 by 10 square give 1, 2, 3, 4 and the centre 2.5. The tests also compare input files with
// this text byte for byte, to show that a refused run left them as they were.
const std::string Survey = "0 0 1\n10 0 2\n0 10 3\n10 10 4\n5 5 2.5\n";

// One command line that must be refused, with the words its error text must contain; one missing
// word fails the case.
struct Clash {
    std::vector<std::string> arguments;  // after the command; "D/" is the directory
    std::vector<std::string> named;      // what the message must name
};

// Takes the words by value, so the caller's table keeps its short "D/" form for failure messages.
// Only a leading "D/" is replaced, and the rest is joined without normalising: "D/./new.dxf" keeps
// its "./", which the clash between two spellings of one path depends on.
std::vector<std::string> In(const fs::path& dir, std::vector<std::string> words) {
    for (std::string& word : words) {
        if (word.rfind("D/", 0) == 0) word = (dir / word.substr(2)).string();
    }
    return words;
}

// Each clash is a usage error naming both, before any work: nothing
// written, the files as they were.
TEST(OutputsApart, TwoOutputsOfOneFileOrAnOutputThatIsAnInputAreRefused) {
    ExchangeDir dir;
    WriteBytes(dir / "survey.csv", Survey);
    WriteBytes(dir / "survey.txt", Survey);
    WriteBytes(dir / "x.dxf", "mine\n");
    // A second name for x.dxf: writing through the link would change the "mine" bytes that are
    // checked after each clash.
    fs::create_symlink(dir / "x.dxf", dir / "link.dxf");
    // The rows reach one file by different routes: the same word twice, a symbolic link, and a
    // "./" spelling of new.dxf, which does not exist yet, so there is no file on disk to compare.
    // The rows marked "reads" name an input as output. The last two have no shared file at all;
    // their extension does not suit the option.
    std::vector<Clash> clashes = {
        {{"contours", "D/survey.csv", "--interval", "1", "-o", "D/x.dxf", "--svg", "D/x.dxf"},
         {"-o", "--svg", "x.dxf"}},
        {{"contours", "D/survey.csv", "--interval", "1", "-o", "D/a.xyz", "--segments", "D/a.xyz"},
         {"-o", "--segments", "a.xyz"}},
        {{"contours", "D/survey.csv", "--interval", "1", "-o", "D/x.dxf", "--segments", "D/link.dxf"},
         {"-o", "--segments", "link.dxf"}},
        {{"contours", "D/survey.csv", "--interval", "1", "-o", "D/new.dxf", "--segments", "D/./new.dxf"},
         {"-o", "--segments", "new.dxf"}},
        {{"tin", "D/survey.csv", "--svg", "D/survey.csv"}, {"--svg", "survey.csv", "reads"}},
        {{"tin", "D/survey.txt", "-o", "D/survey.txt"}, {"-o", "survey.txt", "reads"}},
        {{"grid", "D/survey.csv", "--step", "1", "-o", "D/survey.csv"}, {"-o", "survey.csv", "reads"}},
        {{"volume", "D/survey.csv", "D/survey.txt", "--step", "1", "-o", "D/survey.txt"}, {"-o", "survey.txt"}},
        {{"tin", "D/survey.csv", "--boundary", "D/x.dxf", "-o", "D/link.dxf"}, {"-o", "--boundary"}},
        {{"tin", "D/survey.csv", "--svg", "D/map.dxf"}, {"--svg", "map.dxf", ".svg"}},
        {{"tin", "D/survey.csv", "--png", "D/map.svg"}, {"--png", "map.svg", ".png"}},
    };
    if (GisExportsBuilt()) {
        clashes.push_back(
            {{"contours", "D/survey.csv", "--interval", "1", "-o", "D/a.geojson", "--segments", "D/a.geojson"},
             {"-o", "--segments", "a.geojson"}});
    }
    // All clashes share one directory, so the files are checked after each run and a stray write
    // is reported with the command line that made it.
    for (const Clash& clash : clashes) {
        const testing::HostRun run = CallHost(In(dir.path, clash.arguments));
        std::string shown;
        for (const std::string& word : clash.arguments) shown += word + " ";
        EXPECT_EQ(run.code, HostBadUsage) << shown << run.err;
        for (const std::string& name : clash.named)
            EXPECT_NE(run.err.find(name), std::string::npos) << shown << ": " << run.err;
        EXPECT_EQ(ReadBytes(dir / "x.dxf"), "mine\n") << shown;
        EXPECT_EQ(ReadBytes(dir / "survey.csv"), Survey) << shown;
        EXPECT_EQ(ReadBytes(dir / "survey.txt"), Survey) << shown;
        EXPECT_FALSE(fs::exists(dir / "a.geojson")) << shown;
        EXPECT_FALSE(fs::exists(dir / "a.xyz")) << shown;
        EXPECT_FALSE(fs::exists(dir / "new.dxf")) << shown;
    }
    // Names in any case, and outputs of their own, are taken.
    if (!survey::HaveSurveyTriangulation()) return;
    // This run has to triangulate, unlike the refusals above, so it comes after the check that
    // triangulation is available. T.SVG must pass as an .svg name despite its capitals.
    const testing::HostRun fine =
        CallHost(In(dir.path, {"tin", "D/survey.csv", "-o", "D/t.dxf", "--svg", "D/T.SVG", "-q"}));
    EXPECT_EQ(fine.code, HostSucceeded) << fine.err;
}

TEST(OutputsApart, SameFileFollowsTheSystem) {
    ExchangeDir dir;
    WriteBytes(dir / "a", "a");
    WriteBytes(dir / "b", "b");
    // The link's target is relative and is resolved from the link's own directory, so it leads to
    // the "a" beside it.
    fs::create_symlink("a", dir / "to-a");
    // A hard link has a path of its own that resolves to nothing else; only the file's identity on
    // disk shows that it is "a".
    fs::create_hard_link(dir / "a", dir / "hard-a");
    // The directory must exist, because the system can resolve "sub/.." only through a real "sub".
    fs::create_directory(dir / "sub");
    struct Case {
        fs::path first, second;
        bool same;
    };
    // "none" and "other" are never created. Two spellings of one missing file still count as the
    // same, while two different missing files do not, nor does a missing file match an existing
    // one.
    const std::vector<Case> cases = {
        {dir / "a", dir / "a", true},
        {dir / "a", dir / "b", false},
        {dir / "a", dir / "to-a", true},
        {dir / "a", dir / "hard-a", true},
        {dir / "a", dir / "sub" / ".." / "a", true},
        {dir / "none", dir / "sub" / ".." / "none", true},
        {dir / "none", dir / "other", false},
        {dir / "none", dir / "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

// The kernel's protected links: a link in a sticky, world-writable
// directory is followed by its owner, or when the directory's owner owns it.
TEST(OutputsApart, ALinkOfAnotherUserInASharedStickyDirectoryIsRefused) {
    // Owner of the link, owner and mode of its directory, and the user following it, in the order
    // LinkIsProtected takes them.
    struct Case {
        unsigned link, directory, mode, user;
        bool refused;
    };
    const std::vector<Case> cases = {
        {12345, 0, 01777, 0, true},       // another's link in /tmp, followed by root
        {12345, 0, 01777, 1000, true},    // ... by a user
        {1000, 0, 01777, 1000, false},    // one's own link
        {0, 0, 01777, 1000, false},       // the directory's owner's link
        {12345, 12345, 01777, 0, false},  // the owner's link in the owner's directory
        {12345, 0, 00777, 0, false},      // not sticky
        {12345, 0, 01775, 0, false},      // not world-writable
    };
    // The rule works on plain numbers, so this table is checked under any account, before the part
    // below that needs root.
    for (const Case& c : cases)
        EXPECT_EQ(LinkIsProtected(c.link, c.directory, c.mode, c.user), c.refused)
            << c.link << " " << c.directory << " " << std::oct << c.mode << " " << c.user;
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    ExchangeDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    // Set separately because the mode given at creation is cut down by the umask; chmod sets the
    // sticky and world-writable bits exactly.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteBytes(dir / "survey.csv", Survey);
    WriteBytes(dir / "target.dxf", "mine\n");
    fs::create_symlink(dir / "target.dxf", shared / "out.dxf");
    // lchown changes the owner of the link itself; chown would follow it and change target.dxf
    // instead.
    ASSERT_EQ(::lchown((shared / "out.dxf").c_str(), 12345, 12345), 0);
    // The directory was made by root, so it belongs to 0 and the link to 12345. Users 0 and 1000
    // are neither the link's owner nor helped by the directory's owner, so both are refused; 12345
    // follows its own link.
    EXPECT_THROW(CheckOutputLink(shared / "out.dxf", 0), HostError);
    EXPECT_THROW(CheckOutputLink(shared / "out.dxf", 1000), HostError);
    EXPECT_NO_THROW(CheckOutputLink(shared / "out.dxf", 12345));
    // The same refusal through the whole command, run as root: the message must name the link and
    // its owner's uid, and the link's target must stay untouched.
    const testing::HostRun run =
        CallHost({"tin", (dir / "survey.csv").string(), "-o", (shared / "out.dxf").string()});
    EXPECT_EQ(run.code, HostBadUsage) << run.err;
    EXPECT_NE(run.err.find("out.dxf"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("uid 12345"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "target.dxf"), "mine\n");
}

#ifdef SCARPIX_HAVE_GDAL
// --overwrite-file replaces a GeoPackage whole: not while another
// connection holds it under an exclusive lock.
TEST(OutputsApart, OverwritingAGeoPackageAnotherHoldsIsRefused) {
    ExchangeDir dir;
    WriteBytes(dir / "survey.csv", Survey);
    const fs::path gpkg = dir / "site.gpkg";
    ASSERT_EQ(CallHost({"tin", (dir / "survey.csv").string(), "-o", gpkg.string(), "-q"}).code, HostSucceeded);
    // Taken before the other connection opens the file, as the baseline for the comparison after
    // the refused run.
    const std::string before = ReadBytes(gpkg);
    {
        const char* const drivers[] = {"GPKG", nullptr};
        // Opened for update so that the connection can take a write lock, and limited to the GPKG
        // driver.
        GDALDatasetUniquePtr other(GDALDataset::Open(gpkg.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers));
        ASSERT_TRUE(other);
        // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first access
        // and leave the file free for the run below.
        other->ReleaseResultSet(other->ExecuteSQL("BEGIN EXCLUSIVE", nullptr, nullptr));
        const testing::HostRun run =
            CallHost({"tin", (dir / "survey.csv").string(), "-o", gpkg.string(), "--overwrite-file"});
        EXPECT_EQ(run.code, HostBadUsage) << run.err;
        EXPECT_NE(run.err.find("site.gpkg"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("locked"), std::string::npos) << run.err;
        // Ends the transaction with nothing changed; the dataset then closes with this block, so
        // the bytes are read and the next run starts with the lock gone.
        other->ReleaseResultSet(other->ExecuteSQL("ROLLBACK", nullptr, nullptr));
    }
    EXPECT_EQ(ReadBytes(gpkg), before);
    // The same overwrite now succeeds, which shows that the lock alone caused the refusal.
    const testing::HostRun free =
        CallHost({"tin", (dir / "survey.csv").string(), "-o", gpkg.string(), "--overwrite-file", "-q"});
    EXPECT_EQ(free.code, HostSucceeded) << free.err;
}
#endif

}  // namespace
}  // namespace scarpix::host
