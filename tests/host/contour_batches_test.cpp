// CON over many triangles: the triangles left out because they cut no level,
// the batches run side by side, a failing run stopping the others, and the
// progress a long job shows.
#include "host/jobs/contour_batches.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "commands/con_command.h"
#include "exchange/exchange_file.h"
#include "host/base/host_error.h"
#include "host/base/progress.h"
#include "host/host_call.h"
#include "host/jobs/host_jobs.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::WriteBytes;

// The segments CON writes for the triangles, run by run, as one file.
std::string Contoured(const std::vector<std::vector<UserTriangle>>& batches, double interval,
                      const std::filesystem::path& file) {
    {
        OutputFile out(file.string());
        for (const std::vector<UserTriangle>& batch : batches) {
            NumberedArray<Triangle<double>> triangles(batch.size());
            std::int32_t count = 0;
            for (const UserTriangle& t : batch) triangles[++count] = t.value;
            ContourTriangles(interval, count, triangles, out);
        }
        CloseFile(out);
        CommitOutputFiles();
    }
    return ReadBytes(file);
}

// Random triangles whose heights are often whole multiples of a tenth, so
// that corners on levels and level triangles come up, as in real surveys.
std::vector<UserTriangle> RandomTriangles(unsigned seed, std::size_t count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, 50.0);
    std::uniform_int_distribution<int> tenth(990, 1010);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    std::vector<UserTriangle> triangles(count);
    for (UserTriangle& t : triangles) {
        const double x = place(random), y = place(random), base = tenth(random) / 10.0;
        const auto height = [&] { return random() % 3 == 0 ? tenth(random) / 10.0 : base + spread(random); };
        t.value = {{x, y, height()}, {x + 1, y, height()}, {x, y + 1, height()}};
        if (random() % 5 == 0) t.value.p2.z = t.value.p3.z = t.value.p1.z;
    }
    return triangles;
}

// Leaving out the triangles that cut no level changes no byte of what CON
// writes, against sending every triangle, and does leave some out.
TEST(ContourBatches, LeavingOutTrianglesThatCutNoLevelKeepsEveryByte) {
    ExchangeDir dir;
    const struct {
        unsigned seed;
        const char* interval;
    } cases[] = {{1, "0.5"}, {2, "0.1"}, {3, "2.5"}, {4, "0.3"}, {5, "1e-2"}, {6, "0.25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        const std::vector<UserTriangle> triangles = RandomTriangles(c.seed, 1500);
        const double interval = IntervalAsRead(c.interval);
        const auto every = ContourBatches(triangles, c.interval, 101, false);
        const auto filtered = ContourBatches(triangles, c.interval, 101, true);
        std::size_t sent = 0;
        for (const auto& batch : filtered) sent += batch.size();
        EXPECT_EQ(every.size(), (triangles.size() + 100) / 101);
        if (interval > 0.2) {
            EXPECT_LT(sent, triangles.size());
        }
        EXPECT_EQ(Contoured(filtered, interval, dir / "filtered.3df"), Contoured(every, interval, dir / "all.3df"));
    }
}

// An interval CON refuses leaves every triangle in, so that CON says why.
TEST(ContourBatches, AnIntervalConRefusesKeepsEveryTriangle) {
    const Triangle<double> level{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    const Triangle<double> between{{0, 0, 5.1}, {1, 0, 5.2}, {0, 1, 5.3}};
    EXPECT_FALSE(MayGiveSegments(level, 1.0));
    EXPECT_FALSE(MayGiveSegments(between, 1.0));
    EXPECT_TRUE(MayGiveSegments(between, 0.1));
    for (const char* refused : {"0", "-1", "x"}) EXPECT_TRUE(MayGiveSegments(between, IntervalAsRead(refused)));
}

double Hill(double x, double y) {
    return 100 + 30 * std::exp(-((x - 120) * (x - 120) + (y - 90) * (y - 90)) / 9000.0);
}

// A job of many runs (the demo's contours) gives the same files run by run
// and side by side.
TEST(ContourBatches, RunsSideBySideWriteWhatOneAfterTheOtherWrites) {
    const std::string surface = testing::GridTriangles(30, 8, 0, 0, Hill);
    std::string files[2];
    for (const std::size_t workers : {std::size_t(1), std::size_t(3)}) {
        JobSettings settings;
        settings.scarpix = SCARPIX_EXECUTABLE;
        settings.workers = workers;
        const Surface triangles = SurfaceOf(surface, "surface.txt", Precision::Single, settings);
        const ContoursJob job = RunContours(triangles, Interval{NumberOf("0.5")}, settings);
        ASSERT_GT(job.runs, 1u);
        files[workers == 1 ? 0 : 1] = job.contourFile + job.polylineFile;
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]);
}

// One run that fails kills the others at once; its failure is the job's.
TEST(ContourBatches, AFailingRunStopsTheOthers) {
    ExchangeDir dir;
    const std::filesystem::path fake = dir / "fake-scarpix";
    WriteBytes(fake, "#!/bin/sh\ngrep -q FAIL \"$TEMP/" + std::string(TriangleFileName) +
                         "\" && { echo broken >&2; exit 4; }\nsleep 30\n");
    ::chmod(fake.c_str(), 0755);
    std::vector<ToolCall> calls(4);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        calls[i] = {"CON", {"1", "0.5"}, i == 2 ? "FAIL" : "slow", fake, 60, false, {}, nullptr};
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        RunSideBySide(calls, 4);
        FAIL() << "no failure";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find("broken"), std::string::npos) << error.message;
    }
    // Far below the sleeping runs' 30 s: they were killed, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The progress through a clock the test moves: quiet for the first second,
// then a bar in place on a terminal, or a plain line at most each second.
TEST(Progress, ShowsRunsAfterTheFirstSecond) {
    const struct {
        bool terminal;
        std::vector<double> times;  // of runs 1, 2, ... of 4
        std::string shown;
    } cases[] = {
        {false, {0.2, 0.5, 0.7, 0.9}, ""},
        {true, {0.2, 0.5, 0.7, 0.9}, ""},
        {false, {0.5, 1.2, 1.5, 2.4}, "scarpix-host: 2 of 4 runs of CON\nscarpix-host: 4 of 4 runs of CON\n"},
        {false,
         {0.5, 1.2, 2.3, 2.4},
         "scarpix-host: 2 of 4 runs of CON\nscarpix-host: 3 of 4 runs of CON\n"
         "scarpix-host: 4 of 4 runs of CON\n"},
        {true,
         {0.5, 1.0, 3.0, 4.0},
         "\rscarpix-host: [###############...............] 2 of 4 runs of CON   "
         "\rscarpix-host: [######################........] 3 of 4 runs of CON   "
         "\rscarpix-host: [##############################] 4 of 4 runs of CON   \n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        double now = 0.0;
        {
            Progress progress(out, c.terminal, [&] { return now; });
            for (std::size_t i = 0; i < c.times.size(); ++i) {
                now = c.times[i];
                progress.Runs("CON", i + 1, c.times.size());
            }
        }
        EXPECT_EQ(out.str(), c.shown) << c.terminal;
    }
}

}  // namespace
}  // namespace scarpix::host
