// The host's own cost of a run of the tool: one batch of CON (101 triangles
// of a smooth surface, as a contour job sends them) started through the
// host's whole call (an exchange directory made, its files written under
// their locks, the run, the results read, the directory removed) against
// the tool's run alone on a directory prepared once. The difference of the
// two is the host's cost per batch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child/child_process.h"
#include "core/capacities.h"
#include "host/jobs/host_run.h"

namespace scarpix::host {
namespace {

// A strip of 101 triangles on a gentle slope crossing about a hundred levels of 0.5.
std::string BatchTriangles() {
    std::string text;
    char record[256];
    for (int t = 0; t < ContourTriangleCapacity; ++t) {
        const double x = 512000.0 + t, y = 5712000.0;
        const auto z = [](double px, double py) {
            return 100.0 + 0.25 * (px - 512000.0) + 0.01 * (py - 5712000.0);
        };
        const double y2 = y + (t % 2 == 0 ? 1.0 : 0.0);
        const int length =
            std::snprintf(record, sizeof record, "( %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f )\r\n", x, y,
                          z(x, y), x + 1, y, z(x + 1, y), x, y2 + 1, z(x, y2 + 1));
        text.append(record, std::size_t(length));
    }
    return text;
}

void BM_HostCallOfCon(benchmark::State& state) {
    ToolCall call;
    call.keyword = "CON";
    call.parameters = {std::to_string(ContourTriangleCapacity), "0.5"};
    call.input = BatchTriangles();
    call.scarpix = SCARPIX_EXECUTABLE;
    for (auto _ : state) benchmark::DoNotOptimize(CallTool(call));
}

void BM_ToolRunOfCon(benchmark::State& state) {
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path directory =
        std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / "scarpix_host_call_bench";
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "SCARPIX.3DF", std::ios::binary) << BatchTriangles();
    const std::string command = "CON " + std::to_string(ContourTriangleCapacity) + " 0.5 0\r\n";
    const std::vector<std::string> environment = child::EnvironmentWith("TEMP", directory.string());
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(directory / "SCXCMD", std::ios::binary) << command;
        state.ResumeTiming();
        const child::Outcome outcome = child::Run({SCARPIX_EXECUTABLE}, environment, {});
        if (outcome.exitCode != 0) state.SkipWithError("the tool's run failed");
    }
    std::filesystem::remove_all(directory);
}

BENCHMARK(BM_HostCallOfCon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolRunOfCon)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix::host
