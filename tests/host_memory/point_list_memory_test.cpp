// The memory a point file takes when read: this program counts every byte
// allocated through operator new, so it holds only tests that measure.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>

#include "host/base/host_error.h"
#include "host/cli/host_cli.h"
#include "host/files/user_input.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/local_frame.h"
#include "host/jobs/tile_jobs.h"
#include "host/survey/triangulate.h"

namespace {

std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> budget{0};  // when not 0: an allocation beyond it fails

// Each block carries its size in front, aligned as malloc aligns.
constexpr std::size_t Prefix = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
    const std::size_t limit = budget.load();
    if (limit != 0 && allocated.load() + size > limit) throw std::bad_alloc();
    void* block = std::malloc(size + Prefix);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = allocated += size;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(block) + Prefix;
}

void Release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    char* block = static_cast<char*>(pointer) - Prefix;
    allocated -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace scarpix::host {
namespace {

struct Form {
    const char* name;
    const char* header;
    const char* format;  // of a line, from the point's index
};

// A million points in one pass: the list holds their texts and two words
// each, never more than the file and ten bytes a point (and the few bytes of
// one line) at any moment.
TEST(PointListMemory, PeakGrowsWithTheFileAndNoMore) {
    constexpr std::size_t Count = 1000000;
    for (const Form& form :
         {Form{"xyz", "", "5%05zu.%03zu 57%05zu.%03zu 1%02zu.%03zu\n"},
          Form{"pnezd", "P,N,E,Z,D\r\n", "%zu,57%05zu.%03zu,5%05zu.%03zu,1%02zu.%03zu,CP\r\n"}}) {
        std::string file = form.header;
        file.reserve(Count * 48);
        for (std::size_t i = 0; i < Count; ++i) {
            char line[96];
            const std::size_t k = i * 7919 % Count;
            if (std::string_view(form.name) == "xyz") {
                std::snprintf(line, sizeof line, form.format, i % 100000, i % 1000, k % 100000, k % 1000, i % 100,
                              k % 1000);
            } else {
                std::snprintf(line, sizeof line, form.format, i + 1, k % 100000, k % 1000, i % 100000, i % 1000,
                              i % 100, k % 1000);
            }
            file += line;
        }
        const std::size_t before = allocated.load();
        peak = before;
        const PointList list = ReadPointList(file, "f", Precision::Double);
        const std::size_t growth = peak.load() - before;
        ASSERT_EQ(list.start.size(), Count) << form.name;
        EXPECT_LE(growth, file.size() + 10 * Count + 4096)
            << form.name << ": " << growth << " bytes for a file of " << file.size();
        EXPECT_EQ(PointOf(list, Count - 1).line, Count + (form.header[0] ? 1 : 0)) << form.name;
    }
}

// One line of any length, whatever it holds (numbers by the million, one
// long word, quoted fields, decimal commas): reading it, and refusing it,
// takes the file's size and a few KiB, never a copy of each field.
TEST(PointListMemory, ALongLineTakesNoMoreThanTheFile) {
    constexpr std::size_t Size = 8 << 20;
    struct Line {
        const char* name;
        std::string text;
    };
    const auto repeated = [](const std::string& unit) {
        std::string text;
        text.reserve(Size + unit.size());
        while (text.size() < Size) text += unit;
        return text;
    };
    for (const Line& line :
         {Line{"blanks", repeated("1 ")}, Line{"commas", repeated("1,")}, Line{"semicolons", repeated("1;")},
          Line{"quoted", repeated("\"1\",")}, Line{"decimal commas", repeated("1,5;")},
          Line{"one word", std::string(Size, 'x')}, Line{"header then", "x y z\n" + repeated("1 ")},
          Line{"points then", "1 2 3\n4 5 6\n" + repeated("7 ")}}) {
        const std::size_t before = allocated.load();
        peak = before;
        std::string message;
        try {
            SurfaceFileOf(line.text, "f", Precision::Double);
        } catch (const HostError& error) {
            message = error.message;
        }
        const std::size_t growth = peak.load() - before;
        EXPECT_FALSE(message.empty()) << line.name;
        EXPECT_LE(message.size(), 600u) << line.name << ": " << message;
        EXPECT_LE(growth, line.text.size() + 65536)
            << line.name << ": " << growth << " bytes for a line of " << line.text.size();
    }
}

// A job through the tool (the demo) keeps the points in that form: read,
// then moved to the local origin (a second text beside the first while it
// is built), its points never take more than twice the file and twenty
// bytes a point.
TEST(PointListMemory, AToolJobsPointsStayCompact) {
    constexpr std::size_t Count = 1000000;
    std::string file = "P,N,E,Z,D\r\n";
    file.reserve(Count * 48);
    for (std::size_t i = 0; i < Count; ++i) {
        char line[96];
        const std::size_t k = i * 7919 % Count;
        std::snprintf(line, sizeof line, "%zu,57%05zu.%03zu,5%05zu.%03zu,1%02zu.%03zu,CP\r\n", i + 1, k % 100000,
                      k % 1000, i % 100000, i % 1000, i % 100, k % 1000);
        file += line;
    }
    const std::size_t before = allocated.load();
    peak = before;
    SurfaceFile surface = SurfaceFileOf(file, "f", Precision::Double);
    MoveToLocal(surface, OriginFor(500000, 5700000));
    const std::size_t growth = peak.load() - before;
    ASSERT_EQ(surface.points.start.size(), Count);
    EXPECT_LE(growth, 2 * file.size() + 20 * Count + 4096) << growth << " bytes for a file of " << file.size();
    EXPECT_EQ(PointTexts(surface.points, 0)[0], "0.000");
    EXPECT_EQ(PointTexts(surface.points, 0)[1], "0.000");
}

// Memory that runs out at any stage of a whole job (reading, the
// triangulation, the output) ends it with a message and exit 1, and the
// user's file of the output's name stays as it was.
TEST(PointListMemory, RunningOutOfMemoryEndsTheJobAndKeepsTheOutput) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    std::size_t need = 0;
    testing::ExchangeDir dir;
    std::string file = "x,y,z\n";
    for (std::size_t i = 0; i < 20000; ++i) {
        const std::size_t k = i * 7919 % 20000;
        file += "5123" + std::to_string(i % 100) + "." + std::to_string(i / 100) + "1,57124" +
                std::to_string(k % 100) + "." + std::to_string(k / 100) + "1,1" + std::to_string(i % 50) + ".5\n";
    }
    testing::WriteBytes(dir / "survey.csv", file);
    // What the whole job takes, run once in full; then budgets of parts of
    // it stop it at five stages.
    {
        std::ostringstream out, err;
        const std::size_t before = allocated.load();
        peak = before;
        ASSERT_EQ(HostMain({"tin", (dir / "survey.csv").string(), "-o", (dir / "whole.xyz").string()}, out, err),
                  HostSucceeded)
            << err.str();
        need = peak.load() - before;
    }
    testing::WriteBytes(dir / "tin.xyz", "mine\n");
    for (const double part : {0.01, 0.1, 0.3, 0.6, 0.95}) {
        const std::size_t extra = std::size_t(part * double(need));
        std::ostringstream out, err;
        out << std::string(1024, ' ');
        err << std::string(1024, ' ');
        out.str({});
        err.str({});
        budget = allocated.load() + extra;
        const int exit =
            HostMain({"tin", (dir / "survey.csv").string(), "-o", (dir / "tin.xyz").string()}, out, err);
        budget = 0;
        EXPECT_EQ(exit, HostFailed) << extra;
        EXPECT_NE(err.str().find("out of memory while running tin: free memory or give a smaller input"),
                  std::string::npos)
            << extra << ": " << err.str();
        EXPECT_TRUE(testing::ReadBytes(dir / "tin.xyz") == "mine\n") << extra;
    }
}

// Memory that runs out at any moment of a run of the tool leaves nothing
// in the temporary directory: the exchange directory goes on every way out.
TEST(PointListMemory, RunningOutOfMemoryInARunLeavesNoExchangeDirectory) {
    testing::ExchangeDir dir;
    std::filesystem::create_directory(dir / "tmp");
    const testing::ScopedVariable temporary("TMPDIR", (dir / "tmp").string());
    std::string file = "x y z\n";
    for (std::size_t i = 0; i < 90; ++i)
        file += std::to_string(i % 10) + "." + std::to_string(i * 7 % 10) + " " + std::to_string(i / 10) + " 1\n";
    testing::WriteBytes(dir / "points.txt", file);
    std::size_t outOfMemory = 0;
    for (std::size_t extra = 2000; extra < 4000000; extra = extra * 5 / 4) {
        std::ostringstream out, err;
        out << std::string(1024, ' ');
        err << std::string(1024, ' ');
        out.str({});
        err.str({});
        budget = allocated.load() + extra;
        const int exit = HostMain({"run", "TIN", "90", "--points", (dir / "points.txt").string(), "--scarpix",
                                   SCARPIX_EXECUTABLE, "--out", (dir / "out").string()},
                                  out, err);
        budget = 0;
        if (exit != HostSucceeded) {
            EXPECT_NE(err.str().find("out of memory"), std::string::npos) << extra << ": " << err.str();
            ++outOfMemory;
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << extra;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "tmp"))
            std::filesystem::remove_all(entry.path());
    }
    EXPECT_GT(outOfMemory, 3u);
}

// A point file whose job runs in tiles is planned a block of lines at a
// time: the planning holds a block's points and their records, far less
// than the file, where the plan of the file read whole held it all.
TEST(PointListMemory, APlanReadsAPointFileABlockAtATime) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    constexpr std::size_t Count = 500000;
    std::string file = "x,y,z\r\n";
    file.reserve(Count * 32);
    for (std::size_t i = 0; i < Count; ++i) {
        const std::size_t k = i * 7919 % Count;
        char line[96];
        std::snprintf(line, sizeof line, "5%05zu.%03zu,57%05zu.%03zu,1%02zu.%03zu\r\n", i % 100000, i % 1000,
                      k % 100000, k % 1000, i % 100, k % 1000);
        file += line;
    }
    testing::ExchangeDir dir;
    testing::WriteBytes(dir / "survey.csv", file);
    const std::string path = (dir / "survey.csv").string();
    std::size_t peaks[2] = {0, 0};
    for (const bool whole : {true, false}) {
        const std::size_t before = allocated.load();
        peak = before;
        std::ostringstream out, err;
        if (whole) {
            GridTileRequest request;
            request.step = NumberOf("200");
            PlanGridTiles(SurfaceFileOf(testing::ReadBytes(path), path, Precision::Double), request, dir / "whole");
        } else {
            ASSERT_EQ(HostMain({"grid", path, "-q", "--step", "200", "--memory", "16M", "--plan",
                                (dir / "blocks").string()},
                               out, err),
                      HostSucceeded)
                << err.str();
        }
        peaks[whole ? 0 : 1] = peak.load() - before;
    }
    std::printf("planning %zu points (%zu bytes): %zu bytes read whole, %zu a block at a time\n", Count,
                file.size(), peaks[0], peaks[1]);
    EXPECT_GT(peaks[0], file.size());
    EXPECT_LT(peaks[1], file.size() / 3) << peaks[1] << " bytes for a file of " << file.size();
}

}  // namespace
}  // namespace scarpix::host
