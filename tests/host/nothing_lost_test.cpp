// What the host's writes never destroy: a user's GeoPackage layers, a file
// the user cannot write, an old result under a file-size limit, what a
// stream already holds; and what a failure never reports as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child/child_process.h"
#include "host/base/host_error.h"
#include "host/cli/host_cli.h"
#include "host/files/gis_export.h"
#include "host/host_call.h"
#include "host/process/host_process.h"
#include "host/process/png_render.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::RunHost;
using testing::ScopedVariable;
using testing::WriteBytes;

const std::string Samples = SCARPIX_SAMPLES_DIR;
const std::string Survey = Samples + "/survey.xyz";
const std::string Host = SCARPIX_HOST_EXECUTABLE;

// scarpix-host as a program of its own, through the shell for its
// redirections, with a file-size limit when one is given.
child::Outcome RunHostProgram(const std::string& arguments, long fileSizeLimit = 0) {
    child::Conditions conditions;
    conditions.fileSizeLimit = fileSizeLimit;
    const std::string line = "exec '" + Host + "' " + arguments;
    return child::Run({"/bin/sh", "-c", line}, child::EnvironmentWith("SCARPIX_UNUSED", ""), conditions);
}

// The standard output, a link, a descriptor: written as the stream it is,
// after what it holds; a stream that cannot take the bytes is a failure.
TEST(HostStandardOutput, IsWrittenAsAStreamAndChecked) {
    ExchangeDir dir;
    const std::string log = (dir / "my.log").string();
    const std::string before = "what the log held\n";
    // Of a file of triangles, so that a host built without CGAL runs the job too.
    const std::string triangles = Samples + "/con/SCARPIX.3DF";
    const std::string lines = RunHost({"contours", triangles, "-o", "-", "-q"}).out;
    ASSERT_FALSE(lines.empty());
    const struct {
        std::string redirected;  // the arguments after "contours TRIANGLES"
        bool written;
    } cases[] = {
        {"-o /dev/stdout -q >> '" + log + "'", true},
        {"-o /dev/fd/1 -q >> '" + log + "'", true},
        {"-o /proc/self/fd/1 -q >> '" + log + "'", true},
        {"-o - -q >> '" + log + "'", true},
        {"-o - > /dev/full", false},
        {"-o - >&-", false},
        {"-o /dev/stdout > /dev/full", false},
        {"> /dev/full", false},
    };
    for (const auto& c : cases) {
        WriteBytes(log, before);
        const child::Outcome ran = RunHostProgram("contours '" + triangles + "' " + c.redirected);
        if (c.written) {
            EXPECT_EQ(ran.exitCode, HostSucceeded) << c.redirected << ran.err;
            EXPECT_EQ(ReadBytes(log), before + lines) << c.redirected;
        } else {
            EXPECT_EQ(ran.exitCode, HostFailed) << c.redirected << ran.err;
            EXPECT_NE(ran.err.find(": cannot be written: "), std::string::npos) << c.redirected << ran.err;
        }
    }
}

// A job that ends in a refusal writes nothing: -o (here over its own input
// too), the drawing, the segments all stay as they were.
TEST(HostRefusals, LeaveEveryOutputUntouched) {
    ExchangeDir dir;
    // The second triangle overlaps the first: a surface the job refuses once it has read it.
    WriteBytes(dir / "overlap.txt", "0 0 1 10 0 1 0 10 1\n2 2 1 12 2 1 2 12 1\n");
    const std::string mine = "the user's own file\n";
    const std::vector<std::string> outputs = {"out.xyz", "out.geojson", "map.svg"};
    for (const std::string& name : outputs) WriteBytes(dir / name, mine);
    const std::string surface = (dir / "overlap.txt").string();
    const std::string before = ReadBytes(surface);
    const std::vector<std::vector<std::string>> cases = {
        {"grid", surface, "-o", (dir / "out.xyz").string(), "--svg", (dir / "map.svg").string()},
        {"contours", surface, "-o", (dir / "out.xyz").string(), "--segments", (dir / "out.geojson").string()},
        {"grid", surface, "-o", (dir / "out.geojson").string()},
        {"grid", surface, "-o", surface},
    };
    for (const auto& arguments : cases) {
        const testing::HostRun ran = RunHost(arguments);
        // Refused for the overlap; without GDAL the GeoJSON is refused even before the job.
        EXPECT_NE(ran.code, HostSucceeded) << arguments.back() << ran.err;
#ifdef SCARPIX_HAVE_GDAL
        EXPECT_NE(ran.err.find("overlap"), std::string::npos) << ran.err;
#endif
        for (const std::string& name : outputs) EXPECT_EQ(ReadBytes(dir / name), mine) << name;
        EXPECT_EQ(ReadBytes(surface), before);
    }
}

// Each file the host gives the tool (in `run`; the whole jobs start no
// program) is under its flock from the moment it is written until the tool
// starts; the tool then reads them all.
TEST(HostToolFiles, AreHeldUnderAnFlockUntilTheToolStarts) {
    ExchangeDir dir;
    std::map<std::string, bool> held;
    BeforeToolStarts() = [&](const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            held[file.filename().string()] =
                handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (handle >= 0) ::close(handle);
        }
    };
    const testing::HostRun ran =
        RunHost({"run", "TIN", "45", "--points", Survey, "-o", (dir / "out.3df").string()});
    BeforeToolStarts() = nullptr;
    EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
    const std::map<std::string, bool> expected = {{"SCXCMD", true}, {"SCARPIX.XYZ", true}};
    EXPECT_EQ(held, expected);
}

// A child that another thread is starting holds a copy of every open file
// until its exec; a dup of the host's handle stands for that copy here. The
// tool must find its input free all the same once the host lets it go.
TEST(HostToolFiles, AreFreeOnceLetGoThoughAChildBeingStartedHoldsACopy) {
    ExchangeDir dir;
    const fs::path file = dir / "SCARPIX.3DF";
    HeldFiles held;
    held.Write(file, "(1 2 3 4 5 6 7 8 9 )\r\n");
    int copy = -1;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file)
            copy = ::dup(std::stoi(entry.path().filename().string()));
    }
    ASSERT_GE(copy, 0);
    held.Release();
    const int tool = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(tool, 0);
    EXPECT_EQ(::flock(tool, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(tool);
    ::close(copy);
}

bool Gone(pid_t process) {
    if (::kill(process, 0) != 0) return errno == ESRCH;
    // Ended, waiting for its parent (a zombie): gone too.
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "Z" || state == "X";
}

// A renderer that hangs is ended with the programs it started, and the
// message says why.
TEST(HostRenderer, ThatHangsIsEndedWithItsChildren) {
    ExchangeDir dir;
    fs::create_directory(dir / "bin");
    const fs::path pids = dir / "pids";
    WriteBytes(dir / "bin" / "rsvg-convert", "#!/bin/sh\nsleep 60 &\necho $! > '" + pids.string() +
                                                 "'\necho $$ >> '" + pids.string() + "'\nwait\n");
    fs::permissions(dir / "bin" / "rsvg-convert", fs::perms::owner_all);
    const ScopedVariable path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    try {
        RenderPng("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", dir / "map.png", 1);
        ADD_FAILURE() << "a renderer that hangs was not stopped";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find("did not end within 1 seconds"), std::string::npos) << error.message;
    }
    std::ifstream list(pids);
    std::vector<pid_t> started;
    for (pid_t process = 0; list >> process;) started.push_back(process);
    ASSERT_EQ(started.size(), 2u);
    for (int wait = 0; wait < 100 && !std::all_of(started.begin(), started.end(), Gone); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const pid_t process : started) EXPECT_TRUE(Gone(process)) << process;
    EXPECT_FALSE(fs::exists(dir / "map.png"));
}

#ifdef SCARPIX_HAVE_GDAL

// Every layer of a GeoPackage as text: its name, then each feature's fields
// and geometry.
std::map<std::string, std::string> Layers(const fs::path& file) {
    GDALAllRegister();
    std::map<std::string, std::string> layers;
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
    if (!dataset) return layers;
    for (OGRLayer* layer : dataset->GetLayers()) {
        std::string& text = layers[layer->GetName()];
        for (const auto& feature : *layer) {
            for (int i = 0; i < feature->GetFieldCount(); ++i)
                text += std::string(feature->GetFieldAsString(i)) + ";";
            if (const OGRGeometry* geometry = feature->GetGeometryRef()) text += geometry->exportToWkt() + "\n";
        }
    }
    return layers;
}

// A GeoPackage of the user's own with two layers.
void MakeUsersGeoPackage(const fs::path& file) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    const GDALDatasetUniquePtr dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    const struct {
        const char* name;
        OGRwkbGeometryType type;
        const char* wkt;
    } layers[] = {
        {"parcels", wkbPolygon, "POLYGON ((0 0,10 0,10 10,0 0))"},
        {"roads", wkbLineString, "LINESTRING (0 0,5 5,9 2)"},
    };
    for (const auto& l : layers) {
        OGRLayer* layer = dataset->CreateLayer(l.name, nullptr, l.type, nullptr);
        OGRFieldDefn field("owner", OFTString);
        ASSERT_EQ(layer->CreateField(&field), OGRERR_NONE);
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("owner", l.name);
        OGRGeometry* geometry = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(l.wkt, nullptr, &geometry), OGRERR_NONE);
        feature.SetGeometryDirectly(geometry);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
}

std::vector<std::string> Names(const std::map<std::string, std::string>& layers) {
    std::vector<std::string> names;
    for (const auto& [name, text] : layers) names.push_back(name);
    return names;
}

// A GeoPackage is a container: the job's layer is added, or replaced when
// it is there, and the user's layers stay as they were; --overwrite-file
// replaces the whole file; an export and --segments give two layers.
TEST(HostGeoPackage, KeepsTheOtherLayers) {
    ExchangeDir dir;
    const fs::path file = dir / "project.gpkg";
    MakeUsersGeoPackage(file);
    const std::map<std::string, std::string> users = Layers(file);
    ASSERT_EQ(Names(users), (std::vector<std::string>{"parcels", "roads"}));
    const std::string out = file.string();
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> layers;
        bool usersKept;
    } cases[] = {
        {{"contours", Survey, "--interval", "2", "-o", out}, {"contours", "parcels", "roads"}, true},
        {{"contours", Survey, "--interval", "5", "-o", out, "--segments", out},
         {"contour_segments", "contours", "parcels", "roads"},
         true},
        {{"tin", Survey, "-o", out, "--crs", "EPSG:25832"},
         {"contour_segments", "contours", "parcels", "roads", "tin"},
         true},
        {{"contours", Survey, "--interval", "5", "-o", out, "--segments", out, "--overwrite-file"},
         {"contour_segments", "contours"},
         false},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost(c.arguments);
        ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
        const std::map<std::string, std::string> now = Layers(file);
        EXPECT_EQ(Names(now), c.layers) << c.arguments.back();
        if (c.usersKept) {
            for (const auto& [name, text] : users) EXPECT_EQ(now.at(name), text) << name;
        }
    }
    // The layer replaced is the job's: the contours at 5 m are not those at 2 m.
    const std::string fives = Layers(file).at("contours");
    ASSERT_EQ(RunHost({"contours", Survey, "--interval", "5", "-o", out}).code, HostSucceeded);
    EXPECT_EQ(Layers(file).at("contours"), fives);
}

// The program itself (its own heap, not the tests') writes every GIS
// format: under a sanitizer too, where the heap is left to the sanitizer.
TEST(HostProgram, WritesEveryGisFormat) {
    ExchangeDir dir;
    for (const char* name : {"grid.tif", "grid.asc", "grid.geojson", "grid.gpkg", "grid.shp"}) {
        const std::string file = (dir / name).string();
        const child::Outcome ran = RunHostProgram("grid '" + Survey + "' -o '" + file + "' --crs EPSG:25832 -q");
        EXPECT_EQ(ran.exitCode, HostSucceeded) << name << ran.err;
        EXPECT_TRUE(fs::is_regular_file(file)) << name;
    }
}

// A file the user cannot write is refused, as the exchange form refuses it,
// and stays as it was, though its directory would let it be replaced.
TEST(HostExports, RefuseAFileTheUserCannotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ExchangeDir dir;
    fs::permissions(dir.path, fs::perms::all);
    MakeUsersGeoPackage(dir / "protected.gpkg");
    const std::string mine = "the user's own file\n";
    for (const char* name : {"protected.geojson", "protected.dxf", "protected.shp", "protected.3df"}) {
        WriteBytes(dir / name, mine);
    }
    for (const char* name :
         {"protected.gpkg", "protected.geojson", "protected.dxf", "protected.shp", "protected.3df"}) {
        const fs::path file = dir / name;
        const std::string before = ReadBytes(file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Refused for a user who is not the owner: in a child under another uid.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const testing::HostRun ran = RunHost({"tin", Survey, "-o", file.string()});
            const bool worded = ran.err.find(file.string() + ": cannot be written") != std::string::npos;
            ::_exit(ran.code == HostFailed && worded ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_EQ(ReadBytes(file), before) << name;
    }
}

// The names of the files in a directory with their sizes and digests.
std::map<std::string, std::pair<std::size_t, std::size_t>> Contents(const fs::path& directory) {
    std::map<std::string, std::pair<std::size_t, std::size_t>> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string bytes = ReadBytes(entry.path());
        files[entry.path().filename().string()] = {bytes.size(), std::hash<std::string>()(bytes)};
    }
    return files;
}

// An export cut off by a file-size limit leaves the old file (every file of
// a Shapefile, every layer of a GeoPackage) as it was, and nothing of the
// host's beside it.
TEST(HostExports, CutByAFileSizeLimitLeaveTheOldFile) {
    ExchangeDir dir;
    MakeUsersGeoPackage(dir / "project.gpkg");
    WriteBytes(dir / "old.geojson", "{\"type\": \"FeatureCollection\", \"features\": []}\n");
    WriteBytes(dir / "old.shp", "the user's shapes");
    WriteBytes(dir / "old.dbf", "the user's table");
    std::vector<Triangle<double>> triangles;
    for (int i = 0; i < 5000; ++i) {
        const double x = i;
        triangles.push_back({{x, 0, 1}, {x + 1, 0, 2}, {x, 1, 3}});
    }
    const std::map<std::string, std::string> layers = Layers(dir / "project.gpkg");
    const rlim_t limit = fs::file_size(dir / "project.gpkg") + 4096;
    for (const char* name : {"project.gpkg", "old.geojson", "old.shp", "new.dxf"}) {
        const auto before = Contents(dir.path);
        EXPECT_TRUE(testing::RefusedUnderSizeLimit(limit, [&] {
            ExportTriangles(dir / name, triangles, {"", "tin", false});
        })) << name;
        EXPECT_EQ(Contents(dir.path), before) << name;
    }
    // A GeoPackage replaced whole is a new file, its features written in one
    // transaction: cut off at the commit, it leaves the old file too.
    const auto before = Contents(dir.path);
    EXPECT_TRUE(testing::RefusedUnderSizeLimit(limit, [&] {
        ExportTriangles(dir / "project.gpkg", triangles, {"", "tin", 3, true});
    }));
    EXPECT_EQ(Contents(dir.path), before);
    EXPECT_EQ(Layers(dir / "project.gpkg"), layers);
}

// A new GeoPackage (and one replaced whole) holds every feature, its
// spatial index, and nothing of the writing beside it.
TEST(HostExports, ANewGeoPackageHoldsEveryFeature) {
    ExchangeDir dir;
    std::vector<Triangle<double>> triangles;
    for (int i = 0; i < 20000; ++i) {
        const double x = i % 200;
        const double y = i / 200;
        triangles.push_back({{x, y, 1}, {x + 1, y, 2}, {x, y + 1, 3}});
    }
    MakeUsersGeoPackage(dir / "replaced.gpkg");
    for (const char* name : {"new.gpkg", "replaced.gpkg"}) {
        ExportTriangles(dir / name, triangles, {"", "tin", 3, true});
        const GDALDatasetUniquePtr dataset(GDALDataset::Open((dir / name).c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(dataset) << name;
        ASSERT_EQ(dataset->GetLayerCount(), 1) << name;
        OGRLayer* layer = dataset->GetLayer(0);
        EXPECT_EQ(layer->GetFeatureCount(TRUE), GIntBig(triangles.size())) << name;
        OGREnvelope extent;
        ASSERT_EQ(layer->GetExtent(&extent, TRUE), OGRERR_NONE) << name;
        EXPECT_EQ(extent.MaxX, 200) << name;
        EXPECT_EQ(extent.MaxY, 100) << name;
        const std::string index = "SELECT COUNT(*) FROM rtree_tin_geom";
        OGRLayer* rows = dataset->ExecuteSQL(index.c_str(), nullptr, nullptr);
        ASSERT_NE(rows, nullptr) << name;
        const std::unique_ptr<OGRFeature> count(rows->GetNextFeature());
        ASSERT_TRUE(count) << name;
        EXPECT_EQ(count->GetFieldAsInteger64(0), GIntBig(triangles.size())) << name;
        dataset->ReleaseResultSet(rows);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.gpkg", "replaced.gpkg"}));
}

#endif

}  // namespace
}  // namespace scarpix::host
