// A large job's drawing keeps to what can be seen at its scale: a tint by
// cell in place of a mesh too fine to draw, contour vertices merged, points
// thinned; a small job is drawn in full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drawing/svg_picture.h"
#include "host/svg_check.h"

namespace scarpix::host {
namespace {

using testing::Occurrences;
using testing::XmlProblem;

// cells x cells squares of one unit, two triangles each, z rising with x.
std::vector<Triangle<double>> Mesh(int cells) {
    std::vector<Triangle<double>> mesh;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const double x = i, y = j;
            mesh.push_back({{x, y, x}, {x + 1, y, x + 1}, {x + 1, y + 1, x + 1}});
            mesh.push_back({{x, y, x}, {x + 1, y + 1, x + 1}, {x, y + 1, x}});
        }
    }
    return mesh;
}

TEST(DrawingScale, LargeLayersAreReducedToWhatCanBeSeenAndSmallOnesDrawnInFull) {
    const struct {
        int cells;
        std::size_t pointsAtOnePlace;
        std::size_t lineVertices;
        bool reduced;
    } cases[] = {{20, 10, 100, false}, {120, 30000, 30000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        Picture picture;
        picture.triangles = Mesh(c.cells);
        picture.points.assign(c.pointsAtOnePlace, {5, 5, 0});
        picture.points.push_back({double(c.cells) - 5, 5, 0});
        std::vector<Corner<double>> line;
        for (std::size_t k = 0; k < c.lineVertices; ++k) line.push_back({1 + double(k) * 1e-4, 3, 2});
        picture.polylines.push_back(line);
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        const std::size_t drawnLine = std::size_t(Occurrences(svg.substr(svg.find("class=\"polyline\"")), ","));
        if (c.reduced) {
            EXPECT_EQ(Occurrences(svg, "class=\"triangle\""), 0);
            EXPECT_GT(Occurrences(svg, "class=\"tint-cell\""), 100);
            EXPECT_NE(svg.find("mesh left out: 28800 triangles"), std::string::npos);
            EXPECT_EQ(Occurrences(svg, "class=\"point\""), 2);  // one at the crowded place, the lone one
            EXPECT_LT(drawnLine, c.lineVertices / 10);
        } else {
            EXPECT_EQ(Occurrences(svg, "class=\"triangle\""), int(picture.triangles.size()));
            EXPECT_EQ(Occurrences(svg, "class=\"tint-cell\""), 0);
            EXPECT_EQ(svg.find("mesh left out"), std::string::npos);
            EXPECT_EQ(Occurrences(svg, "class=\"point\""), int(picture.points.size()));
            EXPECT_GE(drawnLine, c.lineVertices);
        }
    }
}

}  // namespace
}  // namespace scarpix::host
