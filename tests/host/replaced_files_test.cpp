// What replacing a user's file keeps and what a stop leaves: the old file's
// owner, group and permissions pass to the new one, and a Shapefile set
// stopped after any step of its replacement is, after the next run, the old
// set or the new one, never a mixture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/files/safe_write.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include "host/files/gdal_input.h"
#endif

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::WriteBytes;

struct Attributes {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

Attributes AttributesOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// One of several results, `which` from 0, written to `file` as the host's
// writers do.
void WriteResult(const fs::path& file, int which) {
    if (FormatOfPath(file) == OutputFormat::Exchange) {
        WriteFileBytes(file, "result " + std::to_string(which) + "\r\n");
        return;
    }
    const GridPlan grid{0, 0, 1, 20, 20};
    std::vector<Corner<double>> nodes;
    for (int j = 0; j <= grid.ny; ++j) {
        for (int i = 0; i <= grid.nx; ++i) nodes.push_back({double(i), double(j), 100.0 * which + j});
    }
    ExportOptions options;
    options.layer = "grid";
    options.crs = "EPSG:25832";
    options.overwriteFile = true;
    ExportNodes(file, grid, nodes, "height", options);
}

// A replaced file, each member of a set alike, keeps the old one's owner,
// group and permissions.
TEST(ReplacedFiles, KeepTheirOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files another owner";
    std::vector<std::vector<std::string>> sets = {{"result.3df"}};
#ifdef SCARPIX_HAVE_GDAL
    sets.insert(sets.end(), {{"grid.tif"},
                             {"grid.geojson"},
                             {"grid.gpkg"},
                             {"grid.shp", "grid.shx", "grid.dbf", "grid.prj"},
                             {"grid.asc", "grid.prj"}});
#endif
    const Attributes other{65534, 65534, 0640};
    for (const std::vector<std::string>& set : sets) {
        SCOPED_TRACE(set.front());
        ExchangeDir dir;
        WriteResult(dir / set.front(), 0);
        for (const std::string& name : set) {
            ASSERT_EQ(::chown((dir / name).c_str(), other.owner, other.group), 0) << name;
            ASSERT_EQ(::chmod((dir / name).c_str(), other.mode), 0) << name;
        }
        const std::string before = ReadBytes(dir / set.front());
        WriteResult(dir / set.front(), 1);
        EXPECT_NE(ReadBytes(dir / set.front()), before);
        for (const std::string& name : set) {
            const Attributes now = AttributesOf(dir / name);
            EXPECT_EQ(now.owner, other.owner) << name;
            EXPECT_EQ(now.group, other.group) << name;
            EXPECT_EQ(now.mode, other.mode) << name;
        }
    }
}

#ifdef SCARPIX_HAVE_GDAL

// The bytes of each file of a directory.
std::map<std::string, std::string> Files(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

// A Shapefile set replaced, the run stopped (killed) after each step of it
// in turn: the next run, reading the set or writing it, finds the old set
// or the new one whole, and nothing of the stopped run's stays.
TEST(ReplacedFiles, AShapefileSetStoppedAfterAnyStepIsTheOldOrTheNewAfterTheNextRun) {
    ExchangeDir reference;
    WriteResult(reference / "grid.shp", 1);
    const std::map<std::string, std::string> fresh = Files(reference.path);
    const std::size_t steps = 1 + fresh.size() + 1;  // the journal, each member, the old index
    for (std::size_t stop = 1; stop <= steps + 1; ++stop) {
        for (const bool nextWrites : {false, true}) {
            SCOPED_TRACE("stopped after step " + std::to_string(stop) +
                         (nextWrites ? ", then written" : ", then read"));
            ExchangeDir dir;
            WriteResult(dir / "grid.shp", 0);
            WriteBytes(dir / "grid.qix", "an index of the old points");
            const std::map<std::string, std::string> old = Files(dir.path);
            const pid_t child = ::fork();
            if (child == 0) {
                AfterSetStep() = [stop](std::size_t step) {
                    if (step == stop) ::_exit(0);
                };
                try {
                    WriteResult(dir / "grid.shp", 1);
                } catch (const HostError&) {
                    ::_exit(2);
                }
                ::_exit(stop > steps ? 0 : 3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            if (nextWrites) {
                WriteResult(dir / "grid.shp", 2);
                ExchangeDir third;
                WriteResult(third / "grid.shp", 2);
                EXPECT_EQ(Files(dir.path), Files(third.path));
            } else {
                const GisInput read = ReadGisLayer(dir / "grid.shp");
                EXPECT_EQ(read.points.size(), 21u * 21u);
                const std::map<std::string, std::string> now = Files(dir.path);
                EXPECT_TRUE(now == old || now == fresh) << "a mixture of the old set and the new";
                EXPECT_EQ(now == fresh, stop > steps);
            }
        }
    }
}

// A journal whose run stopped while writing it: no rename was made, and
// the next run finds the old set as it was.
TEST(ReplacedFiles, AnUnfinishedJournalLeavesTheOldSet) {
    ExchangeDir dir;
    WriteResult(dir / "grid.shp", 0);
    const std::map<std::string, std::string> old = Files(dir.path);
    WriteBytes(JournalOf(dir / "grid.shp"), "scarpix-host journal 1\nstaging " + StagingPrefix(dir / "grid.shp") +
                                                "0123456789abcdef\nNO grid.s");
    EXPECT_EQ(ReadGisLayer(dir / "grid.shp").points.size(), 21u * 21u);
    EXPECT_EQ(Files(dir.path), old);
}

#endif

}  // namespace
}  // namespace scarpix::host
