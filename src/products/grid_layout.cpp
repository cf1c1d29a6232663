/*
 * Turns command-line numbers into checked sizes and loads the surface triangles that the point
 * location searches. LayOutGrid validates corners and step before NodeSpan converts each extent to
 * a count, and GridNodeCount relies on those bounded counts. TriangleSlots gives the limit that
 * ReadSurfaceTriangles applies while reading. Input that breaks a rule goes to ReportFailure,
 * which ends the run, so the code after each check assumes valid values.
 */
#include "products/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "driver/run_end.h"
#include "exchange/exchange_file.h"

namespace scarpix {

namespace {

constexpr std::int32_t LargestNumber = std::numeric_limits<std::int32_t>::max();

// Truncates a column or row count toward zero. The count plus one, the
// number of nodes, must itself be a valid number.
std::int32_t NodeSpan(double span, const char* axis) {
    // A span of -0.5 passes and truncates to 0, which leaves a single node on that axis.
    if (!(span > -1.0)) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      std::string("the grid ends a step or more below its start in ") + axis);
    }
    if (!(span < double(LargestNumber))) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      std::string("the grid has too many nodes in ") + axis);
    }
    return static_cast<std::int32_t>(span);
}

// Makes room for one more entry when `entries` is full, doubling its storage
// but never beyond `slots` entries in all.
template <typename T>
void MakeRoom(std::vector<T>& entries, std::int32_t slots) {
    if (entries.size() < entries.capacity()) return;
    const std::size_t limit = static_cast<std::size_t>(slots);
    // With 100 slots the capacity goes 64, then 100 instead of 128.
    entries.reserve(std::min(limit, std::max<std::size_t>(64, entries.size() * 2)));
}

}  // namespace

std::int32_t TriangleSlots(std::int32_t n) {
    if (n < -9) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      "the triangle count " + std::to_string(n) + " is below -9 and leaves no triangle slot");
    }
    // The sum is formed in 64 bits, so 2147483640 gives 2147483650 and is then capped at
    // 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(n) + 10, LargestNumber));
}

GridLayout LayOutGrid(float x0, float y0, float xe, float ye, float gridStep) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(xe) || !std::isfinite(ye)) {
        ReportFailure(FailureKind::InvalidParameter, {}, "a grid corner is not a finite number");
    }
    if (!(gridStep > 0.0f) || !std::isfinite(gridStep)) {
        ReportFailure(FailureKind::InvalidParameter, {}, "the grid step is not a positive number");
    }
    // Truncation makes the count sensitive to rounding: 0.1f is slightly above 0.1, so an extent
    // of 1 gives 9.99999985 and nx = 9.
    const double perStep = 1.0 / double(gridStep);
    GridLayout grid{x0, y0, gridStep, 0, 0};
    grid.nx = NodeSpan((double(xe) - double(x0)) * perStep, "x");
    grid.ny = NodeSpan((double(ye) - double(y0)) * perStep, "y");
    return grid;
}

std::size_t GridNodeCount(const GridLayout& grid) {
    // Each factor is below 2^31 for a grid from LayOutGrid, so the 64-bit product cannot overflow.
    const std::uint64_t nodes = (std::uint64_t(grid.nx) + 1) * (std::uint64_t(grid.ny) + 1);
    if (nodes > std::vector<float>().max_size()) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      "the grid has " + std::to_string(nodes) + " nodes, too many to be held");
    }
    return static_cast<std::size_t>(nodes);
}

TriangleList ReadSurfaceTriangles(std::int32_t slots, NumberedArray<std::uint8_t>* surfaceFlag,
                                  const std::string& surfaceLabel) {
    TriangleList triangles;
    InputFile file(ExchangePath(TriangleFileName));
    Triangle<float> triangle{};
    std::string label;
    // The count is tested first, so a full list stops without reading another record.
    while (triangles.Count() < slots && ReadTriangleRecord(file, triangle, label)) {
        MakeRoom(triangles.entries, slots);
        triangles.entries.push_back(triangle);
        if (surfaceFlag != nullptr) {
            MakeRoom(surfaceFlag->entries, slots);
            // Flags are appended, so surfaceFlag must arrive empty for its numbers to match the
            // triangles'.
            surfaceFlag->entries.push_back(label == surfaceLabel ? 1 : 0);
        }
    }
    CloseFile(file);
    return triangles;
}

}  // namespace scarpix
