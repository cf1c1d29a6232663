// The side files GDAL keeps beside a file (a Shapefile's spatial index, a
// raster's .aux.xml, overviews and mask) go with the old file when an
// export replaces it, and an ASCII grid gets its .prj and nothing else.
#ifdef SCARPIX_HAVE_GDAL

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/gis_export.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;

// The nodes of a 26 x 26 grid (676) from (x0, y0), a metre apart.
std::vector<Corner<double>> Nodes(double x0, double y0) {
    std::vector<Corner<double>> nodes;
    for (int j = 0; j < 26; ++j) {
        for (int i = 0; i < 26; ++i) nodes.push_back({x0 + i, y0 + j, 100.0 + i});
    }
    return nodes;
}

std::int64_t ExportGrid(const fs::path& file, double x0, double y0, const std::string& crs = "") {
    const GridPlan grid{float(x0), float(y0), 1, 25, 25};
    ExportOptions options;
    options.layer = "grid";
    options.crs = crs;
    return ExportNodes(file, grid, Nodes(x0, y0), "height", options);
}

TEST(SideFiles, OfAShapefileGoWithTheOldSet) {
    GDALAllRegister();
    ExchangeDir dir;
    const fs::path file = dir / "points.shp";
    ExportGrid(file, 0, 0, "EPSG:25832");
    {
        // A spatial index of the old points, as GIS programs make one.
        const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(dataset);
        dataset->ExecuteSQL("CREATE SPATIAL INDEX ON points", nullptr, nullptr);
    }
    ASSERT_TRUE(fs::exists(dir / "points.qix"));
    for (const char* old : {"points.sbn", "points.sbx", "points.shp.aux.xml"}) WriteBytes(dir / old, "old");
    ExportGrid(file, 1000, 1000, "EPSG:25832");
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"points.dbf", "points.prj", "points.shp", "points.shx"}));
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(dataset);
    OGRLayer* layer = dataset->GetLayer(0);
    layer->SetSpatialFilterRect(999.5, 999.5, 1025.5, 1025.5);
    EXPECT_EQ(layer->GetFeatureCount(TRUE), 676);
}

TEST(SideFiles, OfAGeoTiffGoWithTheOldFile) {
    GDALAllRegister();
    ExchangeDir dir;
    const fs::path file = dir / "grid.tif";
    ExportGrid(file, 0, 0);
    // Georeferencing in the .aux.xml comes before the file's own.
    WriteBytes(dir / "grid.tif.aux.xml",
               "<PAMDataset><GeoTransform>7, 2, 0, 9, 0, -2</GeoTransform></PAMDataset>\n");
    for (const char* old : {"grid.tif.ovr", "grid.tif.msk", "grid.tfw", "grid.tifw"}) WriteBytes(dir / old, "old");
    ExportGrid(file, 1000, 2000);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"grid.tif"});
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(dataset);
    double transform[6];
    ASSERT_EQ(dataset->GetGeoTransform(transform), CE_None);
    EXPECT_EQ(transform[0], 999.5);
    EXPECT_EQ(transform[3], 2025.5);
}

TEST(SideFiles, AnAsciiGridGetsItsPrjAndNoAuxXml) {
    GDALAllRegister();
    ExchangeDir dir;
    const fs::path file = dir / "grid.asc";
    WriteBytes(dir / "grid.asc.aux.xml",
               "<PAMDataset><GeoTransform>7, 2, 0, 9, 0, -2</GeoTransform></PAMDataset>\n");
    ExportGrid(file, 0, 0, "EPSG:25832");
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"grid.asc", "grid.prj"}));
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(dataset);
    ASSERT_NE(dataset->GetSpatialRef(), nullptr);
    OGRSpatialReference expected;
    expected.SetFromUserInput("EPSG:25832");
    EXPECT_TRUE(dataset->GetSpatialRef()->IsSame(&expected));
    // Without a coordinate system, no .prj of an earlier one stays.
    ExportGrid(file, 0, 0);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"grid.asc"});
}

}  // namespace
}  // namespace scarpix::host

#endif
