// The record readers on a fuzzed file: the first byte picks the record kind,
// the rest is the file; and the same bytes split in memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace scarpix;
    if (size == 0) return 0;
    static const std::string path = "/tmp/scarpix-fuzz-file-" + std::to_string(getpid());
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
    }
    try {
        // Bytes split in memory give the records the file reader takes.
        InputFile records(path);
        RecordSplitter splitter{std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
        std::string record;
        while (ReadRecord(records, record)) {
            const std::optional<std::string_view> split = NextRecord(splitter);
            if (!split || *split != record) std::abort();
        }
        if (NextRecord(splitter)) std::abort();
        CloseFile(records);

        InputFile file(path);
        switch (data[0] % 4) {
            case 0: {
                SkipHeaderRecord(file);
                double x = 0, y = 0, z = 0;
                while (ReadPointRecord(file, x, y, z)) {
                }
                break;
            }
            case 1: {
                Triangle<double> triangle{};
                while (ReadTriangleRecord(file, triangle)) {
                }
                break;
            }
            case 2: {
                Triangle<float> triangle{};
                std::string label;
                while (ReadTriangleRecord(file, triangle, label)) {
                }
                break;
            }
            default:
                ReadCommandLine(file);
        }
    } catch (const FailureReport&) {
    }
    return 0;
}
