// The layers drawn on the map, inside its frame.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "host/drawing/layers.h"
#include "host/drawing/scales.h"
#include "host/drawing/shapes.h"
#include "host/drawing/thinning.h"
#include "host/drawing/tint_image.h"

namespace scarpix::host::drawing {

namespace {

void DrawEdges(SvgBuilder& svg, const MapFrame& map, const std::vector<Edge>& edges, const char* kind) {
    for (const auto& [a, b] : edges)
        svg.Line(map.X(a.x), map.Y(a.y), map.X(b.x), map.Y(b.y)).Set("class", kind).End();
}

// A cell's class and colour: "cut" where the difference is zero or more, as
// VOL counts it, "fill" where it is less, coloured by its depth against the
// largest of its own side, so that a small fill beside a deep cut still
// shows; "outside", a neutral grey, where a surface has no height (z no
// number).
std::pair<const char*, std::string> CellStyle(const Corner<double>& node, const Scene& scene) {
    if (std::isnan(node.z)) return {"outside", "#c8c8c8"};
    const double largest = node.z >= 0 ? scene.largestCut : scene.largestFill;
    const double t = std::isfinite(node.z) && largest > 0 ? std::clamp(node.z / largest, -1.0, 1.0) : 0;
    return {node.z >= 0 ? "cut" : "fill", DepthColour(t)};
}

// A cell of the grid: the whole square where the design covers it (or
// where there is no design), else the pieces of it that lie on the design.
void DrawCell(SvgBuilder& svg, const Sheet& sheet, const Corner<double>& node) {
    const Picture& picture = sheet.picture;
    const MapFrame& map = sheet.page.map;
    const double step = sheet.scene.step;
    const double half = step / 2;
    const auto [kind, colour] = CellStyle(node, sheet.scene);
    std::vector<Ring> pieces;
    if (!picture.design.empty()) pieces = ClipCell(node.x, node.y, half, picture.design);
    double area = 0;
    for (const Ring& piece : pieces) area += Area(piece);
    if (picture.design.empty() || std::fabs(area - step * step) < 1e-9 * step * step) {
        svg.Start("rect").Set("class", kind).Set("fill", colour);
        svg.Set("x", map.X(node.x - half)).Set("y", map.Y(node.y + half));
        svg.Set("width", step * map.scale).Set("height", step * map.scale).End();
        return;
    }
    for (const Ring& piece : pieces) {
        PointList points;
        for (const auto& [x, y] : piece) points.Add(map.X(x), map.Y(y));
        svg.Start("polygon").Set("class", kind).Set("fill", colour).Set("points", points.Text()).End();
    }
}

std::string TintColour(const Scene& scene, double height) {
    return HeightColour(scene.high > scene.low ? (height - scene.low) / (scene.high - scene.low) : 0.5);
}

// Many triangles: the TIN sampled as an image over the map frame, the
// samples outside it transparent.
void DrawTintImage(SvgBuilder& svg, const Sheet& sheet) {
    const MapFrame& map = sheet.page.map;
    const TintImage image = SampleTin(sheet.picture.triangles, map, sheet.scene);
    svg.Group("tint-image");
    svg.Start("image").Set("class", "tint-image").Set("x", map.left).Set("y", map.top);
    svg.Set("width", double(image.width) / SamplesPerPixel).Set("height", double(image.height) / SamplesPerPixel);
    svg.Set("preserveAspectRatio", "none")
        .Set("data-samples", std::to_string(image.width) + " " + std::to_string(image.height));
    svg.Set("href", "data:image/png;base64," + Base64(TintPng(image))).End();
    svg.Close();
}

}  // namespace

bool HasLimitMarks(const Picture& picture) {
    for (const LimitReport& limit : picture.limits) {
        if (!limit.where.empty()) return true;
    }
    return false;
}

void DrawTint(SvgBuilder& svg, const Sheet& sheet) {
    const Scene& scene = sheet.scene;
    if (!scene.Tinted()) return;
    const MapFrame& map = sheet.page.map;
    if (TintAsImage(sheet.picture.triangles)) {
        DrawTintImage(svg, sheet);
        return;
    }
    svg.Group("triangles");
    for (const Triangle<double>& t : sheet.picture.triangles) {
        const double mean = (t.p1.z + t.p2.z + t.p3.z) / 3;
        const std::string colour = TintColour(scene, mean);
        PointList points;
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) points.Add(map.X(c.x), map.Y(c.y));
        svg.Start("polygon").Set("class", "triangle").Set("fill", colour).Set("stroke", colour);
        svg.Set("stroke-width", "0.5").Set("points", points.Text()).End();
    }
    svg.Close();
}

// Each node's cell, one grid step wide, is what VOL counts; it is drawn
// only where the design surface lies.
void DrawCells(SvgBuilder& svg, const Sheet& sheet) {
    if (sheet.picture.grid.empty() && sheet.picture.outside.empty()) return;
    svg.Group("grid");
    for (const Corner<double>& node : sheet.picture.grid) DrawCell(svg, sheet, node);
    for (const Corner<double>& node : sheet.picture.outside)
        DrawCell(svg, sheet, {node.x, node.y, std::numeric_limits<double>::quiet_NaN()});
    svg.Close();
}

void DrawZeroLine(SvgBuilder& svg, const Sheet& sheet) {
    if (sheet.picture.grid.empty()) return;
    svg.Group("zero-line");
    DrawEdges(svg, sheet.page.map, ZeroLine(sheet.picture.grid, sheet.scene.step), "zero-line");
    svg.Close();
}

void DrawDesignOutline(SvgBuilder& svg, const Sheet& sheet) {
    if (sheet.picture.design.empty()) return;
    svg.Group("design-outline");
    DrawEdges(svg, sheet.page.map, Outline(sheet.picture.design), "design-outline");
    svg.Close();
}

void DrawContours(SvgBuilder& svg, const Sheet& sheet) {
    const Picture& picture = sheet.picture;
    const MapFrame& map = sheet.page.map;
    const Levels& levels = sheet.scene.levels;
    if (!picture.segments.empty()) {
        svg.Group("contours");
        for (const auto& [a, b] : picture.segments) {
            svg.Line(map.X(a.x), map.Y(a.y), map.X(b.x), map.Y(b.y)).Set("class", "contour");
            if (levels.IsIndex(a.z)) svg.Set("style", IndexStyle);
            svg.End();
        }
        svg.Close();
    }
    if (!picture.polylines.empty()) {
        svg.Group("polylines");
        std::size_t vertices = 0;
        for (const auto& polyline : picture.polylines) vertices += polyline.size();
        for (const auto& whole : picture.polylines) {
            const auto& polyline = vertices > ManyShapes ? SimplifiedLine(whole, map) : whole;
            svg.Start("polyline").Set("class", "polyline");
            if (!polyline.empty() && levels.IsIndex(polyline.front().z))
                svg.Set("data-index", "1").Set("style", IndexStyle);
            PointList points;
            for (const Corner<double>& v : polyline) points.Add(map.X(v.x), map.Y(v.y));
            svg.Set("points", points.Text()).End();
        }
        svg.Close();
    }
}

constexpr std::size_t MaxPointLabels = 60;

std::vector<PointLabel> PlacedPointLabels(const Sheet& sheet) {
    std::vector<PointLabel> placed;
    const std::vector<std::string>& labels = sheet.picture.pointLabels;
    const std::vector<Corner<double>>& points = sheet.picture.points;
    if (labels.size() != points.size() || labels.size() > MaxPointLabels) return placed;
    if (!PointsMarked(sheet.picture, sheet.page.map)) return placed;
    const MapFrame& map = sheet.page.map;
    std::vector<LabelBox> boxes;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].empty()) continue;
        // Up and right of the mark; the box from a size above the baseline to below its descenders.
        const double x = map.X(points[i].x) + 3, y = map.Y(points[i].y) - 3;
        const LabelBox box{x, y - TextSize, TextWidth(labels[i], TextSize), TextSize * 1.3};
        if (!ClearOf(box, boxes)) continue;
        boxes.push_back(box);
        placed.push_back({labels[i], x, y, box});
    }
    return placed;
}

void DrawPoints(SvgBuilder& svg, const Sheet& sheet) {
    const MapFrame& map = sheet.page.map;
    // Too dense to read one by one: no marks; the legend says so.
    if (sheet.picture.points.empty() || !PointsMarked(sheet.picture, map)) return;
    svg.Group("points");
    for (const Corner<double>& p : sheet.picture.points) {
        svg.Start("circle")
            .Set("class", "point")
            .Set("cx", map.X(p.x))
            .Set("cy", map.Y(p.y))
            .Set("r", PointRadius)
            .End();
    }
    // The number and code beside each mark, where few points leave room.
    for (const PointLabel& label : PlacedPointLabels(sheet)) {
        const LabelBox& b = label.box;
        svg.TextAt(label.x, label.y).Set("class", "point-label");
        svg.Set("data-box",
                PageNumber(b.x) + " " + PageNumber(b.y) + " " + PageNumber(b.w) + " " + PageNumber(b.h));
        svg.Text(label.text);
    }
    svg.Close();
}

void DrawLimitMarks(SvgBuilder& svg, const Sheet& sheet) {
    if (sheet.picture.limits.empty()) return;
    const MapFrame& map = sheet.page.map;
    std::size_t marks = 0;
    svg.Group("limit-marks");
    for (const LimitReport& limit : sheet.picture.limits) {
        // A cross for each of a few places; many (grid nodes) get a small one each.
        const double size = limit.where.size() <= 50 ? 4 : 1.8;
        for (const Corner<double>& at : limit.where) {
            if (++marks > MostLimitMarks) break;
            const double x = map.X(at.x), y = map.Y(at.y);
            svg.Start("path")
                .Set("class", "limit-mark")
                .Set("d", CrossPath(x - size, y - size, x + size, y + size));
            svg.End();
        }
    }
    svg.Close();
}

}  // namespace scarpix::host::drawing
