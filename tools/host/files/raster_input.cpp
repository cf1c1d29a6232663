/*
 * Builds a triangle mesh from a raster's first band, holding one row of heights at a time.
 * ReadRasterDem picks the GDAL driver by extension, checks the georeference, then turns each cell
 * with data into a vertex. Two rows of vertex indices, `above` and `here`, let AddSquare join each
 * row to the one before it, with NoVertex standing for a hole. The signs of the cell sizes decide
 * once whether AddTriangle must turn the triangles round.
 */
#include "host/files/raster_input.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <cmath>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/gis_export.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;
using survey::NoVertex;
using survey::VertexIndex;

// The driver the extension names, and what the messages call the format.
struct RasterFormat {
    // GDAL's short name of the driver, the only one Open may try.
    const char* driver;
    const char* name;
};

RasterFormat FormatOf(const fs::path& file) {
    const std::string extension = Lower(file.extension().string());
    if (extension == ".tif" || extension == ".tiff") return {"GTiff", "a GeoTIFF"};
    if (extension == ".asc") return {"AAIGrid", "an ESRI ASCII grid"};
    Fail(file.string() +
         " is no raster DEM the host reads: their names end in .tif, .tiff (GeoTIFF) or .asc "
         "(ESRI ASCII grid)");
}

void AddTriangle(survey::TinMesh& mesh, VertexIndex a, VertexIndex b, VertexIndex c, bool flip) {
    // Swapping two corners reverses the winding and keeps the triangle.
    if (flip) std::swap(b, c);
    mesh.triangles.push_back({a, b, c});
}

// The square of the centres a (upper left), b (upper right), c (lower left)
// and d (lower right) in the grid's own rows and columns, counter-clockwise
// where x grows to the right and y upwards.
void AddSquare(survey::TinMesh& mesh, VertexIndex a, VertexIndex b, VertexIndex c, VertexIndex d, bool flip) {
    // Each comparison counts as 0 or 1; with two or more holes no three corners are left.
    const int missing = (a == NoVertex) + (b == NoVertex) + (c == NoVertex) + (d == NoVertex);
    if (missing > 1) return;
    if (missing == 0) {
        AddTriangle(mesh, a, c, d, flip);
        AddTriangle(mesh, a, d, b, flip);
    } else if (a == NoVertex) {
        AddTriangle(mesh, c, d, b, flip);
    } else if (b == NoVertex) {
        AddTriangle(mesh, a, c, d, flip);
    } else if (c == NoVertex) {
        AddTriangle(mesh, a, d, b, flip);
    } else {
        AddTriangle(mesh, a, c, b, flip);
    }
}

}  // namespace

RasterSurface ReadRasterDem(const fs::path& file) {
    const RasterFormat format = FormatOf(file);
    const std::string name = file.string();
    StartGdal();
    const char* const drivers[] = {format.driver, nullptr};
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!dataset) {
        const std::string detail = GdalMessage();
        Fail("cannot read " + name + " as " + format.name + (detail.empty() ? "" : " (" + detail + ")"));
    }
    if (dataset->GetRasterCount() < 1) Fail(name + " holds no band of heights");
    double transform[6] = {0, 1, 0, 0, 0, 1};
    if (dataset->GetGeoTransform(transform) != CE_None) {
        Fail(name + " has no georeference (no origin and cell size): its cells have no coordinates");
    }
    // The transform is origin x, cell width, row rotation, origin y, column rotation, cell height.
    // With both rotations 0, x depends on the column alone and y on the row alone, which the loops
    // below rely on.
    if (transform[2] != 0 || transform[4] != 0 || transform[1] == 0 || transform[5] == 0) {
        Fail(name + " is a rotated or skewed grid, which the host does not read: warp it to a north-up grid first");
    }
    GDALRasterBand* band = dataset->GetRasterBand(1);
    int hasNoData = 0;
    const double noData = band->GetNoDataValue(&hasNoData);
    int hasScale = 0, hasOffset = 0;
    const double scale = band->GetScale(&hasScale), offset = band->GetOffset(&hasOffset);
    const bool scaled = (hasScale != 0 && scale != 1) || (hasOffset != 0 && offset != 0);

    RasterSurface surface;
    surface.crs = dataset->GetProjectionRef();
    const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    surface.columns = std::size_t(width);
    surface.rows = std::size_t(height);
    std::vector<double> x(surface.columns), row(surface.columns);
    // The half moves from a cell's edge to its centre: origin 1000 and width 2 give 1001, 1003,
    // 1005.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::fma(double(i) + 0.5, transform[1], transform[0]);
    // With x growing to the left or y growing downwards (not both) the grid's
    // own order is clockwise.
    const bool flip = (transform[1] < 0) != (transform[5] > 0);
    std::vector<VertexIndex> above(surface.columns, NoVertex), here(surface.columns, NoVertex);
    survey::TinMesh& mesh = surface.mesh;
    for (int j = 0; j < height; ++j) {
        if (band->RasterIO(GF_Read, 0, j, width, 1, row.data(), width, 1, GDT_Float64, 0, 0) != CE_None) {
            Fail(name + ": row " + std::to_string(j + 1) + " cannot be read (" + GdalMessage() + ")");
        }
        const double y = std::fma(double(j) + 0.5, transform[5], transform[3]);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const double value = row[i];
            // The no-data value is compared with the raw value, before scale and offset. NaN needs
            // its own test because it equals nothing, itself included.
            if (std::isnan(value) || (hasNoData != 0 && value == noData)) {
                here[i] = NoVertex;
                continue;
            }
            // An index equal to NoVertex would read as a hole.
            if (mesh.x.size() >= NoVertex) Fail(name + " has more cells with data than the host can hold");
            here[i] = static_cast<VertexIndex>(mesh.x.size());
            mesh.x.push_back(x[i]);
            mesh.y.push_back(y);
            // A raw 125 with scale 0.5 and offset 100 gives 162.5; a missing scale counts as 1, a
            // missing offset as 0.
            mesh.z.push_back(scaled ? std::fma(value, hasScale != 0 ? scale : 1, hasOffset != 0 ? offset : 0)
                                    : value);
        }
        if (j > 0) {
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                AddSquare(mesh, above[i], above[i + 1], here[i], here[i + 1], flip);
        }
        // The old `above` is reused as `here`; the next row overwrites each of its entries.
        above.swap(here);
    }
    // Counts vertices, so cells that belong to no triangle are included.
    surface.cells = mesh.x.size();
    if (mesh.triangles.empty()) {
        Fail(name + " gives no triangle: no square of four neighbouring cells has three or more with data (" +
             std::to_string(surface.cells) + " cells with data of " + std::to_string(width) + " x " +
             std::to_string(height) + ")");
    }
    return surface;
}

}  // namespace scarpix::host
