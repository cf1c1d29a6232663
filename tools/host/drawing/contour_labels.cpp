// Contour labels along the lines, upright, inside the frame and clear of
// each other and of the point labels; index contours first, so that they
// get the places. And the rule every label on the map keeps.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "host/base/host_text.h"
#include "host/drawing/layers.h"
#include "host/drawing/scales.h"

namespace scarpix::host::drawing {

namespace {

struct PlacedLabel {
    std::string text;
    double x, y;   // its centre
    double angle;  // degrees, within +-90 so that it reads upright
    LabelBox box;
};

using Polyline = std::vector<Corner<double>>;

std::vector<const Polyline*> LabelOrder(const Sheet& sheet) {
    std::vector<const Polyline*> order;
    for (const bool index : {true, false}) {
        for (const Polyline& polyline : sheet.picture.polylines) {
            if (polyline.size() >= 2 && sheet.scene.levels.IsIndex(polyline.front().z) == index)
                order.push_back(&polyline);
        }
    }
    return order;
}

bool InsideFrame(const LabelBox& box, const MapFrame& map) {
    return !(box.x < map.left + 2 || box.y < map.top + 2 || box.x + box.w > map.Right() - 2 ||
             box.y + box.h > map.Bottom() - 2);
}

// The label centred at `at` pixels along the line, on the segment there.
PlacedLabel LabelAt(const Polyline& line, const std::vector<double>& along, double at, const MapFrame& map,
                    const std::string& text, double labelWidth) {
    std::size_t k = 1;
    while (k + 1 < along.size() && along[k] < at) ++k;
    const double span = along[k] - along[k - 1];
    const double f = span > 0 ? (at - along[k - 1]) / span : 0;
    const Corner<double>& a = line[k - 1];
    const Corner<double>& b = line[k];
    const double x = map.X(a.x) + f * (map.X(b.x) - map.X(a.x));
    const double y = map.Y(a.y) + f * (map.Y(b.y) - map.Y(a.y));
    double angle = std::atan2(map.Y(b.y) - map.Y(a.y), map.X(b.x) - map.X(a.x)) * 180 / std::numbers::pi;
    if (angle > 90) angle -= 180;
    if (angle < -90) angle += 180;
    const double radians = angle * std::numbers::pi / 180;
    const double w = std::fabs(std::cos(radians)) * labelWidth + std::fabs(std::sin(radians)) * SmallSize * 1.3;
    const double h = std::fabs(std::sin(radians)) * labelWidth + std::fabs(std::cos(radians)) * SmallSize * 1.3;
    return {text, x, y, angle, {x - w / 2, y - h / 2, w, h}};
}

// Labels every LabelSpacing pixels along the line, where each fits; `boxes`
// holds those of every label placed on the map.
void PlaceAlong(const Polyline& line, const std::string& text, const MapFrame& map,
                std::vector<PlacedLabel>& placed, std::vector<LabelBox>& boxes) {
    const double labelWidth = TextWidth(text, SmallSize) + 4;
    std::vector<double> along = {0};
    for (std::size_t k = 1; k < line.size(); ++k) {
        const double dx = map.X(line[k].x) - map.X(line[k - 1].x);
        const double dy = map.Y(line[k].y) - map.Y(line[k - 1].y);
        along.push_back(along.back() + std::hypot(dx, dy));
    }
    const double length = along.back();
    if (length < 2.5 * labelWidth) return;
    for (double at = std::min(LabelSpacing / 2, length / 2); at < length - labelWidth; at += LabelSpacing) {
        PlacedLabel label = LabelAt(line, along, at, map, text, labelWidth);
        if (!InsideFrame(label.box, map) || !ClearOf(label.box, boxes)) continue;
        boxes.push_back(label.box);
        placed.push_back(std::move(label));
    }
}

}  // namespace

bool ClearOf(const LabelBox& box, const std::vector<LabelBox>& placed) {
    constexpr double Gap = 2;
    return std::none_of(placed.begin(), placed.end(), [&](const LabelBox& o) {
        return box.x < o.x + o.w + Gap && o.x < box.x + box.w + Gap && box.y < o.y + o.h + Gap &&
               o.y < box.y + box.h + Gap;
    });
}

double TextWidth(const std::string& text, double size) {
    // Characters, not bytes: a UTF-8 continuation byte adds none.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return CharWidth * size * double(characters);
}

void DrawContourLabels(SvgBuilder& svg, const Sheet& sheet) {
    const Levels& levels = sheet.scene.levels;
    const int decimals = levels.interval > 0 ? std::min(6, DecimalsOf(levels.interval)) : 3;
    // The point labels are on the map already: contour labels keep clear of them.
    std::vector<LabelBox> boxes;
    for (const PointLabel& label : PlacedPointLabels(sheet)) boxes.push_back(label.box);
    std::vector<PlacedLabel> placed;
    for (const Polyline* line : LabelOrder(sheet)) {
        PlaceAlong(*line, ShortDecimal(line->front().z, decimals), sheet.page.map, placed, boxes);
    }
    if (placed.empty()) return;
    svg.Group("contour-labels");
    for (const PlacedLabel& label : placed) {
        const std::string x = PageNumber(label.x), y = PageNumber(label.y);
        const LabelBox& b = label.box;
        svg.Start("text").Set("class", "contour-label").Set("x", x).Set("y", y);
        svg.Set("text-anchor", "middle").Set("dominant-baseline", "central");
        svg.Set("transform", "rotate(" + PageNumber(label.angle) + " " + x + " " + y + ")");
        svg.Set("data-box",
                PageNumber(b.x) + " " + PageNumber(b.y) + " " + PageNumber(b.w) + " " + PageNumber(b.h));
        svg.Text(label.text);
    }
    svg.Close();
}

}  // namespace scarpix::host::drawing
