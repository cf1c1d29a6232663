// The regular grid of the TRN and VOL commands: the check of its parameters
// and its node counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scarpix {

/// A regular grid: columns 1 .. nx + 1 from x0 in steps of gridStep, rows
/// 1 .. ny + 1 from y0.
struct GridLayout {
    float x0;
    float y0;
    float gridStep;
    std::int32_t nx;
    std::int32_t ny;
};

/// Lays out the grid from x0 to xe and y0 to ye: nx = (xe - x0) * (1 /
/// gridStep) in double precision, truncated toward zero, likewise ny. A step
/// that is not a positive finite number, an end a step or more below its
/// start, or a node count that does not fit, ends the run with the failure
/// report.
GridLayout LayOutGrid(float x0, float y0, float xe, float ye, float gridStep);

/// Ends the run with the memory failure report, before anything is
/// allocated, when `count` values of `bytesEach` bytes need more than the
/// address space or `physicalMemory` bytes (the machine's memory; 0 when it
/// is not known, and then the address space alone counts).
void RequireStorage(std::uint64_t count, std::uint64_t bytesEach, std::uint64_t physicalMemory);

/// (nx + 1) * (ny + 1), the number of nodes of the whole grid; a grid whose
/// heights cannot be held (RequireStorage) ends the run with the memory
/// failure report.
std::size_t GridNodeCount(const GridLayout& grid, std::uint64_t physicalMemory);

}  // namespace scarpix
