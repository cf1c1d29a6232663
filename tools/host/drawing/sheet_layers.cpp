// The layers around the map: its frame with coordinate ticks, the scale bar,
// the legend column and the title block.
#include <cmath>
#include <string>
#include <utility>

#include "host/base/host_text.h"
#include "host/drawing/layers.h"
#include "host/drawing/scales.h"
#include "host/drawing/thinning.h"
#include "host/drawing/tint_image.h"

namespace scarpix::host::drawing {

namespace {

constexpr const char* Black = "#000000";
// DrawNorthArrow draws from the legend's top, and DrawLegends starts this far below it. The two
// share only this constant, so a taller arrow needs a larger value.
constexpr double NorthArrowHeight = 66;
constexpr double RampWidth = 16;
constexpr double RampHeight = 150;
constexpr double RampGap = 36;  // under a ramp, before what follows
constexpr double SymbolHeight = 18;
constexpr int DepthDecimals = 3;  // of the largest cut and fill, as VOL writes its differences

std::string InParentheses(const std::string& units) { return units.empty() ? std::string() : " (" + units + ")"; }

// A ramp's ticks: where on the ramp (0 at its foot, 1 at its head) and the text.
using RampTicks = std::vector<std::pair<double, std::string>>;

// A legend of a colour ramp with its ticks; returns the top of what follows.
double DrawRamp(SvgBuilder& svg, const char* id, const std::string& title, const char* gradient,
                const RampTicks& ticks, double left, double y) {
    // The title's baseline is at y and the ramp starts 8 below it. The returned position is y +
    // 186, which leaves 28 between the ramp's foot and the next title's baseline.
    svg.Group(id);
    svg.TextAt(left, y).Set("class", "legend-title").Text(title);
    // The gradient must already be defined under this id in the document's defs; StartDocument
    // adds it under the same condition as DrawLegends uses to call this.
    svg.Rect(left, y + 8, RampWidth, RampHeight).Set("fill", std::string("url(#") + gradient + ")");
    svg.Set("stroke", Black).Set("stroke-width", "0.6").End();
    for (const auto& [t, text] : ticks) {
        // Page y grows downwards, hence 1 - t: the head (t = 1) falls at y + 8 and the foot (t =
        // 0) at y + 158.
        const double ty = y + 8 + (1 - t) * RampHeight;
        svg.Line(left + RampWidth, ty, left + 21, ty).Set("stroke", Black).End();
        svg.TextAt(left + 24, ty + 3.5).Set("class", "tick-label").Text(text);
    }
    svg.Close();
    return y + RampHeight + RampGap;
}

RampTicks HeightTicks(const Scene& scene) {
    const double low = scene.low, high = scene.high;
    const double tick = NiceStep((high - low) / 5);
    RampTicks ticks;
    // Starts at the first multiple of tick not below low. The small tolerance keeps a tick at high
    // that repeated addition has pushed slightly past it. For heights 102 to 148 and a tick of 10,
    // the labels are 110, 120, 130 and 140.
    for (double v = std::ceil(low / tick) * tick; v <= high + 1e-9 * tick; v += tick) {
        // Height 110 between 102 and 148 sits at 8 / 46, about 0.17 up the ramp. A flat surface
        // has no range to divide by, so its tick goes to the middle.
        ticks.push_back({high > low ? (v - low) / (high - low) : 0.5, ShortDecimal(v, DecimalsOf(tick))});
    }
    return ticks;
}

// Fill from its largest at the foot to zero in the middle, cut from zero to
// its largest at the head: each half of the ramp scaled to its own side,
// its end labelled with that side's largest depth and a round depth between.
RampTicks DepthTicks(const Scene& scene) {
    RampTicks ticks;
    // The sign picks the half: -1 runs from the middle down to the foot, 1 up to the head. DepthAt
    // colours the gradient with the same split, so both must change together.
    const auto side = [&ticks](double largest, const char* name, double sign) {
        // A side without depth has no scale to divide by, so its end of the ramp says so instead
        // of carrying a number.
        if (!(largest > 0)) {
            ticks.push_back({0.5 + sign * 0.5, std::string("no ") + name});
            return;
        }
        const double round = NiceBelow(largest / 2);
        // With a largest cut of 3 and a round depth of 1, the tick sits at 0.5 + 0.5 / 3, about
        // 0.67; the same depths of fill put it at about 0.33.
        ticks.push_back({0.5 + sign * 0.5 * round / largest, std::string(name) + " " + ShortDecimal(round, 6)});
        ticks.push_back(
            {0.5 + sign * 0.5, std::string(name) + " " + ShortDecimal(largest, DepthDecimals) + " (largest)"});
    };
    side(scene.largestFill, "fill", -1);
    ticks.push_back({0.5, "0"});
    side(scene.largestCut, "cut", 1);
    return ticks;
}

// One symbol of the line legend: a short line of the class, and its text.
void DrawSymbol(SvgBuilder& svg, double left, double& y, const char* kind, const std::string& text,
                bool index = false) {
    svg.Line(left, y, left + 26, y).Set("class", kind);
    // An inline style outranks the class rule in the style sheet, so the index contour keeps its
    // class yet looks different. It has to be set before End closes the tag.
    if (index) svg.Set("style", IndexStyle);
    svg.End();
    svg.TextAt(left + 34, y + 4).Set("class", "tick-label").Text(text);
    // The caller's y moves on, so successive calls stack their symbols downwards.
    y += SymbolHeight;
}

// Entries appear only for what the picture holds. Each one advances the local y, so a missing
// entry leaves no gap in the column.
void DrawLineSymbols(SvgBuilder& svg, const Sheet& sheet, double left, double y) {
    const Picture& picture = sheet.picture;
    svg.Group("legend-lines");
    // Short lines, so that each note keeps within the legend's width.
    const auto note = [&](const std::string& text) {
        svg.TextAt(left, y + 4).Set("class", "tick-label legend-note").Text(text);
        y += SymbolHeight * 0.8;
    };
    if (sheet.scene.Tinted() && TintAsImage(picture.triangles)) {
        note("mesh drawn simplified:");
        note(Grouped(picture.triangles.size()) + " triangles tinted");
        note("as an image, " + std::to_string(SamplesPerPixel * SamplesPerPixel) + " samples a pixel");
        // Notes stand closer together than symbols, 14.4 apart instead of 18; this extra 7.2 sets
        // the group off from what follows.
        y += SymbolHeight * 0.4;
    }
    if (!picture.points.empty()) {
        if (PointsMarked(picture, sheet.page.map)) {
            // The offset of 13 centres the circle on the 26-wide line samples of the other
            // symbols.
            svg.Start("circle").Set("class", "point legend").Set("cx", left + 13).Set("cy", y);
            svg.Set("r", PointRadius).End();
            svg.TextAt(left + 34, y + 4).Set("class", "tick-label").Text("survey point");
            y += SymbolHeight;
        } else {
            // Readers would otherwise take the missing markers for missing data, so the count and
            // the density limit are stated instead.
            note(Grouped(picture.points.size()) + " points not marked:");
            note("denser than one per " + ShortDecimal(SquareMillimetresPerPoint, 1) + " mm\xC2\xB2");
            y += SymbolHeight * 0.4;
        }
    }
    if (!picture.polylines.empty() || !picture.segments.empty()) {
        DrawSymbol(svg, left, y, "contour legend", "contour line");
        DrawSymbol(svg, left, y, "contour legend",
                   "index contour (every " + std::to_string(picture.indexEvery) + " intervals)", true);
    }
    if (!picture.grid.empty()) DrawSymbol(svg, left, y, "zero-line legend", "zero line (no cut, no fill)");
    if (!picture.design.empty()) DrawSymbol(svg, left, y, "design-outline legend", "design outline");
    // This is the last entry and leaves y where it is; an entry added after it needs y advanced
    // first.
    if (HasLimitMarks(picture)) {
        svg.Start("path").Set("class", "limit-mark legend").Set("d", CrossPath(left + 9, y - 4, left + 17, y + 4));
        svg.End();
        svg.TextAt(left + 34, y + 4).Set("class", "tick-label").Text("left out by a limit (see notes)");
    }
    svg.Close();
}

}  // namespace

void DrawFrameAndTicks(SvgBuilder& svg, const Sheet& sheet) {
    const MapFrame& map = sheet.page.map;
    svg.Group("frame");
    svg.Rect(map.left, map.top, map.width, map.height).Set("class", "frame").Set("fill", "none");
    svg.Set("stroke", Black).Set("stroke-width", "1").End();
    svg.Close();
    // The longer side sets one tick for both axes, so eastings and northings carry the same
    // spacing and decimals.
    const double tick = NiceStep(std::max(map.extentX, map.extentY) / 8);
    const int decimals = DecimalsOf(tick);
    svg.Group("ticks");
    // The first tick is the first multiple inside the box: with minX = 512030 and a tick of 100,
    // it is 512100.
    for (double v = std::ceil(map.box.minX / tick) * tick; v <= map.box.maxX; v += tick) {
        const double x = map.X(v);
        svg.Line(x, map.Bottom(), x, map.Bottom() + TickLength).Set("stroke", Black).End();
        svg.TextAt(x, map.Bottom() + 16).Set("class", "tick-label").Set("text-anchor", "middle");
        svg.Text(ShortDecimal(v, decimals));
    }
    for (double v = std::ceil(map.box.minY / tick) * tick; v <= map.box.maxY; v += tick) {
        const double y = map.Y(v);
        svg.Line(map.left - TickLength, y, map.left, y).Set("stroke", Black).End();
        svg.TextAt(map.left - 8, y + 3.5).Set("class", "tick-label").Set("text-anchor", "end");
        svg.Text(ShortDecimal(v, decimals));
    }
    svg.Close();
}

// Four blocks of a round length, labelled at both ends and the middle.
void DrawScaleBar(SvgBuilder& svg, const Sheet& sheet) {
    const MapFrame& map = sheet.page.map;
    const PageBox& box = sheet.page.scaleBar;
    const double length = NiceBelow(map.extentX / 4);
    // The map's own scale turns the length into page units, so the bar measures true against the
    // map. A length of 100 at 2 page units each gives four blocks of 50.
    const double blockWidth = length * map.scale / 4;
    const double y = box.top + 8;
    const std::string& units = sheet.picture.units;
    svg.Group("scale-bar");
    for (int i = 0; i < 4; ++i) {
        svg.Rect(box.left + i * blockWidth, y, blockWidth, 6).Set("stroke", Black).Set("stroke-width", "0.8");
        svg.Set("fill", i % 2 == 0 ? Black : "#ffffff").End();
    }
    // Steps over every second block edge: a length of 100 is labelled 0, 50 and 100, and only the
    // last label carries the units.
    for (int i = 0; i <= 4; i += 2) {
        std::string text = ShortDecimal(length * i / 4, 6);
        if (i == 4 && !units.empty()) text += " " + units;
        svg.TextAt(box.left + i * blockWidth, y + 19).Set("class", "scale-label").Set("text-anchor", "middle");
        svg.Text(text);
    }
    svg.Close();
}

void DrawNorthArrow(SvgBuilder& svg, const Sheet& sheet) {
    const double left = sheet.page.legend.left;
    const double y = sheet.page.legend.top;
    // The corners run from tip to right foot, notch and left foot. The arrow is not rotated,
    // because the map is drawn with y straight up.
    PointList arrow;
    arrow.Add(left + 20, y + 14);
    arrow.Add(left + 28, y + 44);
    arrow.Add(left + 20, y + 38);
    arrow.Add(left + 12, y + 44);
    svg.Group("north-arrow");
    svg.Start("polygon").Set("points", arrow.Text()).Set("fill", Black).End();
    svg.TextAt(left + 20, y + 10).Set("text-anchor", "middle").Set("font-weight", "bold").Text("N");
    svg.TextAt(left + 40, y + 34).Set("class", "tick-label").Text("grid north (y up)");
    svg.Close();
}

void DrawLegends(SvgBuilder& svg, const Sheet& sheet) {
    const Picture& picture = sheet.picture;
    const double left = sheet.page.legend.left;
    // y is passed down the column: each ramp returns where the next part starts, and the line
    // symbols take what is left.
    double y = sheet.page.legend.top + NorthArrowHeight;
    if (sheet.scene.Tinted()) {
        y = DrawRamp(svg, "legend-height", "Height" + InParentheses(picture.units), "height-ramp",
                     HeightTicks(sheet.scene), left, y);
    }
    if (!picture.grid.empty()) {
        y = DrawRamp(svg, "legend-cutfill", "Cut / fill depth" + InParentheses(picture.units), "depth-ramp",
                     DepthTicks(sheet.scene), left, y);
    }
    DrawLineSymbols(svg, sheet, left, y);
}

void DrawTitleBlock(SvgBuilder& svg, const Sheet& sheet) {
    const PageBox& box = sheet.page.titleBlock;
    svg.Group("title-block");
    svg.Rect(box.left, box.top, box.width, box.height).Set("fill", "none").Set("stroke", Black);
    svg.Set("stroke-width", "1").End();
    // SVG places text by its baseline, so the text size is added to keep the first line's letters
    // below the padding.
    double y = box.top + BlockPadding + TextSize;
    for (const TitleLine& line : sheet.titleLines) {
        // The line's kind becomes its class, so the style sheet decides its look, such as red for
        // a limit-note.
        svg.TextAt(box.left + 10, y).Set("class", line.kind).Text(line.text);
        y += LineHeight;
    }
    svg.Close();
}

}  // namespace scarpix::host::drawing
