// The layers of a drawing, each adding its elements to the builder in the
// box the page gives it. RenderSvg calls them in order: the map's layers
// inside its clip path, bottom to top, then the labels, the frame and the
// margins around it.
#pragma once

#include <string>
#include <vector>

#include "host/drawing/layout.h"
#include "host/drawing/svg_builder.h"
#include "host/drawing/title_block.h"

namespace scarpix::host::drawing {

/// What every layer reads.
struct Sheet {
    const Picture& picture;
    const Scene& scene;
    const Page& page;
    const std::vector<TitleLine>& titleLines;
};

// On the map, in its frame.
void DrawTint(SvgBuilder& svg, const Sheet& sheet);           // triangles tinted by mean height
void DrawCells(SvgBuilder& svg, const Sheet& sheet);          // cut and fill, clipped to the design
void DrawZeroLine(SvgBuilder& svg, const Sheet& sheet);       // where cut turns to fill
void DrawDesignOutline(SvgBuilder& svg, const Sheet& sheet);  // the design surface's boundary
void DrawContours(SvgBuilder& svg, const Sheet& sheet);       // segments and polylines, index heavier
void DrawPoints(SvgBuilder& svg, const Sheet& sheet);
void DrawLimitMarks(SvgBuilder& svg, const Sheet& sheet);  // a cross where a limit left something out
void DrawContourLabels(SvgBuilder& svg, const Sheet& sheet);

// Around the map.
void DrawFrameAndTicks(SvgBuilder& svg, const Sheet& sheet);
void DrawScaleBar(SvgBuilder& svg, const Sheet& sheet);
void DrawNorthArrow(SvgBuilder& svg, const Sheet& sheet);
void DrawLegends(SvgBuilder& svg, const Sheet& sheet);  // height, cut and fill, line symbols
void DrawTitleBlock(SvgBuilder& svg, const Sheet& sheet);

/// Whether any limit has a place to mark.
bool HasLimitMarks(const Picture& picture);

/// A label's box on the page; for a turned label, the upright box around it.
struct LabelBox {
    double x = 0, y = 0, w = 0, h = 0;
};

/// The one rule of every label on the map: a label is drawn only where its
/// box overlaps none placed before it (within two pixels: labels need air).
bool ClearOf(const LabelBox& box, const std::vector<LabelBox>& placed);

/// The width a text of that font size takes, at most: CharWidth a character.
double TextWidth(const std::string& text, double size);

/// A point's number and code beside its mark, its baseline starting at x, y.
struct PointLabel {
    std::string text;
    double x = 0, y = 0;
    LabelBox box;
};

/// The point labels the map shows (while the points are few), in the
/// points' order, each only where it is clear of those before it.
std::vector<PointLabel> PlacedPointLabels(const Sheet& sheet);

}  // namespace scarpix::host::drawing
