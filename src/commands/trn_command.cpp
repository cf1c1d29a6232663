#include "commands/trn_command.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "commands/surface_reader.h"
#include "core/capacities.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "exchange/free_format_output.h"
#include "geometry/grid_layout.h"
#include "geometry/point_location.h"
#include "platform/platform.h"

namespace scarpix {

namespace {

// The circle of every triangle in single precision, each rejected triangle
// reported on the console as soon as it is found, then the index.
CircumcircleTable BuildReportedCircumcircleTable(const TriangleList& triangles) {
    NumberedArray<Circumcircle> circles(triangles.entries.size());
    for (std::int32_t t = 1; t <= triangles.Count(); ++t) {
        if (!CircleOfTriangle(triangles[t], CircleArithmetic::Single, circles[t])) {
            WriteConsoleRecord({"TRIANGLE ", t, " HAD DUPLICATE OR MISSING NODES",
                                "OR THE SIDES ARE CO-LINEAR AND HAS BEEN DISGARDED"});
        }
    }
    return IndexCircumcircles(triangles, std::move(circles));
}

bool Present(float height) { return height > NoDataValue; }

// Writes the two triangles of every cell between the previous row (at
// ylow) and the current one (at yhigh), lower-right before upper-left, each
// only when its three corners have a height.
void WriteCells(OutputFile& file, const GridLayout& grid, float y, const std::vector<float>& previous,
                const std::vector<float>& current, std::int32_t& written) {
    const float ylow = float(double(y) - grid.gridStep);
    const float yhigh = float(double(ylow) + grid.gridStep);
    float xl = grid.x0;
    for (std::size_t i = 0; i < std::size_t(grid.nx); ++i) {
        const float xr = float(double(xl) + grid.gridStep);
        if (written < TrnTriangleOutputLimit) {
            if (Present(previous[i]) && Present(previous[i + 1]) && Present(current[i + 1])) {
                WriteTriangleRecord(file, Triangle<float>{{xl, ylow, previous[i]},
                                                          {xr, ylow, previous[i + 1]},
                                                          {xr, yhigh, current[i + 1]}});
                ++written;
            }
            if (Present(previous[i]) && Present(current[i + 1]) && Present(current[i])) {
                WriteTriangleRecord(
                    file,
                    Triangle<float>{{xl, ylow, previous[i]}, {xr, yhigh, current[i + 1]}, {xl, yhigh, current[i]}});
                ++written;
            }
        }
        xl = xr;
    }
}

}  // namespace

void TrnCommand(std::string& commandLine) {
    std::int32_t n = 0;
    float x0 = 0, y0 = 0, xe = 0, ye = 0, gridStep = 0;
    ReadCommandParameters(commandLine, {&n, &x0, &y0, &xe, &ye, &gridStep});
    const std::int32_t slots = TriangleSlots(n);
    const GridLayout grid = LayOutGrid(x0, y0, xe, ye, gridStep);
    // Only two rows are ever held: the grid as a whole is never stored.
    RequireStorage(2 * (std::uint64_t(grid.nx) + 1), sizeof(float), platform::PhysicalMemoryBytes());
    const std::size_t columns = std::size_t(grid.nx) + 1;
    std::vector<float> previous(columns, NoDataValue);
    std::vector<float> current(columns, NoDataValue);

    const TriangleList triangles = ReadSurfaceTriangles(slots);
    const CircumcircleTable table = BuildReportedCircumcircleTable(triangles);

    OutputFile file(ExchangePath(TriangleFileName));
    std::int32_t startTriangle = 1;
    std::int32_t written = 0;
    float y = grid.y0;
    // Every node is sampled, also after the output limit is reached.
    for (std::int64_t j = 1; j <= std::int64_t(grid.ny) + 1; ++j) {
        double x = grid.x0;
        for (std::size_t i = 0; i < columns; ++i) {
            current[i] = SampleHeight(triangles, table, x, y, startTriangle);
            // Accumulated in double here, in single for the cell corners: each keeps the bytes.
            x += grid.gridStep;
        }
        if (j >= 2 && grid.nx >= 1) WriteCells(file, grid, y, previous, current, written);
        previous.swap(current);
        y = float(double(y) + grid.gridStep);
    }
    CloseFile(file);
}

}  // namespace scarpix
