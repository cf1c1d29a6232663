// The record readers on a fuzzed file: the first byte picks the record kind,
// the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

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
