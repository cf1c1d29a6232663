/*
 * Arranges section plots on a sheet measured in millimetres, then writes that sheet as SVG.
 * LayOutSheet fixes the scale first, since the height spans, the cell size and the positions all
 * depend on it; AddGrid then adds each plot's frame, grid lines and labels before its series. The
 * layout's y runs upward from the bottom edge, and RenderSheetSvg flips it. Layer names travel
 * with lines and texts and become the classes that the style rules match.
 */
#include "host/drawing/section_sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/base/host_text.h"
#include "host/drawing/layout.h"
#include "host/drawing/scales.h"
#include "host/drawing/svg_builder.h"

namespace scarpix::host::drawing {

namespace {

// Paper room around a plot's frame, millimetres.
constexpr double LabelRoom = 11;   // the label and the note above the frame
constexpr double HeightRoom = 14;  // the height labels left of it
constexpr double RightRoom = 8;
constexpr double BelowRoom = 7;  // the distance labels under it
constexpr double TitleLine = 5;
constexpr double LabelSize = 3;
constexpr double NoteSize = 2.2;
constexpr double TickSize = 1.8;
constexpr double LeastDistanceGap = 15;  // millimetres between labelled distances, at least
constexpr double LeastHeightGap = 6;

// The heights a frame covers. HeightSpan puts both ends on multiples of step, so grid lines meet
// the frame's top and bottom.
struct Span {
    double low = 0, high = 1, step = 1;
};

// The heights a plot's frame spans: round steps, a step of room below.
Span HeightSpan(const Plot& plot, double perMetre) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const PlotSeries& series : plot.series) {
        for (const PlotPiece& piece : series.pieces) {
            for (const auto& [d, z] : piece) {
                low = std::min(low, z);
                high = std::max(high, z);
            }
        }
    }
    // A plot without points still gets a frame, from height 0 to 1 before rounding.
    if (!(low <= high)) low = 0, high = 1;
    const double span = std::max(high - low, 0.5);
    Span s;
    // Aims at about four steps, but never sets labels closer than LeastHeightGap on paper. Heights
    // 101.3 to 104.1 at 10 mm per metre: the larger of 0.7 and 0.6 rounds up to a step of 1, and
    // the frame runs from 100 to 105.
    s.step = NiceStep(std::max(span / 4, LeastHeightGap / perMetre));
    s.low = std::floor(low / s.step) * s.step - s.step;
    // A flat line lying on a step would otherwise touch the top edge: at height 100 with step 1
    // the frame runs from 99 to 101.
    s.high = std::max(std::ceil(high / s.step) * s.step, s.low + 2 * s.step);
    return s;
}

// The decimals follow the step, not the value, so labels along one axis share a precision limit.
std::string Label(double value, double step) { return ShortDecimal(value, std::min(DecimalsOf(step), 6)); }

// Here ox and oy are the frame's lower left corner on the sheet, and k and kv the millimetres per
// metre along and up.
void AddGrid(SheetLayout& layout, const SheetPlan& plan, const Plot& plot, const Span& heights, double ox,
             double oy, double k, double kv) {
    const auto X = [&](double d) { return ox + (d - plot.from) * k; };
    const auto Y = [&](double z) { return oy + (z - heights.low) * kv; };
    const double right = X(plot.to), top = Y(heights.high);
    layout.lines.push_back({plan.gridLayer, {{ox, oy}, {right, oy}, {right, top}, {ox, top}, {ox, oy}}});
    const double dstep = NiceStep(std::max((plot.to - plot.from) / 8, LeastDistanceGap / k));
    // Starts at the first multiple of dstep at or after plot.from: from 13 with step 10, the first
    // line is at 20. The slack keeps a last line that repeated adding has pushed just past the
    // end.
    for (double d = std::ceil(plot.from / dstep) * dstep; d <= plot.to + 1e-9 * dstep; d += dstep) {
        layout.lines.push_back({plan.gridLayer, {{X(d), oy}, {X(d), top}}});
        layout.texts.push_back({plan.textLayer, X(d) - 1, oy - 1 - TickSize, TickSize, Label(d, dstep)});
    }
    for (double z = heights.low; z <= heights.high + 1e-9 * heights.step; z += heights.step) {
        layout.lines.push_back({plan.gridLayer, {{ox, Y(z)}, {right, Y(z)}}});
        const std::string text = Label(z, heights.step);
        // Moves the start left by the text's estimated width, so the label ends about 1.5 mm
        // before the frame. Five characters take 5 * 1.8 * 0.66 = 5.94 mm, which fits within
        // HeightRoom.
        layout.texts.push_back({plan.textLayer, ox - 1.5 - TickSize * CharWidth * double(text.size()),
                                Y(z) - TickSize / 3, TickSize, text});
    }
}

}  // namespace

// Takes length in metres and paper in millimetres, and rounds up so that the length fits. 400 m on
// 180 mm wants 1:2222 and gets 1:2500. The result is at least 1, and the floor under paper avoids
// a division by zero.
double RoundScale(double length, double paper) {
    const double wanted = std::max(length * 1000 / std::max(paper, 1e-9), 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= wanted * (1 - 1e-12)) return factor * power;
    }
    return 10 * power;
}

SheetLayout LayOutSheet(const std::vector<Plot>& plots, const SheetPlan& plan) {
    SheetLayout layout;
    double widest = 0;
    for (const Plot& plot : plots) widest = std::max(widest, plot.to - plot.from);
    // A scale given in the plan wins even if the widest plot then exceeds fitWidth.
    layout.scale = plan.scale > 0 ? plan.scale : RoundScale(widest, plan.fitWidth);
    // Millimetres per metre: 1:500 gives k = 2, and an exaggeration of 5 makes kv = 10.
    const double k = 1000 / layout.scale, kv = k * plan.exaggeration;
    // Spans are found for all plots before any is placed, because the tallest sets the one cell
    // height they share. The entries stay in the order of plots.
    std::vector<Span> spans;
    double tallest = 0;
    for (const Plot& plot : plots) {
        spans.push_back(HeightSpan(plot, kv));
        tallest = std::max(tallest, (spans.back().high - spans.back().low) * kv);
    }
    // Zero per column counts as one, since it divides below.
    const std::size_t perColumn = std::max<std::size_t>(plan.perColumn, 1);
    const std::size_t rows = std::min(plots.size(), perColumn);
    // Rounds up: seven plots at three per column need three columns.
    const std::size_t columns = (plots.size() + perColumn - 1) / perColumn;
    const double cellWidth = HeightRoom + widest * k + RightRoom;
    const double cellHeight = LabelRoom + tallest + BelowRoom;
    std::vector<std::string> titles = plan.titleLines;
    titles.push_back("scale 1:" + ShortDecimal(layout.scale, 0) + " (millimetres on paper), heights x" +
                     ShortDecimal(plan.exaggeration, 3));
    const double titleHeight = TitleLine * double(titles.size()) + 4;
    layout.width = std::max(double(std::max<std::size_t>(columns, 1)) * cellWidth, 120.0);
    layout.height = titleHeight + double(rows) * cellHeight;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const Plot& plot = plots[i];
        const Span& heights = spans[i];
        const std::size_t column = i / perColumn;  // whole columns: the division is meant to truncate
        const double cellLeft = double(column) * cellWidth;
        // Rows count down from the top edge: with three per column, plot 4 is second in the second
        // column.
        const double cellTop = layout.height - double(i % perColumn) * cellHeight;
        const double ox = cellLeft + HeightRoom;
        // Frames hang from the top of their cells, so a lower plot leaves its spare room
        // underneath.
        const double oy = cellTop - LabelRoom - (heights.high - heights.low) * kv;
        layout.texts.push_back({plan.textLayer, ox, cellTop - 4.5, LabelSize, plot.label});
        if (!plot.note.empty()) layout.texts.push_back({plan.textLayer, ox, cellTop - 8.5, NoteSize, plot.note});
        AddGrid(layout, plan, plot, heights, ox, oy, k, kv);
        for (const PlotSeries& series : plot.series) {
            for (const PlotPiece& piece : series.pieces) {
                SheetLine line{series.layer, {}};
                for (const auto& [d, z] : piece)
                    line.points.push_back({ox + (d - plot.from) * k, oy + (z - heights.low) * kv});
                // A piece of fewer than two points draws no line and is left out.
                if (line.points.size() >= 2) layout.lines.push_back(std::move(line));
            }
        }
    }
    // The titles fill the band kept free at the bottom, first line highest. Two lines make it 14
    // mm high, with baselines at 8.5 and 3.5. The scale line is always among them, and takes the
    // larger size when the plan has no titles.
    for (std::size_t j = 0; j < titles.size(); ++j) {
        layout.texts.push_back(
            {plan.textLayer, 4, titleHeight - 2 - TitleLine * double(j + 1) + 1.5, j == 0 ? 3.0 : 2.5, titles[j]});
    }
    return layout;
}

namespace {

// The style rules and the drawn elements must both get their class here, or lines lose their
// colours. GROUND_LINE becomes ground-line.
std::string ClassOf(const std::string& layer) {
    std::string name = Lower(layer);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// A colour for each layer of lines: ground brown, design red, grids grey,
// others from a short palette in the order they come.
std::string StyleSheet(const SheetLayout& layout) {
    static const char* const palette[] = {"#1f5fa8", "#c0392b", "#2e8b3e", "#7b3fa0", "#d4791c", "#138a94"};
    std::vector<std::string> seen;
    std::string css = "text{font-family:'" + std::string(Font) + "';fill:#222}polyline{fill:none}";
    std::size_t next = 0;
    for (const SheetLine& line : layout.lines) {
        // One rule per layer, at its first line. Layers holding only texts get none and keep the
        // general text fill.
        if (std::find(seen.begin(), seen.end(), line.layer) != seen.end()) continue;
        seen.push_back(line.layer);
        const std::string upper = Upper(line.layer);
        std::string colour, width = "0.35";
        // The order decides for names with several of these words: GROUND_GRID is drawn as a thin
        // grey grid. Only layers matching none advance the palette, which starts again after six.
        if (upper.find("GRID") != std::string::npos) {
            colour = "#b8b8b8";
            width = "0.12";
        } else if (upper.find("GROUND") != std::string::npos) {
            colour = "#7a4b16";
        } else if (upper.find("DESIGN") != std::string::npos) {
            colour = "#c0392b";
        } else {
            colour = palette[next++ % 6];
        }
        css += '.';
        css += ClassOf(line.layer);
        css += "{stroke:" + colour + ";stroke-width:" + width + "}";
    }
    return css;
}

}  // namespace

std::string RenderSheetSvg(const SheetLayout& layout) {
    SvgBuilder svg;
    const double h = layout.height;
    svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The viewBox repeats the millimetre size, so one user unit is one millimetre, and stroke
    // widths and font sizes are in millimetres too.
    svg.Start("svg")
        .Set("xmlns", "http://www.w3.org/2000/svg")
        .Set("width", PageNumber(layout.width) + "mm")
        .Set("height", PageNumber(h) + "mm")
        .Set("viewBox", "0 0 " + PageNumber(layout.width) + " " + PageNumber(h))
        .Open();
    svg.Start("style").Text(StyleSheet(layout));
    // Comes before the lines and texts, as later elements paint over earlier ones.
    svg.Rect(0, 0, layout.width, h).Set("fill", "#ffffff").End();
    for (const SheetLine& line : layout.lines) {
        PointList points;
        for (const auto& [x, y] : line.points) points.Add(x, h - y);
        svg.Start("polyline").Set("class", ClassOf(line.layer)).Set("points", points.Text()).End();
    }
    for (const SheetText& text : layout.texts) {
        svg.TextAt(text.x, h - text.y)
            .Set("class", ClassOf(text.layer))
            .Set("font-size", text.size)
            .Text(text.text);
    }
    svg.Close();
    return svg.Take();
}

}  // namespace scarpix::host::drawing
