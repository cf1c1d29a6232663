// What the layers of a drawing share: the page's layout numbers in one
// place, the box each layer draws in, and the picture's ranges (grid step,
// heights of the tint, depths of the cut and fill, contour levels).
#pragma once

#include <cstddef>
#include <limits>

#include "host/drawing/svg_picture.h"

namespace scarpix::host::drawing {

// Page layout, in pixels.
inline constexpr double MapSize = 640;  // the longer side of the map frame
inline constexpr double Margin = 24;
inline constexpr double TitleBand = 44;     // the title and the line under it
inline constexpr double LeftGutter = 70;    // the y tick labels
inline constexpr double BottomGutter = 24;  // the x tick labels
inline constexpr double ScaleBand = 44;     // the scale bar
inline constexpr double LegendGap = 24;     // between the map and the legend column
inline constexpr double LegendWidth = 210;
inline constexpr double LegendHeight = 620;
inline constexpr double LineHeight = 17;  // of the title block
inline constexpr double BlockPadding = 8;
inline constexpr double TickLength = 5;

// Text.
inline constexpr const char* Font = "DejaVu Sans";
inline constexpr double TitleSize = 17;
inline constexpr double TextSize = 12;       // the title block and the legend titles
inline constexpr double SmallSize = 10;      // ticks, the scale bar, contour labels
inline constexpr double LabelSpacing = 240;  // between the contour labels along one line
// Wider than DejaVu Sans's digits (0.64 em): a box that holds the text.
inline constexpr double CharWidth = 0.66;

// A style attribute, since the class's stroke width would win over a plain one.
inline constexpr const char* IndexStyle = "stroke-width: 1.4px";
inline constexpr std::size_t MostLimitMarks = 5000;

/// A region of the map, in map units.
struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool Empty() const { return !(minX <= maxX); }
};

/// The map frame on the page: x from its left edge, y from its top, flipped.
struct MapFrame {
    Box box;             // the data shown, with a little room around it
    double extentX = 0;  // the box's width and height in map units
    double extentY = 0;
    double scale = 1;  // pixels per map unit
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double X(double x) const { return left + (x - box.minX) * scale; }
    double Y(double y) const { return top + (box.maxY - y) * scale; }
    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
};

/// A box on the page, in pixels.
struct PageBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct Page {
    double width = 0;
    double height = 0;
    MapFrame map;
    PageBox legend;      // right of the map: the north arrow and the legends
    PageBox scaleBar;    // under the map's tick labels
    PageBox titleBlock;  // across the page, under the scale bar
};

/// The contour levels: the interval, and which levels are index contours.
struct Levels {
    double interval = 0;
    int indexEvery = 5;
    bool IsIndex(double level) const;
};

/// What the layers read of a picture beside its shapes.
struct Scene {
    double step = 0;                                       // the side of a grid cell
    double low = std::numeric_limits<double>::infinity();  // the heights of the tint
    double high = -std::numeric_limits<double>::infinity();
    // The cut and fill ramp's two ends, each side scaled on its own: the
    // largest cut (first surface above the second) and the largest fill, as
    // positive depths; 0 where the grid has none of that side.
    double largestCut = 0;
    double largestFill = 0;
    Levels levels;
    bool Tinted() const { return low <= high; }
};

/// The scene of a picture: the grid step as given, else the spacing of its
/// nodes, else a fiftieth of the data's extent.
Scene SceneOf(const Picture& picture);

/// The map frame around every shape of the picture and the cells of its grid.
MapFrame MapFrameOf(const Picture& picture, double step);

/// The page around the map frame, with a title block of that many lines.
Page LayOutPage(const MapFrame& map, std::size_t titleLines);

}  // namespace scarpix::host::drawing
