// The units a drawing names: those of --units, else of the coordinate
// system (--crs, else the one the surface's file names) as GDAL's OSR
// knows it; in the title block's stamp and on every line that reads as a
// length, an area or a volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drawing/svg_picture.h"
#include "host/files/crs_units.h"
#include "host/jobs/pictures.h"
#include "host/svg_check.h"

namespace scarpix::host {
namespace {

using testing::XmlProblem;

// A metre CRS, the feet of two kinds, a CRS in degrees, and what is none.
TEST(CrsUnits, AreTheLinearUnitsOsrKnows) {
    const struct {
        const char* crs;
        const char* units;
    } cases[] = {
#ifdef SCARPIX_HAVE_GDAL
        {"EPSG:25832", "m"},     // ETRS89 / UTM 32N
        {"EPSG:3857", "m"},      // web Mercator
        {"EPSG:2277", "US ft"},  // NAD83 / Texas Central (ftUS)
        {"EPSG:2222", "ft"},     // NAD83 / Arizona East (ft): the international foot
        {"EPSG:27700", "m"},     // British National Grid
        {"EPSG:4326", ""},       // WGS 84 in degrees: no length
        {"+proj=utm +zone=33 +datum=WGS84 +units=m", "m"},
        {"+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=0 +y_0=0 +ellps=GRS80 +units=us-ft", "US ft"},
        {"+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=0 +y_0=0 +ellps=GRS80 +units=km", "km"},
        {"LOCAL_CS[\"site\",UNIT[\"foot\",0.3048]]", "ft"},
        {"no such system", ""},
#else
        {"EPSG:25832", ""},  // without GDAL nothing is known
#endif
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LinearUnitsOf(c.crs), c.units) << c.crs;
}

// --units first, then --crs, then the file's own CRS; nothing known: none.
TEST(CrsUnits, TheOptionThenTheGivenCrsThenTheFilesNameTheUnits) {
    const struct {
        const char* units;
        const char* crs;
        const char* fileCrs;
        const char* expected;
    } cases[] = {
        {"ft", "EPSG:25832", "EPSG:25832", "ft"},
#ifdef SCARPIX_HAVE_GDAL
        {"", "EPSG:2277", "EPSG:25832", "US ft"},
        {"", "", "EPSG:2277", "US ft"},
        {"", "EPSG:4326", "EPSG:25832", ""},  // the option's CRS decides, and has no length
#endif
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoordinateUnits(c.units, c.crs, c.fileCrs), c.expected)
            << c.units << " | " << c.crs << " | " << c.fileCrs;
        // A picture of a surface whose file names the CRS, then the options.
        Surface surface;
        surface.name = "site.xyz";
        surface.crs = c.fileCrs;
        Picture picture = PictureOf(surface);
        SetUnits(picture, c.units, c.crs);
        EXPECT_EQ(picture.units, c.expected) << c.units << " | " << c.crs << " | " << c.fileCrs;
    }
}

// The text of the element that holds `mark`, from the `>` after it.
std::string TextAfter(const std::string& svg, const std::string& mark) {
    const std::size_t at = svg.find(mark);
    if (at == std::string::npos) return "";
    const std::size_t start = svg.find('>', at) + 1;
    return svg.substr(start, svg.find('<', start) - start);
}

// Every line a reader takes a length, an area or a volume from names the
// units: the stamp, the counts line (grid step, contour interval), the
// volumes, the legends' titles and the scale bar.
TEST(Drawings, NameTheirUnitsInTheTitleBlockAndEverySummaryLine) {
    const std::string cubed = "\xC2\xB3", squared = "\xC2\xB2";
    for (const std::string units : {"m", "ft", "US ft", ""}) {
        SCOPED_TRACE(units);
        Picture picture;
        picture.units = units;
        picture.triangles = {{{0, 0, 1}, {10, 0, 2}, {10, 10, 3}}, {{0, 0, 1}, {10, 10, 3}, {0, 10, 2}}};
        picture.polylines = {{{1, 0, 2}, {1, 9, 2}}, {{3, 0, 3}, {3, 7, 3}}};
        picture.contourInterval = 1;
        picture.grid = {{2, 2, 1}, {4, 2, 0}, {2, 4, -2}, {4, 4, -1}};
        picture.gridStep = 2;
        picture.volumes = StateVolumes("8.000", "-12.000");
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        const std::string with = units.empty() ? "" : " " + units;
        EXPECT_NE(svg.find("  |  Units: " + (units.empty() ? std::string("not stated") : units) + "<"),
                  std::string::npos);
        EXPECT_EQ(svg.find("drawing units"), std::string::npos);
        EXPECT_NE(svg.find("grid step 2" + with + ", contour interval 1" + with + ", "), std::string::npos);
        // Cells of 2 x 2: two of cut (0 counts as cut), two of fill.
        EXPECT_NE(svg.find(">Cut 8.000" + with + (units.empty() ? "" : cubed) + " over 8" + with +
                           (units.empty() ? "" : squared) + " (2 cells"),
                  std::string::npos);
        EXPECT_NE(svg.find(">Fill 12.000" + with + (units.empty() ? "" : cubed) + " over 8" + with +
                           (units.empty() ? "" : squared) + " (2 cells"),
                  std::string::npos);
        EXPECT_NE(svg.find(">Net -4.000" + with + (units.empty() ? "" : cubed) + " (cut - fill)<"),
                  std::string::npos);
        const std::string inParentheses = units.empty() ? "" : " (" + units + ")";
        EXPECT_NE(svg.find(">Height" + inParentheses + "<"), std::string::npos);
        EXPECT_NE(svg.find(">Cut / fill depth" + inParentheses + "<"), std::string::npos);
        // The scale bar's last label: its length and the units.
        const std::size_t bar = svg.find("<g id=\"scale-bar\">");
        const std::string barGroup = svg.substr(bar, svg.find("</g>", bar) - bar);
        const std::string lastLabel = TextAfter(barGroup, barGroup.substr(barGroup.rfind("<text")));
        ASSERT_FALSE(lastLabel.empty());
        const std::size_t number = lastLabel.find_first_not_of("0123456789.");
        EXPECT_EQ(number == std::string::npos ? "" : lastLabel.substr(number), with);
    }
}

}  // namespace
}  // namespace scarpix::host
