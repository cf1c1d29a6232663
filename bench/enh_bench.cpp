// Joining segments into polylines as the number of segments grows, from a
// thousand to a million: the method of the command against the literal one
// (measured only where it still finishes in reasonable time), and whole ENH
// command runs that read and rewrite the point file beside the floor of
// their reading and writing alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/enh_command.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_output.h"
#include "geometry/join_segments.h"
#include "reference/literal_join_segments.h"

namespace scarpix {
namespace {

constexpr int SegmentsPerLine = 1000;

// Contour lines of up to 1000 segments, every fifth one closed, each on its
// own height; their segments shuffled and about a third of them reversed, as
// a host may hand over the output of contouring. Coordinates carry six
// decimals, as in a point file.
std::vector<std::pair<Corner<double>, Corner<double>>> ContourSegments(std::int64_t count) {
    std::mt19937_64 random(31);
    const auto six = [](double v) { return std::round(v * 1e6) / 1e6; };
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    for (int line = 0; std::int64_t(segments.size()) < count; ++line) {
        const int length = int(std::min<std::int64_t>(SegmentsPerLine, count - std::int64_t(segments.size())));
        const bool closed = line % 5 == 4 && length == SegmentsPerLine;
        const double z = 100.0 + 0.5 * line;
        std::vector<Corner<double>> vertices;
        for (int j = 0; j <= length; ++j) {
            if (closed) {
                const double angle = 2 * 3.141592653589793 * (j % length) / length;
                vertices.push_back({six(20000 + 37.0 * line + 60 * std::cos(angle)),
                                    six(70000 - 11.0 * line + 60 * std::sin(angle)), z});
            } else {
                vertices.push_back({six(1000 + 0.731 * j + 0.2 * std::sin(0.37 * j + line)),
                                    six(5000 + 3.0 * line + 2 * std::sin(0.05 * j + 0.1 * line)), z});
            }
        }
        for (int j = 0; j < length; ++j)
            segments.emplace_back(vertices[std::size_t(j)], vertices[std::size_t(j) + 1]);
    }
    std::shuffle(segments.begin(), segments.end(), random);
    for (auto& segment : segments) {
        if (random() % 3 == 0) std::swap(segment.first, segment.second);
    }
    return segments;
}

SegmentEnds EndsOf(const std::vector<std::pair<Corner<double>, Corner<double>>>& segments) {
    SegmentEnds ends;
    for (const auto& [a, b] : segments) {
        for (const Corner<double>& p : {a, b}) {
            ends.x.entries.push_back(p.x);
            ends.y.entries.push_back(p.y);
            ends.z.entries.push_back(p.z);
        }
    }
    ends.n = std::int32_t(ends.x.entries.size());
    return ends;
}

template <bool Literal>
void JoinAll(benchmark::State& state) {
    const SegmentEnds input = EndsOf(ContourSegments(state.range(0)));
    std::size_t polylines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SegmentEnds ends = input;
        state.ResumeTiming();
        polylines = Literal ? testing::LiteralJoinSegments(ends).size() : JoinSegments(ends).Count();
        benchmark::DoNotOptimize(polylines);
    }
    state.counters["polylines"] = double(polylines);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_JoinSegments(benchmark::State& state) { JoinAll<false>(state); }
void BM_JoinSegmentsLiteral(benchmark::State& state) { JoinAll<true>(state); }
BENCHMARK(BM_JoinSegments)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_JoinSegmentsLiteral)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The point file of the segments, as the host writes it.
std::string PointFileText(const std::vector<std::pair<Corner<double>, Corner<double>>>& segments) {
    std::string text = "XYZ\r\n";
    char line[96];
    for (const auto& [a, b] : segments) {
        for (const Corner<double>& p : {a, b}) {
            text.append(line, std::size_t(std::snprintf(line, sizeof line, "%.6f %.6f %.6f\r\n", p.x, p.y, p.z)));
        }
    }
    return text;
}

// A point file of the contour segments in a directory of its own, as TEMP;
// removed with the object.
struct PointFile {
    std::filesystem::path directory;
    std::string text;
    std::string command;

    explicit PointFile(std::int64_t segments) {
        const char* temporary = std::getenv("TMPDIR");
        directory = std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / "scarpix_enh_bench";
        std::filesystem::create_directories(directory);
        setenv("TEMP", directory.c_str(), 1);
        text = PointFileText(ContourSegments(segments));
        command = "ENH " + std::to_string(2 * segments) + " 0";
    }
    ~PointFile() { std::filesystem::remove_all(directory); }

    std::string Path() const { return (directory / "SCARPIX.XYZ").string(); }

    // Writes the input anew: the command rewrites the file.
    void Restore() const {
        std::FILE* file = std::fopen(Path().c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    void RunEnh() const {
        std::string commandLine = command;
        commandLine.resize(CommandLineLength, ' ');
        EnhCommand(commandLine);
        CommitOutputFiles();  // as the driver does at the end of a run
    }
};

// The whole command in the process: reading the point file, joining, and
// writing the polylines back; the input is written anew before each run.
void BM_EnhCommand(benchmark::State& state) {
    const PointFile input(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        input.Restore();
        state.ResumeTiming();
        input.RunEnh();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnhCommand)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The floor under BM_EnhCommand: the same records read by the same reader
// into arrays of the same room, and a file of the same records' lengths written by
// the same writer, with the points in file order instead of joined. The
// lengths are those of the polylines ENH writes for this file.
void BM_EnhIoFloor(benchmark::State& state) {
    const PointFile input(state.range(0));
    input.Restore();
    input.RunEnh();
    std::vector<std::size_t> vertices;  // of each polyline record
    {
        std::ifstream written(input.Path(), std::ios::binary);
        std::string record;
        std::getline(written, record);                                                       // the empty header
        while (std::getline(written, record)) vertices.push_back((record.size() - 1) / 53);  // less the CR
    }
    for (auto _ : state) {
        state.PauseTiming();
        input.Restore();
        state.ResumeTiming();
        // Room for the points N announces, as ENH takes it.
        std::vector<double> x, y, z;
        x.reserve(std::size_t(2 * state.range(0) + 1));
        y.reserve(std::size_t(2 * state.range(0) + 1));
        z.reserve(std::size_t(2 * state.range(0) + 1));
        {
            InputFile file(input.Path());
            SkipHeaderRecord(file);
            double a = 0, b = 0, c = 0;
            while (ReadPointRecord(file, a, b, c)) {
                x.push_back(a);
                y.push_back(b);
                z.push_back(c);
            }
            CloseFile(file);
        }
        OutputFile file(input.Path());
        WriteFreeFormat(file, {});
        std::size_t k = 0;
        for (const std::size_t count : vertices) {
            for (std::size_t i = 0; i < count; ++i, k = (k + 1) % x.size())
                WritePolylineVertex(file, {x[k], y[k], z[k]});
            EndRecord(file);
        }
        CloseFile(file);
        CommitOutputFiles();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(input.Path()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnhIoFloor)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scarpix
