// Pictures of the exchange files: each file kind drawn as its shapes, in a
// well-formed SVG, with y up.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/drawing/svg_picture.h"
#include "host/svg_check.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::Field;
using testing::Occurrences;
using testing::ReadBytes;
using testing::Records;
using testing::WriteBytes;
using testing::XmlProblem;

// Fixed 15.6 fields of whole numbers, separated by blanks.
std::string Fields(std::initializer_list<int> values, std::size_t width = 15) {
    std::string text;
    for (const int v : values) {
        if (!text.empty()) text += " ";
        text += Field(std::to_string(v) + ".000000", width);
    }
    return text;
}

std::string Vertex(int x, int y, int z) { return " (" + Fields({x, y, z}, 16) + ")"; }

// The numbers of one attribute, in document order.
std::vector<double> AttributeValues(const std::string& svg, const std::string& element, const std::string& name) {
    std::vector<double> values;
    for (std::size_t at = svg.find("<" + element); at != std::string::npos; at = svg.find("<" + element, at + 1)) {
        const std::size_t value = svg.find(" " + name + "=\"", at) + name.size() + 3;
        values.push_back(std::stod(svg.substr(value)));
    }
    return values;
}

TEST(SvgPicture, DrawsEveryFileKindAsItsShapes) {
    ExchangeDir dir;
    WriteBytes(dir / "points.xyz", Records({"XYZ", "0 0 1", "10 0 2", "0 10 3"}));
    // One triangle as TIN writes it, one in the readers' form.
    WriteBytes(dir / "triangles.3df",
               Records({"(" + Fields({10, 0, 2, 0, 10, 3, 0, 0, 1}) + ")", "(10 0 2 10 10 4 0 10 3 \"TOP\")"}));
    WriteBytes(dir / "contours.3df",
               Records({"(" + Fields({1, 0, 2, 1, 9, 2}) + ")", "(" + Fields({3, 0, 3, 3, 7, 3}) + ")"}));
    WriteBytes(dir / "polylines.xyz", Records({"", Vertex(0, 0, 1) + Vertex(5, 5, 1) + Vertex(10, 0, 1),
                                               Vertex(2, 2, 2) + Vertex(4, 4, 2)}));
    WriteBytes(dir / "grid.xyz",
               Records({"XYZ", Fields({2, 2, 1}), Fields({4, 2, 0}), Fields({2, 4, -2}), Fields({4, 4, -1})}));

    std::ostringstream out, err;
    const int code = HostMain(
        {"svg", (dir / "picture.svg").string(), "--points", (dir / "points.xyz").string(), "--triangles",
         (dir / "triangles.3df").string(), "--contours", (dir / "contours.3df").string(), "--polylines",
         (dir / "polylines.xyz").string(), "--grid", (dir / "grid.xyz").string(), "--volumes", "8.000 -12.000"},
        out, err);
    ASSERT_EQ(code, HostSucceeded) << err.str();
    const std::string svg = ReadBytes(dir / "picture.svg");
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_EQ(Occurrences(svg, "class=\"triangle\""), 2);
    EXPECT_EQ(Occurrences(svg, "class=\"point\""), 3);
    EXPECT_EQ(Occurrences(svg, "class=\"contour\""), 2);
    EXPECT_EQ(Occurrences(svg, "class=\"polyline\""), 2);
    EXPECT_EQ(Occurrences(svg, "class=\"cut\""), 2);  // a difference of zero counts as cut, as in VOL
    EXPECT_EQ(Occurrences(svg, "class=\"fill\""), 2);
    // Cut and fill both positive, with the net and the area of the cells
    // each counts (two cells of 2 x 2).
    EXPECT_NE(svg.find(">Cut 8.000 over 8 (2 cells"), std::string::npos);
    EXPECT_NE(svg.find(">Fill 12.000 over 8 (2 cells"), std::string::npos);
    EXPECT_NE(svg.find(">Net -4.000 (cut - fill)"), std::string::npos);

    // y up: (0, 10) is drawn above (0, 0); x to the right: (10, 0) right of it.
    const std::vector<double> cx = AttributeValues(svg, "circle", "cx");
    const std::vector<double> cy = AttributeValues(svg, "circle", "cy");
    ASSERT_EQ(cy.size(), 3u);
    EXPECT_LT(cy[2], cy[0]);
    EXPECT_DOUBLE_EQ(cy[1], cy[0]);
    EXPECT_GT(cx[1], cx[0]);
    // The grid squares are one grid step (2) wide: a fifth of the 10 units
    // that the points span.
    const std::vector<double> width = AttributeValues(svg, "rect class", "width");
    ASSERT_EQ(width.size(), 4u);
    EXPECT_NEAR(width[0] * 5, cx[1] - cx[0], 0.05);
}

TEST(SvgPicture, EscapesTextAndDrawsADegeneratePicture) {
    Picture picture;
    picture.title = "cut & fill <demo> \"A\"";
    picture.points = {{5, 5, 1}};
    picture.grid = {{5, 5, 0.5}};
    picture.volumes = std::pair{std::string("***************"), std::string("-0.500")};
    const std::string svg = RenderSvg(picture);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_NE(svg.find("cut &amp; fill &lt;demo&gt; &quot;A&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(Occurrences(svg, "class=\"cut\""), 1);
}

}  // namespace
}  // namespace scarpix::host
