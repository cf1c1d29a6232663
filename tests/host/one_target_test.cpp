// Two runs writing one target at once: each stages in a place of its own,
// so the target ends as one run's whole result, never a mixture; and what a
// killed run staged is recognised by its free lock and removed by the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/files/safe_write.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;

// One of two results, `which` 0 or 1, written to `file`.
using Write = std::function<void(const fs::path& file, int which)>;

// What a file holds, as far as a result goes: its bytes, a Shapefile's
// members' bytes, a GeoPackage's features.
std::string Content(const fs::path& file) {
#ifdef SCARPIX_HAVE_GDAL
    const std::string extension = file.extension().string();
    if (extension == ".gpkg") {
        std::string text;
        const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
        if (!dataset) return "not a GeoPackage";
        for (OGRLayer* layer : dataset->GetLayers()) {
            text += std::string(layer->GetName()) + ":";
            for (const auto& feature : *layer) {
                if (const OGRGeometry* geometry = feature->GetGeometryRef()) text += geometry->exportToWkt() + ";";
            }
        }
        return text;
    }
    if (extension == ".shp") {
        std::string text;
        for (const char* member : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
            fs::path path = file;
            path.replace_extension(member);
            text += std::string(member) + (fs::exists(path) ? ReadBytes(path) : std::string("none"));
        }
        return text;
    }
#endif
    return ReadBytes(file);
}

struct Target {
    const char* name;
    Write write;
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

// Bytes of some size, different for each result, as the host's own writers
// (exchange form, DXF, LandXML) hand them to WriteFileBytes.
void WriteOwn(const fs::path& file, int which) {
    static const std::string bytes[2] = {std::string(400000, '0'), std::string(400000, '1')};
    WriteFileBytes(file, bytes[which]);
}

#ifdef SCARPIX_HAVE_GDAL

std::vector<std::vector<Corner<double>>> Lines(int which) {
    std::vector<std::vector<Corner<double>>> lines;
    for (int i = 0; i < 400; ++i) {
        lines.push_back({{double(i), 0, 100.0 + which}, {double(i), 50, 100.0 + which}, {i + 0.5, 80, 101.0}});
    }
    return lines;
}

void WriteLines(const fs::path& file, int which) {
    ExportOptions options;
    options.layer = "contours";
    options.crs = "EPSG:25832";
    ExportLines(file, Lines(which), {}, options);
}

void WriteGrid(const fs::path& file, int which) {
    const GridPlan grid{0, 0, 1, 150, 150};
    std::vector<Corner<double>> nodes;
    for (int j = 0; j <= grid.ny; ++j) {
        for (int i = 0; i <= grid.nx; ++i) nodes.push_back({double(i), double(j), 10.0 * which + i % 7});
    }
    ExportOptions options;
    options.layer = "grid";
    options.crs = "EPSG:25832";
    ExportNodes(file, grid, nodes, "height", options);
}

#endif

class OneTargetTwoRuns : public ::testing::TestWithParam<Target> {};

// Pairs of runs started together at one target, again and again: the
// target holds one run's result whole each time, and nothing staged stays.
TEST_P(OneTargetTwoRuns, LeaveOneRunsWholeResult) {
    const Target& target = GetParam();
    ExchangeDir dir;
    fs::create_directory(dir / "alone0");
    fs::create_directory(dir / "alone1");
    fs::create_directory(dir / "both");
    std::string alone[2];
    for (int which = 0; which < 2; ++which) {
        const fs::path file = dir / ("alone" + std::to_string(which)) / target.name;
        target.write(file, which);
        alone[which] = Content(file);
    }
    ASSERT_NE(alone[0], alone[1]);
    const fs::path file = dir / "both" / target.name;
    const std::vector<std::string> names = Names(dir / "alone0");
    for (int round = 0; round < 60; ++round) {
        std::latch start(2);
        bool written[2] = {false, false};
        std::string failure[2];
        const auto run = [&](int which) {
            start.arrive_and_wait();
            try {
                target.write(file, which);
                written[which] = true;
            } catch (const HostError& error) {
                failure[which] = error.message;
            }
        };
        std::thread first(run, 0);
        std::thread second(run, 1);
        first.join();
        second.join();
        ASSERT_TRUE(written[0] || written[1]) << failure[0] << "\n" << failure[1];
        const std::string now = Content(file);
        ASSERT_TRUE(now == alone[0] || now == alone[1]) << "round " << round << ": a mixture";
        ASSERT_EQ(Names(dir / "both"), names) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OneTargetTwoRuns,
                         ::testing::Values(Target{"t.3df", WriteOwn}, Target{"t.dxf", WriteOwn},
                                           Target{"t.xml", WriteOwn}
#ifdef SCARPIX_HAVE_GDAL
                                           ,
                                           Target{"t.tif", WriteGrid}, Target{"t.geojson", WriteLines},
                                           Target{"t.gpkg", WriteLines}, Target{"t.shp", WriteLines}
#endif
                                           ),
                         [](const ::testing::TestParamInfo<Target>& test) {
                             std::string name = test.param.name;
                             name.erase(0, 2);
                             return name;
                         });

// A killed run's staged file and directory are free of their locks: the
// next run beside them removes them, and leaves alone those a run holds.
TEST(Staging, OfAKilledRunIsRemovedByTheNextAndOfALiveRunKept) {
    ExchangeDir dir;
    const fs::path target = dir / "result.3df";
    WriteBytes(target, "old\r\n");
    const std::string prefix = StagingPrefix(target);
    // What a killed run left: a file and a directory with a lock no one holds.
    WriteBytes(dir / (prefix + "0123456789abcdef"), "half");
    fs::create_directory(dir / (prefix + "fedcba9876543210"));
    WriteBytes(dir / (prefix + "fedcba9876543210") / "lock", "");
    WriteBytes(dir / (prefix + "fedcba9876543210") / "result.3df", "half");
    // A run that is writing now.
    platform::StagedFile live = CreateStagedFile(target, {});
    const Staging living(target);
    WriteFileBytes(target, "new\r\n");
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    std::vector<std::string> expected = {fs::path(live.path).filename().string(),
                                         living.Directory().filename().string(), "result.3df"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path), expected);
    platform::ReleaseStagedFile(live);
}

}  // namespace
}  // namespace scarpix::host
