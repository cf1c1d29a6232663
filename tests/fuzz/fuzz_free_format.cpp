// Free-format input of a text in memory: any bytes either read or end in the
// failure report, never out of bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/run_end.h"
#include "exchange/free_format_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace scarpix;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string keyword;
    std::string label;
    std::int32_t count = 0;
    float singles[5] = {};
    double interval = 0;
    try {
        ReadFreeFormat(text,
                       {TextTarget{&keyword, 3}, &count, &singles[0], &singles[1], &singles[2], &singles[3],
                        &singles[4], TextTarget{&label, 30}, &interval},
                       "fuzz");
    } catch (const FailureReport&) {
    }
    return 0;
}
