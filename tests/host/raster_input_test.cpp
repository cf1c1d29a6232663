// Raster DEMs written here with GDAL, a GeoTIFF and an ESRI ASCII grid,
// read back as surfaces: the cells' centres at their heights, the holes of
// the cells without data kept, the grid's triangles and its CRS.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/raster_input.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#endif

namespace scarpix::host {
namespace {

TEST(RasterInput, KnowsTheNamesOfRasterDems) {
    for (const char* name : {"dem.tif", "DEM.TIFF", "a/b.asc", "x.Asc"}) EXPECT_TRUE(IsRasterDemName(name)) << name;
    for (const char* name : {"dem.png", "dem.las", "dem", "tif", "dem.tif.txt"})
        EXPECT_FALSE(IsRasterDemName(name)) << name;
}

#ifdef SCARPIX_HAVE_GDAL

using scarpix::testing::ExchangeDir;

constexpr double NoData = -9999;

// The heights of a grid, row by row from the top; NoData marks a hole.
struct Grid {
    std::vector<std::vector<double>> rows;
    std::array<double, 6> transform;  // the geotransform
};

std::string Utm32Wkt() {
    OGRSpatialReference reference;
    reference.importFromEPSG(25832);
    char* text = nullptr;
    reference.exportToWkt(&text);
    std::string wkt = text;
    CPLFree(text);
    return wkt;
}

// Writes the grid with GDAL: directly as a GeoTIFF, or through a dataset in
// memory copied as an ESRI ASCII grid.
void WriteGrid(const std::filesystem::path& file, const Grid& grid, bool withCrs) {
    GDALAllRegister();
    const int height = int(grid.rows.size()), width = int(grid.rows[0].size());
    const bool tiff = file.extension() == ".tif";
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(tiff ? "GTiff" : "MEM");
    GDALDatasetUniquePtr dataset(driver->Create(tiff ? file.c_str() : "", width, height, 1, GDT_Float32, nullptr));
    ASSERT_TRUE(dataset);
    std::array<double, 6> transform = grid.transform;
    dataset->SetGeoTransform(transform.data());
    if (withCrs) dataset->SetProjection(Utm32Wkt().c_str());
    GDALRasterBand* band = dataset->GetRasterBand(1);
    band->SetNoDataValue(NoData);
    for (int j = 0; j < height; ++j) {
        std::vector<float> row(grid.rows[std::size_t(j)].begin(), grid.rows[std::size_t(j)].end());
        ASSERT_EQ(band->RasterIO(GF_Write, 0, j, width, 1, row.data(), width, 1, GDT_Float32, 0, 0), CE_None);
    }
    if (!tiff) {
        GDALDriver* ascii = GetGDALDriverManager()->GetDriverByName("AAIGrid");
        GDALDatasetUniquePtr copy(ascii->CreateCopy(file.c_str(), dataset.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(copy);
    }
}

// The geotransform as GDAL reads it back (an ESRI ASCII grid holds its
// lower left corner, from which the upper one is computed).
std::array<double, 6> TransformOf(const std::filesystem::path& file) {
    std::array<double, 6> transform{};
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
    if (dataset) dataset->GetGeoTransform(transform.data());
    return transform;
}

bool IsUtm32(const std::string& crs) {
    OGRSpatialReference read, utm32;
    utm32.importFromEPSG(25832);
    return read.SetFromUserInput(crs.c_str()) == OGRERR_NONE && read.IsSame(&utm32);
}

double Cross(const Corner<double>& a, const Corner<double>& b, const Corner<double>& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(RasterInput, CellCentresHeightsAndHolesOfTheGrid) {
    const double H = NoData;
    const std::array<double, 6> north = {512000.25, 0.5, 0, 5713000.75, 0, -0.5};
    struct Case {
        const char* what;
        const char* file;
        Grid grid;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"a full grid",
         "full.tif",
         {{{100, 101, 102, 103}, {104, 105, 106, 107}, {108, 109, 110, 111}}, north},
         12},
        {"a hole inside",
         "inner.tif",
         {{{100, 101, 102, 103}, {104, H, 106, 107}, {108, 109, 110, 111}}, north},
         8},
        {"a hole at a corner", "corner.asc", {{{H, 101.5, 102}, {104, 105.25, 106}}, north}, 3},
        {"two holes side by side",
         "pair.asc",
         {{{100, 101, 102, 103}, {104, H, H, 107}, {108, 109, 110, 111}}, north},
         4},
        {"one hole each corner of a square", "diagonal.tif", {{{H, 101}, {104, H}}, north}, 0},
        // Columns growing westwards, or rows northwards: the grid's own order
        // is clockwise then, and is turned; both at once it is not.
        {"columns westwards", "west.tif", {{{100, 101, 102}, {104, 105, 106}}, {1000, -2, 0, 2000, 0, -2}}, 4},
        {"rows northwards", "north.tif", {{{100, 101, 102}, {104, H, 106}}, {1000, 2, 0, 2000, 0, 2}}, 2},
        {"both mirrored", "both.tif", {{{100, 101, 102}, {104, 105, 106}}, {1000, -2, 0, 2000, 0, 2}}, 4},
        {"a cell size of a tenth",
         "tenth.asc",
         {{{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {512000.1, 0.1, 0, 5712000.3, 0, -0.1}},
         10},
    };
    const ExchangeDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteGrid(dir / c.file, c.grid, true);
        if (c.triangles == 0) {
            EXPECT_THROW(ReadRasterDem(dir / c.file), HostError);
            continue;
        }
        const RasterSurface surface = ReadRasterDem(dir / c.file);
        const survey::TinMesh& mesh = surface.mesh;
        EXPECT_EQ(surface.rows, c.grid.rows.size());
        EXPECT_EQ(surface.columns, c.grid.rows[0].size());
        EXPECT_EQ(mesh.triangles.size(), c.triangles);
        // The vertices, row by row from the top: exactly at the cells' centres and heights.
        const std::array<double, 6> t = TransformOf(dir / c.file);
        EXPECT_NEAR(t[3], c.grid.transform[3], 1e-6);
        std::vector<Corner<double>> holes;
        std::size_t v = 0;
        for (std::size_t j = 0; j < c.grid.rows.size(); ++j) {
            for (std::size_t i = 0; i < c.grid.rows[j].size(); ++i) {
                const Corner<double> centre{std::fma(double(i) + 0.5, t[1], t[0]),
                                            std::fma(double(j) + 0.5, t[5], t[3]), c.grid.rows[j][i]};
                if (centre.z == NoData) {
                    holes.push_back(centre);
                    continue;
                }
                ASSERT_LT(v, mesh.Vertices());
                EXPECT_EQ(mesh.x[v], centre.x);
                EXPECT_EQ(mesh.y[v], centre.y);
                EXPECT_EQ(mesh.z[v], double(float(centre.z)));
                ++v;
            }
        }
        EXPECT_EQ(mesh.Vertices(), v);
        EXPECT_EQ(surface.cells, v);
        // Each triangle counter-clockwise, half a cell in plan, and none
        // covering a hole, not even on its edge.
        const double cell = std::abs(t[1] * t[5]);
        for (const auto& triangle : mesh.triangles) {
            const Corner<double> a = mesh.At(triangle[0]), b = mesh.At(triangle[1]), d = mesh.At(triangle[2]);
            EXPECT_NEAR(Cross(a, b, d), cell, cell * 1e-6);
            for (const Corner<double>& hole : holes) {
                const bool inside = Cross(a, b, hole) >= 0 && Cross(b, d, hole) >= 0 && Cross(d, a, hole) >= 0;
                EXPECT_FALSE(inside) << hole.x << " " << hole.y;
            }
        }
        EXPECT_TRUE(IsUtm32(surface.crs)) << surface.crs;
    }
}

TEST(RasterInput, ASquareSplitAlongOneDiagonal) {
    const ExchangeDir dir;
    WriteGrid(dir / "square.tif", {{{1, 2}, {3, 4}}, {0, 1, 0, 2, 0, -1}}, false);
    const RasterSurface surface = ReadRasterDem(dir / "square.tif");
    // Upper left 0, upper right 1, lower left 2, lower right 3: split from 0 to 3.
    using Triangle = std::array<survey::VertexIndex, 3>;
    EXPECT_EQ(surface.mesh.triangles, (std::vector<Triangle>{{0, 2, 3}, {0, 3, 1}}));
    EXPECT_EQ(surface.crs, "");
}

TEST(RasterInput, RefusesWhatItCannotRead) {
    const ExchangeDir dir;
    scarpix::testing::WriteBytes(dir / "text.tif", "not a GeoTIFF\n");
    WriteGrid(dir / "grid.tif", {{{1, 2}, {3, 4}}, {0, 1, 0, 2, 0, -1}}, false);
    std::filesystem::copy_file(dir / "grid.tif", dir / "grid.asc");
    std::filesystem::copy_file(dir / "grid.tif", dir / "grid.png");
    WriteGrid(dir / "rotated.tif", {{{1, 2}, {3, 4}}, {0, 1, 0.5, 2, 0, -1}}, false);
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"text.tif", {"text.tif", "cannot read", "as a GeoTIFF"}},
        {"grid.asc", {"grid.asc", "cannot read", "as an ESRI ASCII grid"}},
        {"grid.png", {"grid.png", ".tif, .tiff", ".asc"}},
        {"rotated.tif", {"rotated.tif", "rotated", "north-up"}},
        {"missing.asc", {"missing.asc", "cannot read"}},
    };
    for (const auto& [file, told] : cases) {
        std::string message = "no HostError";
        try {
            ReadRasterDem(dir / file);
        } catch (const HostError& error) {
            message = error.message;
        }
        for (const char* part : told) EXPECT_NE(message.find(part), std::string::npos) << file << ": " << message;
    }
}

#endif

}  // namespace
}  // namespace scarpix::host
