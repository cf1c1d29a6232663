// Contouring as the number of segments written grows, from a thousand to a
// million: whole CON command runs (101 triangles, as many levels as needed),
// and the writing of segment records with the fast fixed fields against the
// exact decimal expansion that the tests hold them to.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/con_command.h"
#include "core/capacities.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/fixed_field.h"
#include "geometry/contour_triangles.h"

namespace scarpix {
namespace {

std::filesystem::path BenchDirectory(const char* name) {
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path directory =
        std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / name;
    std::filesystem::create_directories(directory);
    return directory;
}

// 101 triangles at map coordinates, each with heights from just above 0 to
// just above its top level, so that no corner lies on a level and at an
// interval of 1 every level gives one segment: `segments` in all.
std::string TriangleFileText(std::int64_t segments) {
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> offset(0.0, 900.0);
    const std::int64_t levels = segments / ContourTriangleCapacity;
    const std::int64_t extra = segments % ContourTriangleCapacity;
    std::string text;
    char record[256];
    for (std::int64_t t = 0; t < ContourTriangleCapacity; ++t) {
        const double top = double(levels + (t < extra ? 1 : 0)) + 0.25;
        const double x = 512000 + offset(random), y = 6712000 + offset(random);
        const int length =
            std::snprintf(record, sizeof record, "( %.6f %.6f 0.5 %.6f %.6f %.6f %.6f %.6f %.6f )\r\n", x, y,
                          x + 1000 + offset(random), y + offset(random), top, x + offset(random),
                          y + 1000 + offset(random), 0.5 + (top - 0.5) * offset(random) / 900);
        text.append(record, std::size_t(length));
    }
    return text;
}

// The whole command in the process: reading the triangles, contouring and
// writing the contour file.
void BM_ConCommand(benchmark::State& state) {
    const std::filesystem::path directory = BenchDirectory("scarpix_con_bench");
    setenv("TEMP", directory.c_str(), 1);
    const std::string triangles = TriangleFileText(state.range(0));
    std::FILE* file = std::fopen((directory / "SCARPIX.3DF").c_str(), "wb");
    std::fwrite(triangles.data(), 1, triangles.size(), file);
    std::fclose(file);
    for (auto _ : state) {
        std::string commandLine = "CON 101 1 0";
        commandLine.resize(CommandLineLength, ' ');
        ConCommand(commandLine);
        CommitOutputFiles();  // as the driver does at the end of a run
    }
    state.counters["bytes"] = double(std::filesystem::file_size(directory / "SCXCONT.3DF"));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ConCommand)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The six fields of `count` segment records at map coordinates, formatted by
// the field routine of the exchange layer or by the exact expansion alone.
template <bool Exact>
void FormatSegments(benchmark::State& state) {
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> east(512000.0, 518000.0), north(6712000.0, 6718000.0);
    std::vector<double> values;
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        const double level = double(k % 9901 + 1);
        values.insert(values.end(), {east(random), north(random), level, east(random), north(random), level});
    }
    std::string text;
    text.reserve(values.size() * 15);
    for (auto _ : state) {
        text.clear();
        for (const double value : values) {
            if (Exact) {
                AppendFixedByExpansion(text, value, 15, 6, DoubleDigits);
            } else {
                AppendFixed(text, value, 15, 6);
            }
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_SegmentFields(benchmark::State& state) { FormatSegments<false>(state); }
void BM_SegmentFieldsExact(benchmark::State& state) { FormatSegments<true>(state); }
BENCHMARK(BM_SegmentFields)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentFieldsExact)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix
