// Raster DEMs as surfaces, read with GDAL (built with GDAL only): a GeoTIFF
// or an ESRI ASCII grid, its cells' centres with their heights (band 1)
// triangulated as the grid they are. Cells without data stay holes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "host/base/host_text.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host {

struct RasterSurface {
    survey::TinMesh mesh;  // a vertex a cell with data, row by row from the top; triangles counter-clockwise
    std::string crs;       // the raster's coordinate system as WKT; empty when it has none
    std::size_t columns = 0, rows = 0;
    std::size_t cells = 0;  // the cells with data
};

/// True when the name ends in an extension of a raster DEM the host reads:
/// .tif or .tiff (GeoTIFF), .asc (ESRI ASCII grid), in any case. Known in
/// a build without GDAL too, so that it can say what is missing.
inline bool IsRasterDemName(const std::filesystem::path& file) {
    const std::string extension = Lower(file.extension().string());
    return extension == ".tif" || extension == ".tiff" || extension == ".asc";
}

/// The surface of the raster: a vertex at the centre of each cell with data
/// (x = origin + (column + 0.5) × cell width in one rounding, y likewise
/// from the top by the cell height), at its height (band 1, times the band's
/// scale plus its offset when it has them). Each square of four centres
/// with data is two triangles split by the diagonal from its upper left to
/// its lower right centre; a square with one centre without data is the one
/// triangle of the other three; a square with fewer is left out. The file
/// is opened only by the driver its extension names. An unknown extension,
/// a file that driver cannot read, a rotated grid, no triangle: a HostError
/// saying what was found.
RasterSurface ReadRasterDem(const std::filesystem::path& file);

}  // namespace scarpix::host
