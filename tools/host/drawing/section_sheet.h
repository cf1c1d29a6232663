// Sheets of small plots of height over distance (cross-sections, long
// profiles): laid out once on paper in millimetres at a round scale, the
// same layout drawn as SVG here and as DXF by the jobs.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace scarpix::host::drawing {

/// A run of a plotted line: (distance, height) pairs, distance increasing.
using PlotPiece = std::vector<std::pair<double, double>>;

/// One line of a plot, drawn on its layer (SECTION_GROUND, PROFILE_1, ...).
struct PlotSeries {
    std::string layer;
    std::vector<PlotPiece> pieces;
};

/// One plot: its label above it, a note under the label, its lines, and
/// the distances it spans (its frame, whatever its lines cover).
struct Plot {
    std::string label;
    std::string note;
    double from = 0;
    double to = 0;
    std::vector<PlotSeries> series;
};

/// How a sheet is laid out.
struct SheetPlan {
    double scale = 0;         // 1:scale on paper; 0: the smallest round scale that fits `fitWidth`
    double exaggeration = 1;  // heights drawn this many times the distances' scale
    double fitWidth = 160;    // millimetres the widest plot may take on paper at the chosen scale
    std::size_t perColumn = 6;
    std::string gridLayer = "SECTION_GRID";
    std::string textLayer = "SECTION_TEXT";
    std::vector<std::string> titleLines;  // under the plots; the scale line is added to them
};

/// A line on paper, millimetres, y up.
struct SheetLine {
    std::string layer;
    std::vector<std::pair<double, double>> points;
};

/// A text on paper: its baseline's start, its height, millimetres.
struct SheetText {
    std::string layer;
    double x = 0, y = 0, size = 2.5;
    std::string text;
};

struct SheetLayout {
    double width = 0, height = 0;  // the paper used, millimetres, from (0, 0)
    double scale = 1;              // 1:scale
    std::vector<SheetLine> lines;
    std::vector<SheetText> texts;
};

/// The smallest of 1, 2, 2.5 and 5 times a power of ten (at least 1) at
/// which `length` metres take at most `paper` millimetres.
double RoundScale(double length, double paper);

/// The plots in columns of plan.perColumn, each in a frame with a grid of
/// distances and heights (round steps, each labelled), its label and note
/// above, the title lines and "scale 1:N, heights xE" under them all.
SheetLayout LayOutSheet(const std::vector<Plot>& plots, const SheetPlan& plan);

/// The layout as an SVG document, 96 pixels an inch; every element has the
/// class of its layer in lower case.
std::string RenderSheetSvg(const SheetLayout& layout);

}  // namespace scarpix::host::drawing
