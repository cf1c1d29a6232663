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
    const std::vector<double> cx = AttributeValues(svg, "circle class=\"point\"", "cx");
    const std::vector<double> cy = AttributeValues(svg, "circle class=\"point\"", "cy");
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
    picture.volumes = StateVolumes("***************", "-0.500");
    const std::string svg = RenderSvg(picture);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_NE(svg.find("cut &amp; fill &lt;demo&gt; &quot;A&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(Occurrences(svg, "class=\"cut\""), 1);
}

struct Box {
    double x, y, w, h;
};

bool Overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The text and box of every label of the class, in document order.
std::vector<std::pair<std::string, Box>> Labels(const std::string& svg, const std::string& kind) {
    std::vector<std::pair<std::string, Box>> labels;
    const std::string mark = "class=\"" + kind + "\"";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        std::istringstream box(svg.substr(svg.find("data-box=\"", at) + 10));
        Box b{};
        box >> b.x >> b.y >> b.w >> b.h;
        const std::size_t text = svg.find('>', at) + 1;
        labels.push_back({svg.substr(text, svg.find('<', text) - text), b});
    }
    return labels;
}

// Point labels in the points' order, each drawn only where it clears those
// already placed: one over a placed label is left out, one that would cover
// only a label left out is kept, far ones are kept; the contour labels keep
// clear of them all. The points span 100 units on a map of about 600 pixels.
TEST(SvgPicture, LabelsAreDrawnOnlyClearOfThosePlacedBefore) {
    const struct {
        const char* label;
        double x, y;
        bool drawn;
    } points[] = {
        {"1 CP", 10, 50, true},     {"2 TREE", 11, 50.5, false},  // a unit right of 1: over its label
        {"3 CP", 10, 49, false},                                  // a unit below 1: over it too
        {"4 WALL", 17, 50.5, true},                               // clear of 1, over only 2's place
        {"5", 10, 40, true},                                      // ten units below 1
        {"6 FENCE", 60, 50, true},  {"7 X", 62, 50.3, false},     // two units right of 6
        {"", 40, 80, false},                                      // a point without a number or code
        {"8 POLE", 95, 95, true},   {"9", 0, 0, true},
    };
    Picture picture;
    std::vector<std::string> expected;
    for (const auto& p : points) {
        picture.points.push_back({p.x, p.y, 1});
        picture.pointLabels.push_back(p.label);
        if (p.drawn) expected.push_back(p.label);
    }
    // A contour through the labels of 4 and 6, where its own labels would
    // fall, and another far from every label.
    picture.polylines = {{{0, 51, 5}, {100, 51, 5}}, {{0, 20, 10}, {100, 20, 10}}};
    picture.contourInterval = 5;
    const std::string svg = RenderSvg(picture);
    EXPECT_EQ(XmlProblem(svg), "");
    std::vector<std::string> drawn;
    std::vector<Box> boxes;
    for (const auto& [text, box] : Labels(svg, "point-label")) {
        drawn.push_back(text);
        boxes.push_back(box);
    }
    EXPECT_EQ(drawn, expected);
    const auto contours = Labels(svg, "contour-label");
    EXPECT_FALSE(contours.empty());
    for (const auto& contour : contours) boxes.push_back(contour.second);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " " << j;
    }
}

}  // namespace
}  // namespace scarpix::host
