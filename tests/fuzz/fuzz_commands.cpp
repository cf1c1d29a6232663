// Each command run in process on a fuzzed exchange directory: the first line
// of the input is the command line, the rest is written as both the point
// file and the triangle file. Every run must end normally, by the silent
// stop or by the failure report.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "core/run_end.h"
#include "driver/command_driver.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"

namespace {

using namespace scarpix;

// The tool does what the host asks, however large; the fuzzer skips the
// commands whose asked-for work alone would take longer than one input may.
constexpr double LargestGrid = 1e5;
constexpr double MostLevels = 1e5;

void WriteFile(const std::string& path, const std::string& bytes) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

bool AskedWorkIsBounded(const std::string& keyword, const std::string& line) try {
    std::string ignored;
    std::int32_t count = 0;
    if (keyword == "TRN" || keyword == "VOL") {
        float x0 = 0, y0 = 0, xe = 0, ye = 0, step = 0;
        ReadFreeFormat(line, {TextTarget{&ignored, 3}, &count, &x0, &y0, &xe, &ye, &step}, "fuzz");
        const double nodes = (std::fabs(double(xe) - x0) / step + 2) * (std::fabs(double(ye) - y0) / step + 2);
        return std::isfinite(nodes) && nodes < LargestGrid;
    }
    if (keyword == "CON") {
        double interval = 0;
        ReadFreeFormat(line, {TextTarget{&ignored, 3}, &count, &interval}, "fuzz");
        InputFile file(ExchangePath(TriangleFileName));
        Triangle<double> t{};
        double low = 0, high = 0;
        while (ReadTriangleRecord(file, t)) {
            low = std::fmin(low, std::fmin(t.p1.z, std::fmin(t.p2.z, t.p3.z)));
            high = std::fmax(high, std::fmax(t.p1.z, std::fmax(t.p2.z, t.p3.z)));
        }
        const double levels = (high - low) / std::fabs(interval);
        return !std::isfinite(interval) || interval <= 0 || (std::isfinite(levels) && levels < MostLevels);
    }
    return true;
} catch (const FailureReport&) {
    return true;  // the command itself meets the same failure before any long work
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string directory = [] {
        const std::string path = "/tmp/scarpix-fuzz-exchange-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        setenv("TEMP", path.c_str(), 1);
        return path;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    std::string commandLine = input.substr(0, std::min<std::size_t>(lineEnd, CommandLineLength));
    commandLine.resize(CommandLineLength, ' ');
    const std::string content = lineEnd < input.size() ? input.substr(lineEnd + 1) : std::string();
    WriteFile(ExchangePath(PointFileName), content);
    WriteFile(ExchangePath(TriangleFileName), content);
    try {
        std::string keyword(3, ' ');
        ReadFreeFormatRequired(commandLine, {TextTarget{&keyword, 3}}, "fuzz");
        if (!AskedWorkIsBounded(keyword, commandLine)) return 0;
        DispatchCommand(keyword, commandLine);
        CommitOutputFiles();
    } catch (const SilentStop&) {
    } catch (const FailureReport&) {
    } catch (const std::bad_alloc&) {
    }
    DiscardOutputFiles();
    return 0;
}
