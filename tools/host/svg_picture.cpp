/*
 * Turns a picture's points, triangles, contours and grid nodes into one SVG string. RenderSvg
 * first gathers the extent of the shapes in a Box, then derives from it a Frame with one scale for
 * both axes, and after that appends text that places shapes through PageX and PageY. The extent
 * must be final before the Frame is made, and the key lines must be known before the page height
 * is written into the root element. SVG paints in document order, so the order in which the groups
 * are appended decides which shape covers which. Nothing is kept between calls.
 */
#include "host/svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace scarpix::host {

namespace {

constexpr double DrawingSize = 760;  // the longer side of the drawing, in pixels
// Page units, like the drawing size. With TitleBand it puts the drawing's top edge at 24 + 34 =
// 58; KeyLine is the step from one key baseline to the next.
constexpr double Margin = 24;
constexpr double TitleBand = 34;
constexpr double KeyLine = 19;

// Starts inside out, so the first included place sets all four sides. While nothing has been
// included minX is greater than maxX, which RenderSvg tests to tell an empty box.
struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
};

// Drops the whole place when either coordinate is NaN or infinite; one infinity would make the
// extent infinite and the scale useless.
void Include(Box& box, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
}

// Drawing coordinates: x from the left margin, y from the top, flipped.
struct Frame {
    // The box's minX lands on left and its maxY on top, so these four members must come from the
    // same final extent.
    Box box;
    double scale = 1;
    double left = Margin;
    double top = Margin + TitleBand;
};

// With maxY 10, scale 2 and top 58, y = 10 gives 58 and y = 0 gives 78: greater y lies higher on
// the page.
double PageX(const Frame& frame, double x) { return frame.left + (x - frame.box.minX) * frame.scale; }
double PageY(const Frame& frame, double y) { return frame.top + (frame.box.maxY - y) * frame.scale; }

// Two decimals are a hundredth of a pixel, so this suits page positions, sizes and opacities, not
// survey coordinates.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Six significant digits without trailing zeros, for the key's text: 2.50 reads 2.5, but 1234567
// reads 1.23457e+06.
std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Works character by character on the input, so the ampersand of a replacement is not escaped
// again. Apostrophes pass unchanged, so the result fits element text or a double-quoted attribute.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string PointList(const Frame& frame, const std::vector<Corner<double>>& corners) {
    std::string list;
    for (const Corner<double>& c : corners) {
        if (!list.empty()) list.push_back(' ');
        list += Number(PageX(frame, c.x)) + "," + Number(PageY(frame, c.y));
    }
    return list;
}

// Hypsometric tint: low ground green, middle ground sand, high ground brown.
std::string HeightColour(double t) {
    struct Stop {
        double at;
        double r, g, b;
    };
    constexpr Stop stops[] = {{0.0, 196, 226, 172}, {0.5, 236, 222, 166}, {1.0, 200, 160, 118}};
    // Clamping leaves NaN as it is, so a tint that is not finite is first turned into the middle
    // colour.
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    const Stop& a = t <= 0.5 ? stops[0] : stops[1];
    const Stop& b = t <= 0.5 ? stops[1] : stops[2];
    // Position between the two stops. For t = 0.25, f is 0.5 and the colour is (216, 224, 169),
    // written #d8e0a9.
    const double f = (t - a.at) / (b.at - a.at);
    // Exactly room for the hash, six digits and the terminator; each channel stays between two
    // stops, so two hex digits suffice.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(std::lround(a.r + f * (b.r - a.r))),
                  int(std::lround(a.g + f * (b.g - a.g))), int(std::lround(a.b + f * (b.b - a.b))));
    return text;
}

// Takes a copy because it sorts. Equal neighbours are skipped and 0 stands for no gap yet: {5, 0,
// 7, 5} gives 2, and a single distinct value gives 0.
double SmallestGap(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double gap = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 0 && (gap == 0 || d < gap)) gap = d;
    }
    return gap;
}

}  // namespace

double GridSpacing(const std::vector<Corner<double>>& grid) {
    std::vector<double> xs, ys;
    for (const Corner<double>& node : grid) {
        xs.push_back(node.x);
        ys.push_back(node.y);
    }
    const double gx = SmallestGap(xs);
    const double gy = SmallestGap(ys);
    // A zero gap means one row or column of nodes, so the other axis decides; taking the minimum
    // at once would return 0.
    if (gx == 0) return gy;
    if (gy == 0) return gx;
    return std::min(gx, gy);
}

std::string RenderSvg(const Picture& picture) {
    double step = picture.gridStep > 0 ? picture.gridStep : GridSpacing(picture.grid);
    Box box;
    for (const Corner<double>& p : picture.points) Include(box, p.x, p.y);
    for (const Triangle<double>& t : picture.triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) Include(box, c.x, c.y);
    }
    for (const auto& [a, b] : picture.segments) {
        Include(box, a.x, a.y);
        Include(box, b.x, b.y);
    }
    for (const auto& polyline : picture.polylines) {
        for (const Corner<double>& v : polyline) Include(box, v.x, v.y);
    }
    // Kept apart from the other shapes because the nodes' box must still grow by half a step, and
    // the step may not be known yet.
    Box nodes;
    for (const Corner<double>& node : picture.grid) Include(nodes, node.x, node.y);
    // Nodes at a single place have no spacing, so the step becomes a fiftieth of the longer side
    // of the other shapes: 2 for a terrain 100 across. With no extent there either it is 1.
    if (step == 0 && !picture.grid.empty()) {
        const Box& around = box.minX <= box.maxX ? box : nodes;
        step = std::max(around.maxX - around.minX, around.maxY - around.minY) / 50;
        if (step == 0) step = 1;
    }
    // Squares are centred on their nodes, so the outer ones reach half a step beyond them.
    if (nodes.minX <= nodes.maxX) {
        Include(box, nodes.minX - step / 2, nodes.minY - step / 2);
        Include(box, nodes.maxX + step / 2, nodes.maxY + step / 2);
    }
    // Without a single finite place the box still holds infinities; a unit square keeps the
    // arithmetic below finite.
    if (!(box.minX <= box.maxX)) box = Box{0, 0, 1, 1};
    double width = box.maxX - box.minX;
    double height = box.maxY - box.minY;
    // The small floor keeps the scale's divisor above zero when the picture is a single dot.
    const double extent = std::max({width, height, 1e-9});
    // A picture that is only a line or a dot gets a square around it.
    if (width < extent / 20) {
        // Grows equally on both sides: a box 2 wide and 100 high is under the limit of 5, gains 49
        // left and right, and becomes 100 wide.
        box.minX -= (extent - width) / 2;
        box.maxX += (extent - width) / 2;
        width = extent;
    }
    if (height < extent / 20) {
        box.minY -= (extent - height) / 2;
        box.maxY += (extent - height) / 2;
        height = extent;
    }

    Frame frame;
    frame.box = box;
    // The longer side fills the drawing size: an extent of 200 by 100 gets scale 3.8 and a drawing
    // of 760 by 380.
    frame.scale = DrawingSize / std::max(width, height);
    const double drawingWidth = width * frame.scale;
    const double drawingHeight = height * frame.scale;

    std::vector<std::string> key;
    std::string counts;
    const auto count = [&counts](std::size_t n, const char* what) {
        if (n == 0) return;
        if (!counts.empty()) counts += ", ";
        counts += std::to_string(n) + " " + what;
    };
    count(picture.triangles.size(), "triangles");
    count(picture.points.size(), "points");
    count(picture.segments.size(), "contour segments");
    count(picture.polylines.size(), "polylines");
    count(picture.grid.size(), "grid nodes");
    if (!counts.empty()) key.push_back(counts);
    // Ranges are those of the final box, including the half step around grid nodes and any
    // widening of a thin picture.
    key.push_back("x " + Plain(box.minX) + " to " + Plain(box.maxX) + ", y " + Plain(box.minY) + " to " +
                  Plain(box.maxY) + (picture.grid.empty() ? "" : ", grid step " + Plain(step)));

    const double pageWidth = std::max(drawingWidth + 2 * Margin, 520.0);
    const double keyTop = frame.top + drawingHeight + Margin;
    // The volumes line is counted separately because it is written with coloured spans, not from
    // the key list. A drawing 380 high with two key lines and volumes gives 462 + 57 + 12 = 531
    // for the page height.
    const double keyLines = double(key.size() + (picture.volumes ? 1 : 0));
    const double pageHeight = keyTop + keyLines * KeyLine + Margin / 2;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(pageWidth) + "\" height=\"" +
           Number(pageHeight) + "\" viewBox=\"0 0 " + Number(pageWidth) + " " + Number(pageHeight) + "\">\n";
    // Triangles have no fill here, since a style rule would override the fill attribute that
    // carries each one's tint. The cut and fill colours are repeated in the volumes line and must
    // be changed together.
    svg +=
        "<style>\n"
        "  .triangle { stroke: #8a8a8a; stroke-width: 0.6; stroke-linejoin: round; }\n"
        "  .cut { fill: #d7301f; }\n"
        "  .fill { fill: #2166ac; }\n"
        "  .contour { stroke: #6b3d1e; stroke-width: 1.2; stroke-linecap: round; }\n"
        "  .polyline { fill: none; stroke: #6b3d1e; stroke-width: 1.4; stroke-linejoin: round; }\n"
        "  .point { fill: #1a1a1a; }\n"
        "  text { font-family: sans-serif; font-size: 13px; fill: #222222; }\n"
        "  .title { font-size: 16px; font-weight: bold; }\n"
        "</style>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + Number(pageWidth) + "\" height=\"" + Number(pageHeight) +
           "\" fill=\"#ffffff\"/>\n";
    svg += "<text class=\"title\" x=\"" + Number(Margin) + "\" y=\"" + Number(Margin + 14) + "\">" +
           Escaped(picture.title.empty() ? std::string("Scarpix") : picture.title) + "</text>\n";

    if (!picture.triangles.empty()) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const Triangle<double>& t : picture.triangles) {
            for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
                if (!std::isfinite(c.z)) continue;
                low = std::min(low, c.z);
                high = std::max(high, c.z);
            }
        }
        svg += "<g id=\"triangles\">\n";
        for (const Triangle<double>& t : picture.triangles) {
            const double mean = (t.p1.z + t.p2.z + t.p3.z) / 3;
            // Flat ground, or ground without finite heights, takes the middle tint, which also
            // avoids dividing by zero.
            const double tint = high > low ? (mean - low) / (high - low) : 0.5;
            svg += "<polygon class=\"triangle\" fill=\"" + HeightColour(tint) + "\" points=\"" +
                   PointList(frame, {t.p1, t.p2, t.p3}) + "\"/>\n";
        }
        svg += "</g>\n";
    }

    if (!picture.grid.empty()) {
        double largest = 0;
        for (const Corner<double>& node : picture.grid) {
            if (std::isfinite(node.z)) largest = std::max(largest, std::fabs(node.z));
        }
        const double side = step * frame.scale;
        svg += "<g id=\"grid\" shape-rendering=\"crispEdges\">\n";
        for (const Corner<double>& node : picture.grid) {
            // Opacity runs from 0.20 at no difference to 0.80 at the largest, so the terrain shows
            // through. With a largest difference of 4, a node at -1 gets 0.2 + 0.6 * 0.25 = 0.35.
            const double strength = largest > 0 && std::isfinite(node.z) ? std::fabs(node.z) / largest : 0;
            svg += std::string("<rect class=\"") + (node.z >= 0 ? "cut" : "fill") + "\" x=\"" +
                   Number(PageX(frame, node.x) - side / 2) + "\" y=\"" + Number(PageY(frame, node.y) - side / 2) +
                   "\" width=\"" + Number(side) + "\" height=\"" + Number(side) + "\" fill-opacity=\"" +
                   Number(0.2 + 0.6 * strength) + "\"/>\n";
        }
        svg += "</g>\n";
    }

    if (!picture.segments.empty()) {
        svg += "<g id=\"contours\">\n";
        for (const auto& [a, b] : picture.segments) {
            svg += "<line class=\"contour\" x1=\"" + Number(PageX(frame, a.x)) + "\" y1=\"" +
                   Number(PageY(frame, a.y)) + "\" x2=\"" + Number(PageX(frame, b.x)) + "\" y2=\"" +
                   Number(PageY(frame, b.y)) + "\"/>\n";
        }
        svg += "</g>\n";
    }

    if (!picture.polylines.empty()) {
        svg += "<g id=\"polylines\">\n";
        for (const auto& polyline : picture.polylines) {
            svg += "<polyline class=\"polyline\" points=\"" + PointList(frame, polyline) + "\"/>\n";
        }
        svg += "</g>\n";
    }

    // Appended after the other shapes so that the dots stay on top; their radius is in page units
    // and does not grow with the scale.
    if (!picture.points.empty()) {
        svg += "<g id=\"points\">\n";
        for (const Corner<double>& p : picture.points) {
            svg += "<circle class=\"point\" cx=\"" + Number(PageX(frame, p.x)) + "\" cy=\"" +
                   Number(PageY(frame, p.y)) + "\" r=\"2.5\"/>\n";
        }
        svg += "</g>\n";
    }

    // Baseline of the next key line; after the loop it is where the volumes line goes, so that
    // block must follow.
    double y = keyTop;
    for (const std::string& line : key) {
        svg += "<text x=\"" + Number(Margin) + "\" y=\"" + Number(y) + "\">" + Escaped(line) + "</text>\n";
        y += KeyLine;
    }
    if (picture.volumes) {
        svg += "<text x=\"" + Number(Margin) + "\" y=\"" + Number(y) +
               "\"><tspan fill=\"#d7301f\">cut (first surface above): " + Escaped(picture.volumes->first) +
               "</tspan><tspan dx=\"24\" fill=\"#2166ac\">fill (first surface below): " +
               Escaped(picture.volumes->second) + "</tspan></text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace scarpix::host
