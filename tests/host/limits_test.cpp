// Every limit of scarpix that drops input or output is reported by `run` in
// one line with what was used and what was left out, and the run goes on;
// the whole jobs run on the host's own engine and meet none. The capacities
// in the lines are those of the tool's core.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/capacities.h"
#include "core/run_end.h"
#include "geometry/grid_layout.h"
#include "host/host_call.h"
#include "host/jobs/host_limits.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::GridTriangles;
using testing::LatticePoints;
using testing::RunHost;
using testing::WriteBytes;

double Tilted(double x, double y) { return 100 + 0.5 * x + 0.25 * y; }

// The input files of the cases, in one directory.
class Limits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ExchangeDir;
        const ExchangeDir& d = *dir_;
        WriteBytes(d / "many.xyz", LatticePoints(13, 10, 10, Tilted));  // 130 points
        WriteBytes(d / "twice.xyz", "0 0 1\n10 0 2\n0 10 3\n10 0 4\n10 10 5\n0 0 6\n");
        WriteBytes(d / "surface.txt", GridTriangles(8, 10, 0, 0, Tilted));  // 128 triangles over 0 .. 80
        const std::string low = GridTriangles(
            2, 5, 0, 0, [](double, double) { return 2.0; }, "LOW");
        WriteBytes(d / "pair.csv", GridTriangles(
                                       2, 5, 0, 0, [](double, double) { return 5.0; }, "TOP") +
                                       low.substr(low.find('\n') + 1));  // 16 triangles over 0 .. 10
        // The second of three triangles runs clockwise.
        WriteBytes(d / "clockwise.txt", "0 0 1 10 0 1 10 10 1\n0 0 1 0 10 1 10 10 1\n20 0 1 30 0 1 30 10 1\n");
        WriteBytes(d / "pad.txt", "30 30 120 50 30 120 50 50 120\n30 30 120 50 50 120 30 50 120\n");
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string In(const char* name) { return (*dir_ / name).string(); }
    static ExchangeDir* dir_;
};

ExchangeDir* Limits::dir_ = nullptr;

std::string Number(std::int32_t value) { return std::to_string(value); }

TEST_F(Limits, EachIsReportedInOneLineByARunThatGoesOn) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {"TinPoints",
         {"run", "TIN", "130", "--points", In("many.xyz")},
         "TIN reads at most " + Number(TinPointCapacity) + " points: used the first " + Number(TinPointCapacity) +
             " of 130, left out " + Number(130 - TinPointCapacity) + " points (from line " +
             Number(TinPointCapacity + 1) + " of " + In("many.xyz") + " on)"},
        {"TinDuplicates",
         {"run", "TIN", "6", "--points", In("twice.xyz")},
         "TIN keeps one point of each place: 2 points share x and y with another and were left out"},
        {"ConTriangles",
         {"run", "CON", "0", "5", "--triangles", In("surface.txt")},
         "CON reads at most " + Number(ContourTriangleCapacity) + " triangles a run: contoured the first " +
             Number(ContourTriangleCapacity) + " of 128, left out " + Number(128 - ContourTriangleCapacity) +
             " triangles (the contours command contours them all)"},
        {"TrnSlots",
         {"run", "TRN", "100", "5", "5", "15.5", "15.5", "5", "--triangles", In("surface.txt")},
         "TRN reads N + 10 = " + Number(TriangleSlots(100)) + " triangles: used the first " +
             Number(TriangleSlots(100)) + " of 128, left out " + Number(128 - TriangleSlots(100)) +
             " triangles (N of at least 118 reads them all)"},
        {"VolSlots",
         {"run", "VOL", "4", "1", "1", "9.5", "9.5", "1", "TOP", "--triangles", In("pair.csv")},
         "VOL reads N + 10 = " + Number(TriangleSlots(4)) + " triangles: used the first " +
             Number(TriangleSlots(4)) + " of 16, left out " + Number(16 - TriangleSlots(4)) +
             " triangles (N of at least 6 reads them all)"},
        // 38 x 38 cells of step 2 inside the surface: the output stops in row 2.
        {"TrnOutput",
         {"run", "TRN", "128", "2", "2", "78.5", "78.5", "2", "--triangles", In("surface.txt")},
         "TRN writes at most " + Number(TrnMostTrianglesWritten) + " triangles: wrote " +
             Number(TrnMostTrianglesWritten) +
             " of the grid's 2888, left out the last 1393 cells (from row 2, column 14 on)"},
        // Nodes from -15 to 15: only the upper right cell lies on the surface.
        {"TrnOutside",
         {"run", "TRN", "128", "-15", "-15", "15.5", "15.5", "10", "--triangles", In("surface.txt")},
         "TRN writes a triangle only where its three nodes lie on the surface: 8 cells of 9 reach beyond it, left "
         "out "
         "16 triangles"},
        {"TrnRejected",
         {"run", "TRN", "3", "1", "1", "9.5", "9.5", "4", "--triangles", In("clockwise.txt")},
         "TRN leaves out triangles that run clockwise, are collinear or have coinciding corners: 1 triangle left "
         "out "
         "(number 2)"},
        // Nodes from -4 to 9: the surfaces lie over 0 .. 10.
        {"VolNodes",
         {"run", "VOL", "16", "-4", "-4", "9.5", "9.5", "1", "TOP", "--triangles", In("pair.csv")},
         "VOL counts a grid node only where both surfaces have a height: 100 of the grid's 196 nodes counted, "
         "left out 96 nodes outside a surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::HostRun ran = RunHost(c.arguments);
        EXPECT_EQ(ran.code, HostSucceeded) << ran.err;
        EXPECT_NE(ran.err.find("scarpix-host: limit: " + c.line + "\n"), std::string::npos) << ran.err;
    }
}

// More triangles than one CON run reads, a grid within TRN's output: nothing
// is left out, so the jobs pass and no limit is named.
TEST_F(Limits, WholeJobsWithinTheLimitsReportNone) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"contours", In("surface.txt"), "--interval", "5"},
          std::vector<std::string>{"grid", In("surface.txt")},
          std::vector<std::string>{"volume", In("surface.txt"), In("pad.txt")}}) {
        const testing::HostRun ran = RunHost(arguments);
        EXPECT_EQ(ran.code, HostSucceeded) << arguments[0] << ": " << ran.err;
        EXPECT_EQ(ran.err.find("limit"), std::string::npos) << ran.err;
    }
}

TEST_F(Limits, AVolLabelThatSelectsNoSurfaceFails) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"run", "VOL", "16", "1", "1", "9", "9", "1", "TPO", "--triangles", In("pair.csv")},
         "no triangle of " + In("pair.csv") + " carries the label \"TPO\", so the first surface is empty"},
        {{"run", "VOL", "16", "1", "1", "9", "9", "1", "TOP", "--triangles", In("pair.csv"), "--label", "TOP"},
         "every triangle of " + In("pair.csv") + " carries the label \"TOP\", so the second surface is empty"},
    };
    for (const auto& c : cases) {
        const testing::HostRun ran = RunHost(c.arguments);
        EXPECT_EQ(ran.code, HostFailed);
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

// The host lays out the grid of TRN and VOL as the tool does, on random
// parameters and on spans that are whole multiples of the step.
TEST(GridPlan, MatchesTheToolsLayout) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> corner(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> span(-5.0f, 400.0f);
    const float steps[] = {0.1f, 0.3f, 1.0f, 2.5f, 7.0f, 0.01f};
    for (int i = 0; i < 20000; ++i) {
        const float x0 = corner(random), y0 = corner(random);
        const float step = steps[i % 6];
        float xe = x0 + span(random), ye = y0 + span(random);
        if (i % 3 == 0) xe = x0 + step * float(random() % 200);  // exact multiples, near a truncation
        const std::optional<GridPlan> plan = PlanGrid(x0, y0, xe, ye, step);
        try {
            const GridLayout layout = LayOutGrid(x0, y0, xe, ye, step);
            ASSERT_TRUE(plan) << x0 << " " << xe << " " << step;
            EXPECT_EQ(plan->nx, layout.nx);
            EXPECT_EQ(plan->ny, layout.ny);
        } catch (const FailureReport&) {
            EXPECT_FALSE(plan) << x0 << " " << xe << " " << step;
        }
    }
}

}  // namespace
}  // namespace scarpix::host
