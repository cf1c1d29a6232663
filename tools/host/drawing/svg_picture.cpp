/*
 * Turns a picture into a finished SVG string by working out the scene, title lines and page first,
 * then passing one builder through a fixed sequence of layer functions. The layers share a
 * read-only Sheet and meet only in the builder, so their order decides what covers what.
 * StartDocument leaves the root element open and defines the clip path and gradients that later
 * layers refer to by id; RenderSvg closes the root at the end.
 */
#include "host/drawing/svg_picture.h"

#include <algorithm>
#include <utility>

#include "host/base/host_text.h"
#include "host/drawing/layers.h"
#include "host/drawing/scales.h"

namespace scarpix::host {

namespace drawing {
namespace {

std::string Px(double size) { return ShortDecimal(size, 2) + "px"; }

std::string StyleSheet() {
    // Class selectors outrank the plain text selector, so .title and the label classes override
    // its size while keeping its font.
    const std::pair<const char*, std::string> rules[] = {
        {"text", "font-family: '" + std::string(Font) + "'; font-size: " + Px(TextSize) + "; fill: #1a1a1a;"},
        {".title", "font-size: " + Px(TitleSize) + "; font-weight: bold;"},
        {".legend-title", "font-size: " + Px(TextSize) + "; font-weight: bold;"},
        {".tick-label, .scale-label", "font-size: " + Px(SmallSize) + ";"},
        {".contour-label", "font-size: " + Px(SmallSize) +
                               "; fill: #222222; stroke: #ffffff; stroke-width: 2.6px; paint-order: stroke; "
                               "stroke-linejoin: round;"},
        {".limit-note", "fill: #b2182b;"},
        {".volume", "font-weight: bold;"},
        {".contour", "stroke: #2b2b2b; stroke-width: 0.8; stroke-linecap: round;"},
        {".polyline", "fill: none; stroke: #2b2b2b; stroke-width: 0.7; stroke-linejoin: round;"},
        {".zero-line", "stroke: #000000; stroke-width: 2.6; stroke-linecap: round;"},
        {".design-outline", "stroke: #000000; stroke-width: 1.6; stroke-dasharray: 7 3; stroke-linecap: butt;"},
        {".point", "fill: #1a1a1a;"},
        {".limit-mark", "stroke: #b2182b; stroke-width: 1.3; fill: none;"},
    };
    std::string sheet = "<style>\n";
    for (const auto& [selector, declarations] : rules)
        sheet += std::string("  ") + selector + " { " + declarations + " }\n";
    return sheet + "</style>\n";
}

// A vertical gradient of eleven stops, foot to head.
void AddGradient(SvgBuilder& svg, const char* id, std::string (*colour)(double t)) {
    // Running from y1 = 1 to y2 = 0 puts offset 0 at the foot, which matches DrawRamp's ticks,
    // where 0 is the foot too.
    svg.Start("linearGradient").Set("id", id).Set("x1", "0").Set("y1", "1").Set("x2", "0").Set("y2", "0");
    svg.Open(Then::SameLine);
    for (int i = 0; i <= 10; ++i) {
        svg.Start("stop").Set("offset", ShortDecimal(i / 10.0, 3)).Set("stop-color", colour(i / 10.0));
        svg.End(Then::SameLine);
    }
    svg.Close();
}

// Maps the ramp's 0 to 1 onto -1 to 1: the foot is the deepest fill, 0.5 is zero and 0.75 is half
// the largest cut.
std::string DepthAt(double t) { return DepthColour(2 * t - 1); }

// The document up to its first layer: the page, the style sheet, the map's
// clip path, the legends' gradients and the title.
void StartDocument(SvgBuilder& svg, const Sheet& sheet) {
    const Page& page = sheet.page;
    // The XML declaration and style sheet go in raw because they are markup; Text would escape
    // their angle brackets.
    svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg.Start("svg").Set("xmlns", "http://www.w3.org/2000/svg").Set("width", page.width).Set("height", page.height);
    svg.Set("viewBox", "0 0 " + PageNumber(page.width) + " " + PageNumber(page.height)).Open();
    svg.Raw(StyleSheet());
    svg.Rect(0, 0, page.width, page.height).Set("fill", "#ffffff").End();
    svg.Start("defs").Open(Then::SameLine);
    svg.Start("clipPath").Set("id", "map-clip").Open(Then::SameLine);
    svg.Rect(page.map.left, page.map.top, page.map.width, page.map.height).End();
    svg.Close();
    // These conditions must match those in DrawLegends, or a legend would refer to a gradient that
    // is not there.
    if (sheet.scene.Tinted()) AddGradient(svg, "height-ramp", HeightColour);
    if (!sheet.picture.grid.empty()) AddGradient(svg, "depth-ramp", DepthAt);
    svg.Close();
    const std::string& title = sheet.picture.title;
    svg.TextAt(Margin, Margin + TitleSize)
        .Set("class", "title")
        .Text(title.empty() ? std::string("Scarpix") : title);
}

}  // namespace
}  // namespace drawing

double GridSpacing(const std::vector<Corner<double>>& grid) {
    std::vector<double> xs, ys;
    for (const Corner<double>& node : grid) {
        xs.push_back(node.x);
        ys.push_back(node.y);
    }
    const double gx = drawing::SmallestGap(xs);
    const double gy = drawing::SmallestGap(ys);
    // A gap of 0 means that axis has no two distinct values, as in a single row of nodes, so the
    // other axis decides. With x at 0, 10 and 20 and one y, the spacing is 10.
    if (gx == 0) return gy;
    if (gy == 0) return gx;
    return std::min(gx, gy);
}

std::string RenderSvg(const Picture& picture) {
    using namespace drawing;
    const Scene scene = SceneOf(picture);
    const std::vector<TitleLine> titleLines = TitleLines(picture, scene);
    // The number of title lines goes into the page layout, so they must be composed before it.
    const Page page = LayOutPage(MapFrameOf(picture, scene.step), titleLines.size());
    const Sheet sheet{picture, scene, page, titleLines};

    SvgBuilder svg;
    StartDocument(svg, sheet);
    svg.Start("g").Set("id", "map").Set("clip-path", "url(#map-clip)").Open();
    // Later layers paint over earlier ones: the tint lies underneath, contours cover the cells,
    // and points and limit marks stay on top. The group clips them all at the map's frame.
    for (const auto layer :
         {DrawTint, DrawCells, DrawZeroLine, DrawDesignOutline, DrawContours, DrawPoints, DrawLimitMarks}) {
        layer(svg, sheet);
    }
    svg.Close();
    // Drawn after the map group is closed, so labels, ticks and legends may reach beyond the clip
    // path.
    for (const auto layer :
         {DrawContourLabels, DrawFrameAndTicks, DrawScaleBar, DrawNorthArrow, DrawLegends, DrawTitleBlock}) {
        layer(svg, sheet);
    }
    svg.Close();
    return svg.Take();
}

}  // namespace scarpix::host
