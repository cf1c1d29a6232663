#include "commands/tin_command.h"

#include <cstdint>
#include <vector>

#include "core/capacities.h"
#include "core/numbered_array.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "geometry/order_points.h"
#include "geometry/triangulate_points.h"

namespace scarpix {

namespace {

// Array sizes follow from one size parameter of 103 (the points plus the
// three super-triangle corners): 103 + 5 point entries, 2 x 103 + 10 slots,
// more than the 2n + 1 slots the triangulation needs.
constexpr std::int32_t ArraySize = 103;
constexpr std::int32_t PointArraySize = ArraySize + 5;
constexpr std::int32_t TriangleCapacity = 2 * ArraySize + 10;

/// The smallest accepted triangle determinant: 1.0e-30 as a single-precision
/// value, widened.
const double DegeneracyTolerance = static_cast<double>(1.0e-30f);

}  // namespace

void TinCommand(std::string& commandLine) {
    std::int32_t countField = 0;  // read but not used: the capacities are fixed
    ReadCommandParameters(commandLine, {&countField});

    NumberedArray<double> x(PointArraySize);
    NumberedArray<double> y(PointArraySize);
    NumberedArray<double> z(PointArraySize);
    NumberedArray<std::int32_t> sortIndex(TriangleCapacity);
    TriangleTable table{
        NumberedArray<std::int32_t>(TriangleCapacity), NumberedArray<std::int32_t>(TriangleCapacity),
        NumberedArray<std::int32_t>(TriangleCapacity), std::vector<std::int32_t>(TriangleCapacity + 1)};

    InputFile pointFile(ExchangePath(PointFileName));
    SkipHeaderRecord(pointFile);
    // A point cut short by the end of the file is not counted.
    std::int32_t n = 0;
    while (n < TinPointCapacity && ReadPointRecord(pointFile, x[n + 1], y[n + 1], z[n + 1])) ++n;
    CloseFile(pointFile);

    OrderPointsByX(n, x, sortIndex);
    std::int32_t triangleCount = 0;
    TriangulatePoints(n, TriangleCapacity, DegeneracyTolerance, x, y, sortIndex, table, triangleCount);

    // Opened after the triangulation: its failures are reported whatever the state of the output file.
    OutputFile triangleFile(ExchangePath(TriangleFileName));
    for (std::int32_t t = 1; t <= triangleCount; ++t) {
        const std::int32_t a = table.V1[t];
        const std::int32_t b = table.V2[t];
        const std::int32_t c = table.V3[t];
        if (a > n || b > n || c > n) continue;  // a super-triangle corner
        WriteTriangleRecord(triangleFile,
                            Triangle<double>{{x[a], y[a], z[a]}, {x[b], y[b], z[b]}, {x[c], y[c], z[c]}});
    }
    CloseFile(triangleFile);
}

}  // namespace scarpix
