// Throughput of the exchange layer: writing fixed fields and reading free-format
// point records, the two costs of every large input or output file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/fixed_field.h"

namespace scarpix {
namespace {

// Formats random values of one precision in a fixed 15.6 field.
template <typename Real>
void BM_FixedField(benchmark::State& state) {
    std::mt19937 random(7);
    std::uniform_real_distribution<Real> value(Real(-100000), Real(100000));
    std::vector<Real> values(4096);
    for (Real& v : values) v = value(random);
    std::string out;
    std::size_t k = 0;
    for (auto _ : state) {
        out.clear();
        AppendFixed(out, values[k++ & 4095], 15, 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedField<double>);
BENCHMARK(BM_FixedField<float>);

// Reads a point file of state.range(0) records.
void BM_ReadPointRecords(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "scarpix_bench_points.xyz";
    {
        std::ofstream out(path, std::ios::binary);
        out << "XYZ\r\n";
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(0.0, 100000.0);
        for (int64_t k = 0; k < state.range(0); ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "%.6f %.6f %.6f\r\n", value(random), value(random),
                          value(random) / 100);
            out << line;
        }
    }
    for (auto _ : state) {
        InputFile file(path.string());
        SkipHeaderRecord(file);
        double x = 0, y = 0, z = 0, sum = 0;
        while (ReadPointRecord(file, x, y, z)) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadPointRecords)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix
