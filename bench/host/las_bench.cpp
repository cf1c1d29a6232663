// The host's LAS reader over a survey of a few million points written once
// into TMPDIR: point formats 1 and 6, the ground chosen by default or every
// class, the chunks taken and dropped (the reader alone: records decoded,
// texts made) or read back as values, as a job in tiles plans from them.
// Items per second are the file's point records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/files/las_input.h"
#include "host/files/user_input.h"
#include "las_survey.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t SurveyPoints = 3000000;

// The survey of the format, written on first use and removed at exit.
const fs::path& SurveyFile(int format) {
    struct Written {
        fs::path file;
        explicit Written(int format) {
            const char* temporary = std::getenv("TMPDIR");
            const fs::path dir = fs::path(temporary && *temporary ? temporary : "/tmp") / "scarpix_las_bench";
            fs::create_directories(dir);
            file = dir / ("survey-" + std::to_string(format) + ".las");
            bench::LasSurvey survey;
            survey.points = SurveyPoints;
            survey.side = 1700;
            survey.format = format;
            if (!bench::WriteLasSurvey(file.string(), survey)) std::abort();
        }
        ~Written() {
            std::error_code ignored;
            fs::remove_all(file.parent_path(), ignored);
        }
    };
    static Written one(1), six(6);
    return format == 6 ? six.file : one.file;
}

void BM_ReadLasChunks(benchmark::State& state) {
    const fs::path& file = SurveyFile(int(state.range(0)));
    const LasClasses classes = state.range(1) != 0 ? ParseLasClasses("all") : LasClasses{};
    const bool values = state.range(2) != 0;
    double sum = 0;
    for (auto _ : state) {
        const LasPoints read = ReadLasChunks(file, classes, [&](const PointList& chunk) {
            if (!values) {
                benchmark::DoNotOptimize(chunk.text.data());
                return;
            }
            for (std::size_t i = 0; i < chunk.start.size(); ++i) sum += PointValue(chunk, i).z;
        });
        benchmark::DoNotOptimize(read.kept);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(SurveyPoints));
}

BENCHMARK(BM_ReadLasChunks)
    ->ArgNames({"format", "all", "values"})
    ->ArgsProduct({{1, 6}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix::host
