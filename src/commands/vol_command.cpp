#include "commands/vol_command.h"

#include <cstdint>
#include <vector>

#include "commands/surface_reader.h"
#include "core/capacities.h"
#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "geometry/grid_layout.h"
#include "geometry/point_location.h"
#include "platform/platform.h"

namespace scarpix {

namespace {

enum class Pass { FirstSurface, SecondSurface };

// Samples one surface at every node, row by row. The first pass stores its
// heights; the second subtracts its heights from the cells that hold one.
// A node that the surface does not contain gets NoDataValue in either pass.
void SampleSurface(const TriangleList& triangles, const CircumcircleTable& table,
                   const NumberedArray<std::uint8_t>& surfaceFlag, const GridLayout& grid, Pass pass,
                   std::vector<float>& differenceGrid) {
    const SurfaceFilter filter{&surfaceFlag, std::uint8_t(pass == Pass::FirstSurface ? 1 : 0)};
    const std::size_t columns = std::size_t(grid.nx) + 1;
    std::int32_t startTriangle = 1;
    double yn = grid.y0;
    std::size_t cell = 0;
    for (std::int64_t j = 1; j <= std::int64_t(grid.ny) + 1; ++j) {
        double xn = grid.x0;
        for (std::size_t i = 0; i < columns; ++i, ++cell) {
            const std::int32_t t = LocatePoint(triangles, table, xn, yn, startTriangle, filter);
            float& value = differenceGrid[cell];
            if (t == NoEntry) {
                value = NoDataValue;
            } else {
                startTriangle = t;
                const double h = InterpolateHeight(triangles[t], xn, yn);
                if (pass == Pass::FirstSurface) {
                    value = float(h);
                } else if (value > NoDataValue) {
                    value = float(value - h);
                }
            }
            // Sampled at the accumulated x, written at the x computed from i: the two differ in the last bits.
            xn += grid.gridStep;
        }
        yn += grid.gridStep;
    }
}

}  // namespace

void VolCommand(std::string& commandLine) {
    std::int32_t n = 0;
    float x0 = 0, y0 = 0, xe = 0, ye = 0, gridStep = 0;
    std::string surfaceLabel;
    ReadCommandParameters(commandLine, {&n, &x0, &y0, &xe, &ye, &gridStep, TextTarget{&surfaceLabel, LabelLength}});
    const std::int32_t slots = TriangleSlots(n);
    const GridLayout grid = LayOutGrid(x0, y0, xe, ye, gridStep);
    CheckRoomForVolumeResult(commandLine);
    std::vector<float> differenceGrid(GridNodeCount(grid, platform::PhysicalMemoryBytes()), NoDataValue);

    NumberedArray<std::uint8_t> surfaceFlag;
    const TriangleList triangles = ReadSurfaceTriangles(slots, &surfaceFlag, surfaceLabel);
    const CircumcircleTable table = BuildCircumcircleTable(triangles, CircleArithmetic::Double, &surfaceFlag);
    SampleSurface(triangles, table, surfaceFlag, grid, Pass::FirstSurface, differenceGrid);
    SampleSurface(triangles, table, surfaceFlag, grid, Pass::SecondSurface, differenceGrid);

    // Every node is summed in the order written, whether it has a value or not.
    OutputFile file(ExchangePath(PointFileName));
    WriteXyzHeaderRecord(file);
    const double cellArea = double(gridStep) * gridStep;
    float positiveVolume = 0;
    float negativeVolume = 0;
    std::size_t cell = 0;
    for (std::int64_t j = 1; j <= std::int64_t(grid.ny) + 1; ++j) {
        for (std::int64_t i = 1; i <= std::int64_t(grid.nx) + 1; ++i, ++cell) {
            const float value = differenceGrid[cell];
            if (value > NoDataValue) {
                // Computed afresh from i, not the accumulated x of the sampling: the bytes depend on it.
                WritePointRecord(file, float(double(i - 1) * gridStep + x0), float(double(j - 1) * gridStep + y0),
                                 value);
            }
            // A difference of exactly zero counts as above.
            if (value >= 0) {
                positiveVolume = float(positiveVolume + cellArea * value);
            } else if (value > NoDataValue) {
                negativeVolume = float(negativeVolume + cellArea * value);
            }
        }
    }
    WriteVolumeResult(commandLine, positiveVolume, negativeVolume);
    CloseFile(file);
}

}  // namespace scarpix
