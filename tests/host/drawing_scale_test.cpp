// A drawing keeps to what can be read at its scale and still shows all the
// TIN covers: a large TIN's tint as an image that paints every place of it
// and nothing else, said in the legend with its count; contour vertices
// merged; points marked only while sparse enough to read; a small job drawn
// in full.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/drawing/svg_picture.h"
#ifdef SCARPIX_TEST_PNG
#include "host/png_image.h"
#endif
#include "host/svg_check.h"

namespace scarpix::host {
namespace {

using testing::AttributeOf;
using testing::ElementsOf;
using testing::Occurrences;
using testing::XmlProblem;

// Squares of `cell` units from (x0, y0), nx by ny, two triangles each, z a
// plane rising with x and y; `skip` leaves a square out.
void AddCells(std::vector<Triangle<double>>& mesh, double x0, double y0, double cell, int nx, int ny,
              bool (*skip)(double x, double y) = nullptr) {
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double x = x0 + i * cell, y = y0 + j * cell;
            if (skip != nullptr && skip(x + cell / 2, y + cell / 2)) continue;
            const auto at = [](double px, double py) { return Corner<double>{px, py, 0.1 * px + 0.05 * py}; };
            mesh.push_back({at(x, y), at(x + cell, y), at(x + cell, y + cell)});
            mesh.push_back({at(x, y), at(x + cell, y + cell), at(x, y + cell)});
        }
    }
}

// A hole of the TIN: no triangle over 60 < x < 90, 20 < y < 50.
bool InHole(double x, double y) { return x > 60 && x < 90 && y > 20 && y < 50; }

// A TIN over 0..100 x 0..100 but the hole: fine squares of `fine` units in
// its left half, squares of 10 in its right half, where no point lies
// within tens of units. Its area is 10,000 less the hole's 900.
std::vector<Triangle<double>> SurveyWithAHole(double fine) {
    std::vector<Triangle<double>> mesh;
    const int n = int(std::lround(50 / fine));
    AddCells(mesh, 0, 0, fine, n, 2 * n);
    AddCells(mesh, 50, 0, 10, 5, 10, InHole);
    return mesh;
}
constexpr double SurveyArea = 10000 - 900;

bool OnSurvey(double x, double y) { return x >= 0 && x <= 100 && y >= 0 && y <= 100 && !InHole(x, y); }

// How far the place is from the survey's edge (its outline and the hole's).
double FromEdge(double x, double y) {
    const auto box = [](double px, double py, double x0, double y0, double x1, double y1) {
        const bool inside = px > x0 && px < x1 && py > y0 && py < y1;
        if (inside) return std::min({px - x0, x1 - px, py - y0, y1 - py});
        const double dx = std::max({x0 - px, 0.0, px - x1}), dy = std::max({y0 - py, 0.0, py - y1});
        return std::hypot(dx, dy);
    };
    return std::min(box(x, y, 0, 0, 100, 100), box(x, y, 60, 20, 90, 50));
}

// The map's coordinates of the page, from the ticks: each x tick a line down
// from the frame and its label, each y tick a line left of it and its label.
struct PageToMap {
    double x0 = 0, xScale = 1;  // page x = x0 + xScale * map x
    double y0 = 0, yScale = 1;  // page y = y0 + yScale * map y (yScale < 0: y up)
    double X(double pageX) const { return (pageX - x0) / xScale; }
    double Y(double pageY) const { return (pageY - y0) / yScale; }
};

PageToMap MappingOf(const std::string& svg) {
    const std::size_t begin = svg.find("<g id=\"ticks\">"), end = svg.find("</g>", begin);
    const std::string ticks = svg.substr(begin, end - begin);
    std::vector<std::pair<double, double>> xs, ys;  // page, map
    const std::regex tick(
        "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"[^>]*>\\n"
        "<text[^>]*>([-0-9.]+)</text>");
    for (auto it = std::sregex_iterator(ticks.begin(), ticks.end(), tick); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        if (m[1] == m[3]) xs.push_back({std::stod(m[1]), std::stod(m[5])});
        if (m[2] == m[4]) ys.push_back({std::stod(m[2]), std::stod(m[5])});
    }
    PageToMap mapping;
    EXPECT_GE(xs.size(), 2u);
    EXPECT_GE(ys.size(), 2u);
    if (xs.size() < 2 || ys.size() < 2) return mapping;
    mapping.xScale = (xs.back().first - xs.front().first) / (xs.back().second - xs.front().second);
    mapping.x0 = xs.front().first - mapping.xScale * xs.front().second;
    mapping.yScale = (ys.back().first - ys.front().first) / (ys.back().second - ys.front().second);
    mapping.y0 = ys.front().first - mapping.yScale * ys.front().second;
    return mapping;
}

std::vector<double> PolygonPoints(const std::string& element) {
    std::vector<double> xy;
    std::string points = AttributeOf(element, "points");
    for (char& c : points) c = c == ',' ? ' ' : c;
    std::istringstream in(points);
    for (double v = 0; in >> v;) xy.push_back(v);
    return xy;
}

// The tint covers the TIN, holes and all: the painted area is the TIN's,
// every place of it well inside is painted, none well outside. A few
// triangles are drawn as polygons; many as an image of samples, the sparse
// part of the survey (one triangle over many samples) painted as the dense.
TEST(DrawingScale, TheTintCoversTheTinAndNothingElse) {
    const struct {
        double fine;
        bool image;
    } cases[] = {{5, false}, {0.25, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fine);
        Picture picture;
        picture.triangles = SurveyWithAHole(c.fine);
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        const PageToMap map = MappingOf(svg);
        const double unitArea = std::fabs(map.xScale * map.yScale);  // page area of one square map unit
        const std::vector<std::string> polygons = ElementsOf(svg, "polygon", "triangle");
        const std::vector<std::string> images = ElementsOf(svg, "image", "tint-image");
        if (!c.image) {
            ASSERT_EQ(polygons.size(), picture.triangles.size());
            EXPECT_TRUE(images.empty());
            double area = 0;
            for (const std::string& polygon : polygons) {
                const std::vector<double> p = PolygonPoints(polygon);
                ASSERT_EQ(p.size(), 6u) << polygon;
                area += std::fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2;
                // Each triangle lies on the survey: its centre is on it.
                EXPECT_TRUE(OnSurvey(map.X((p[0] + p[2] + p[4]) / 3), map.Y((p[1] + p[3] + p[5]) / 3)));
            }
            EXPECT_NEAR(area / unitArea, SurveyArea, 1e-3 * SurveyArea);
            continue;
        }
        EXPECT_TRUE(polygons.empty());
        ASSERT_EQ(images.size(), 1u);
#ifdef SCARPIX_TEST_PNG
        const std::string& image = images[0];
        const std::string prefix = "data:image/png;base64,";
        const std::string href = AttributeOf(image, "href");
        ASSERT_EQ(href.substr(0, prefix.size()), prefix);
        std::string png;
        {
            const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::uint32_t bits = 0;
            int count = 0;
            for (std::size_t i = prefix.size(); i < href.size() && href[i] != '='; ++i) {
                bits = (bits << 6) | std::uint32_t(digits.find(href[i]));
                count += 6;
                if (count >= 8) {
                    count -= 8;
                    png += char((bits >> count) & 0xFF);
                }
            }
        }
        const testing::PngImage tint = testing::ReadPng(png);
        ASSERT_EQ(tint.problem, "");
        const double left = std::stod(AttributeOf(image, "x")), top = std::stod(AttributeOf(image, "y"));
        const double sample = std::stod(AttributeOf(image, "width")) / tint.width;  // page units
        EXPECT_NEAR(std::stod(AttributeOf(image, "height")) / tint.height, sample, 1e-9);
        const double near = 1.5 * sample / std::fabs(map.xScale);  // a sample and a half, in map units
        std::size_t painted = 0, wrong = 0;
        for (std::uint32_t j = 0; j < tint.height; ++j) {
            for (std::uint32_t i = 0; i < tint.width; ++i) {
                const bool opaque = tint.rgba[(std::size_t(j) * tint.width + i) * 4 + 3] == 255;
                const double x = map.X(left + (i + 0.5) * sample), y = map.Y(top + (j + 0.5) * sample);
                painted += opaque;
                if (FromEdge(x, y) > near && opaque != OnSurvey(x, y)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "samples painted off the survey or left white on it";
        EXPECT_NEAR(double(painted) * sample * sample / unitArea, SurveyArea, 5e-3 * SurveyArea);
        // Coloured as the legend's ramp: its foot at the lowest corner, its head at the highest.
        const std::regex stop("stop-color=\"#([0-9a-f]{6})\"");
        const std::size_t ramp = svg.find("<linearGradient id=\"height-ramp\"");
        const std::string stops = svg.substr(ramp, svg.find("</linearGradient>", ramp) - ramp);
        std::vector<std::string> colours;
        for (auto it = std::sregex_iterator(stops.begin(), stops.end(), stop); it != std::sregex_iterator(); ++it)
            colours.push_back((*it)[1]);
        ASSERT_EQ(colours.size(), 11u);
        const auto colourAt = [&](double x, double y) {
            const std::size_t i = std::size_t((map.x0 + map.xScale * x - left) / sample);
            const std::size_t j = std::size_t((map.y0 + map.yScale * y - top) / sample);
            const std::uint8_t* p = &tint.rgba[(j * tint.width + i) * 4];
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", p[0], p[1], p[2]);
            return std::string(hex);
        };
        EXPECT_EQ(colourAt(0.01, 0.01), colours.front());
        EXPECT_EQ(colourAt(99.99, 99.99), colours.back());
#endif
    }
}

// The legend says when the mesh is drawn simplified, with its count; a
// small mesh is drawn triangle by triangle and needs no note.
TEST(DrawingScale, SaysAMeshIsDrawnSimplifiedWithItsCount) {
    const struct {
        double fine;
        const char* note;  // empty: none
    } cases[] = {{5, ""}, {0.25, "160,082 triangles tinted"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fine);
        Picture picture;
        picture.triangles = SurveyWithAHole(c.fine);
        const std::string svg = RenderSvg(picture);
        if (std::string(c.note).empty()) {
            EXPECT_EQ(svg.find("simplified"), std::string::npos);
            EXPECT_EQ(svg.find("left out"), std::string::npos);
            continue;
        }
        const std::size_t legend = svg.find("<g id=\"legend-lines\">");
        ASSERT_NE(legend, std::string::npos);
        EXPECT_NE(svg.find(">mesh drawn simplified:<", legend), std::string::npos);
        EXPECT_NE(svg.find(std::string(">") + c.note + "<", legend), std::string::npos);
        // The title block counts them all, as the legend does.
        EXPECT_NE(svg.find(">160,082 triangles<", svg.find("<g id=\"title-block\">")), std::string::npos);
        EXPECT_EQ(svg.find("left out"), std::string::npos);
    }
}

// However rough the terrain, a million triangles make a drawing of a few
// MB: the image's size is the map's.
TEST(DrawingScale, AMillionTrianglesOfRoughTerrainMakeAFewMegabytes) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(0, 100);
    constexpr int Side = 708;  // 708 x 708 squares, two triangles each: 1,002,528
    std::vector<double> z((Side + 1) * (Side + 1));
    for (double& v : z) v = height(random);
    Picture picture;
    picture.triangles.reserve(2 * Side * Side);
    const auto at = [&](int i, int j) {
        return Corner<double>{double(i), double(j), z[std::size_t(j * (Side + 1) + i)]};
    };
    for (int j = 0; j < Side; ++j) {
        for (int i = 0; i < Side; ++i) {
            picture.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            picture.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    const std::string svg = RenderSvg(picture);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_EQ(ElementsOf(svg, "image", "tint-image").size(), 1u);
    EXPECT_LT(svg.size(), 3'000'000u);
    EXPECT_NE(svg.find(">1,002,528 triangles tinted<"), std::string::npos);
}

// Points are marked, small, only while at most one falls in 4 mm² of the
// surface on the sheet (a CSS pixel is 25.4 / 96 mm); denser, none is, and
// the legend says why. Their labels only while few and marked.
TEST(DrawingScale, MarksPointsOnlyWhileSparseEnoughToRead) {
    const struct {
        int across;  // points across the survey's 100 x 100 units, as many down
        bool labelled;
    } cases[] = {{5, true}, {40, false}, {90, false}, {120, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.across);
        Picture picture;
        AddCells(picture.triangles, 0, 0, 10, 10, 10);
        for (int j = 0; j < c.across; ++j) {
            for (int i = 0; i < c.across; ++i) {
                picture.points.push_back({(i + 0.5) * 100 / c.across, (j + 0.5) * 100 / c.across, 1});
                picture.pointLabels.push_back(std::to_string(picture.points.size()));
            }
        }
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        const PageToMap map = MappingOf(svg);
        const double millimetres = 25.4 / 96;
        const double surface = 100 * 100 * std::fabs(map.xScale * map.yScale) * millimetres * millimetres;
        const std::size_t n = picture.points.size();
        const bool sparse = double(n) * 4 <= surface;
        EXPECT_EQ(Occurrences(svg, "<circle class=\"point\""), sparse ? int(n) : 0);
        const std::string note = ">" + std::to_string(n) + " points not marked:<";
        if (sparse) {
            EXPECT_NE(svg.find(">survey point<"), std::string::npos);
            for (const std::string& mark : ElementsOf(svg, "circle", "point"))
                EXPECT_LE(std::stod(AttributeOf(mark, "r")), 1.5) << mark;
        } else {
            std::string grouped = std::to_string(n);
            if (n >= 1000) grouped.insert(grouped.size() - 3, ",");
            EXPECT_NE(svg.find(">" + grouped + " points not marked:<"), std::string::npos);
            EXPECT_NE(svg.find(">denser than one per 4 mm\xC2\xB2<"), std::string::npos);
            EXPECT_EQ(svg.find(">survey point<"), std::string::npos);
        }
        EXPECT_EQ(Occurrences(svg, "class=\"point-label\"") > 0, c.labelled);
    }
}

// Contour lines of many vertices are merged to what the page can show; a
// few are drawn as given.
TEST(DrawingScale, ManyContourVerticesAreMergedAndFewDrawnInFull) {
    for (const std::size_t vertices : {100u, 30000u}) {
        SCOPED_TRACE(vertices);
        Picture picture;
        AddCells(picture.triangles, 0, 0, 1, 20, 20);
        std::vector<Corner<double>> line;
        for (std::size_t k = 0; k < vertices; ++k) line.push_back({1 + double(k) * 1e-4, 3, 2});
        picture.polylines.push_back(line);
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        const std::size_t drawn = std::size_t(Occurrences(svg.substr(svg.find("class=\"polyline\"")), ","));
        if (vertices > 20000) {
            EXPECT_LT(drawn, vertices / 10);
        } else {
            EXPECT_GE(drawn, vertices);
        }
    }
}

}  // namespace
}  // namespace scarpix::host
