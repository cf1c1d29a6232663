#include "host/svg_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <numbers>

#include "host/host_files.h"
#include "host/host_process.h"
#include "host/host_run.h"
#include "host/host_text.h"

#ifndef SCARPIX_VERSION
#define SCARPIX_VERSION "unknown"
#endif

namespace scarpix::host {

namespace {

constexpr double MapSize = 640;  // the longer side of the map frame, in pixels
constexpr double Margin = 24;
constexpr double TitleBand = 44;     // the title and the line under it
constexpr double LeftGutter = 70;    // the y tick labels
constexpr double BottomGutter = 24;  // the x tick labels
constexpr double ScaleBand = 44;     // the scale bar
constexpr double LegendWidth = 210;
constexpr double LineHeight = 17;
constexpr double LabelSize = 10;      // contour labels, in pixels
constexpr double LabelSpacing = 240;  // between the labels along one line
// Wider than DejaVu Sans's digits (0.64 em): a box that holds the text.
constexpr double CharWidth = 0.66;
constexpr std::size_t MostLimitMarks = 5000;

const char* const Font = "DejaVu Sans";
// A style attribute, since the class's stroke width would win over a plain one.
const char* const IndexStyle = " style=\"stroke-width: 1.4px\"";

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool Empty() const { return !(minX <= maxX); }
};

void Include(Box& box, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
}

// Page coordinates of the map: x from the frame's left edge, y from its top, flipped.
struct Frame {
    Box box;  // the data shown
    double scale = 1;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double X(double x) const { return left + (x - box.minX) * scale; }
    double Y(double y) const { return top + (box.maxY - y) * scale; }
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
    return std::string(text) == "-0.00" ? "0.00" : text;
}

// A value as a label shows it: at most `decimals` decimals, no trailing zeros.
std::string Label(double value, int decimals = 3) { return ShortDecimal(value, decimals); }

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

std::string Text(double x, double y, const std::string& text, const std::string& attributes = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" + (attributes.empty() ? "" : " " + attributes) +
           ">" + Escaped(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
           Number(y2) + "\" " + attributes + "/>\n";
}

std::string Rect(double x, double y, double w, double h, const std::string& attributes) {
    return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) + "\" height=\"" +
           Number(h) + "\" " + attributes + "/>\n";
}

struct Rgb {
    double r, g, b;
};

std::string Hex(const Rgb& c) {
    char text[8];
    const auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

Rgb Mix(const Rgb& a, const Rgb& b, double f) {
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

// Evenly spaced stops from 0 to 1, interpolated in sRGB.
template <std::size_t N>
Rgb Ramp(const std::array<Rgb, N>& stops, double t) {
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    const double at = t * double(N - 1);
    const std::size_t i = std::min(std::size_t(at), N - 2);
    return Mix(stops[i], stops[i + 1], at - double(i));
}

// A perceptually uniform ramp, dark to light, readable by colour-blind
// readers; lightened so that contour lines and labels stay legible in print.
Rgb HeightColour(double t) {
    static const std::array<Rgb, 11> viridis = {{{68, 1, 84},
                                                 {72, 36, 117},
                                                 {65, 68, 135},
                                                 {53, 95, 141},
                                                 {42, 120, 142},
                                                 {33, 145, 140},
                                                 {34, 168, 132},
                                                 {68, 191, 112},
                                                 {122, 209, 81},
                                                 {189, 223, 38},
                                                 {253, 231, 37}}};
    return Mix(Ramp(viridis, t), {255, 255, 255}, 0.35);
}

// Diverging: fill blue, zero near white, cut red; t from -1 to 1.
Rgb DepthColour(double t) {
    static const std::array<Rgb, 5> diverging = {
        {{33, 102, 172}, {146, 197, 222}, {247, 247, 247}, {244, 165, 130}, {178, 24, 43}}};
    return Ramp(diverging, (t + 1) / 2);
}

// The smallest of 1, 2 and 5 times a power of ten not below the value.
double NiceStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= value * (1 - 1e-9)) return factor * power;
    }
    return 10 * power;
}

// The largest of 1, 2 and 5 times a power of ten not above the value.
double NiceBelow(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {5.0, 2.0, 1.0}) {
        if (factor * power <= value * (1 + 1e-9)) return factor * power;
    }
    return power;
}

// The end of a legend's range: the value rounded up to 1, 1.5, 2, 2.5, 3, 4,
// 5, 6 or 8 times a power of ten.
double LegendRange(double value) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
        if (factor * power >= value * (1 - 1e-9)) return factor * power;
    }
    return 10 * power;
}

// The decimals that show multiples of the step exactly (2.5: one).
int DecimalsOf(double step) {
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return decimals;
    }
    return 6;
}

double SmallestGap(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double gap = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-9 * std::max(1.0, std::fabs(values[i])) && (gap == 0 || d < gap)) gap = d;
    }
    return gap;
}

std::string UnitsSuffix(const std::string& units, const char* power = "") {
    return units.empty() ? std::string() : " " + units + power;
}

// A polygon clipped to the half-plane left of a -> b (Sutherland-Hodgman).
using Ring = std::vector<std::pair<double, double>>;

Ring ClipLeftOf(const Ring& ring, std::pair<double, double> a, std::pair<double, double> b) {
    Ring out;
    const auto side = [&](const std::pair<double, double>& p) {
        return (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
    };
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            const double f = sp / (sp - sq);
            out.push_back({p.first + f * (q.first - p.first), p.second + f * (q.second - p.second)});
        }
    }
    return out;
}

double Area(const Ring& ring) {
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        twice += p.first * q.second - q.first * p.second;
    }
    return twice / 2;
}

// The pieces of the square around (x, y) that lie on the triangles.
std::vector<Ring> ClipCell(double x, double y, double half, const std::vector<Triangle<double>>& triangles) {
    std::vector<Ring> pieces;
    for (const Triangle<double>& t : triangles) {
        const double minX = std::min({t.p1.x, t.p2.x, t.p3.x}), maxX = std::max({t.p1.x, t.p2.x, t.p3.x});
        const double minY = std::min({t.p1.y, t.p2.y, t.p3.y}), maxY = std::max({t.p1.y, t.p2.y, t.p3.y});
        if (maxX <= x - half || minX >= x + half || maxY <= y - half || minY >= y + half) continue;
        Ring corners = {{t.p1.x, t.p1.y}, {t.p2.x, t.p2.y}, {t.p3.x, t.p3.y}};
        if (Area(corners) < 0) std::swap(corners[1], corners[2]);
        if (Area(corners) == 0) continue;
        Ring piece = {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}};
        for (std::size_t e = 0; e < 3 && !piece.empty(); ++e)
            piece = ClipLeftOf(piece, corners[e], corners[(e + 1) % 3]);
        if (piece.size() >= 3 && Area(piece) > 1e-12 * half * half) pieces.push_back(std::move(piece));
    }
    return pieces;
}

// A label's rotated box as the axis-aligned box around it.
struct LabelBox {
    double x, y, w, h;
    // Within two pixels counts: labels need air between them.
    bool Overlaps(const LabelBox& o) const {
        constexpr double Gap = 2;
        return x < o.x + o.w + Gap && o.x < x + w + Gap && y < o.y + o.h + Gap && o.y < y + h + Gap;
    }
};

struct Levels {
    double interval = 0;
    int indexEvery = 5;
    bool IsIndex(double level) const {
        if (!(interval > 0) || indexEvery < 1) return false;
        const double steps = level / (interval * indexEvery);
        return std::fabs(steps - std::round(steps)) < 1e-6;
    }
};

// The boundary edges of a triangulated surface: those of one triangle only.
std::vector<std::pair<Corner<double>, Corner<double>>> Outline(const std::vector<Triangle<double>>& triangles) {
    std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> count;
    const auto key = [](const Corner<double>& a, const Corner<double>& b) {
        std::pair<double, double> p{a.x, a.y}, q{b.x, b.y};
        return p < q ? std::pair{p, q} : std::pair{q, p};
    };
    for (const Triangle<double>& t : triangles) {
        ++count[key(t.p1, t.p2)];
        ++count[key(t.p2, t.p3)];
        ++count[key(t.p3, t.p1)];
    }
    std::vector<std::pair<Corner<double>, Corner<double>>> edges;
    for (const auto& [edge, n] : count) {
        if (n == 1)
            edges.push_back({{edge.first.first, edge.first.second, 0}, {edge.second.first, edge.second.second, 0}});
    }
    return edges;
}

// The zero line of the differences: marching squares over the cells whose
// four nodes have a value.
std::vector<std::pair<Corner<double>, Corner<double>>> ZeroLine(const std::vector<Corner<double>>& grid,
                                                                double step) {
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    if (grid.empty() || !(step > 0)) return segments;
    const double x0 = std::min_element(grid.begin(), grid.end(), [](auto& a, auto& b) { return a.x < b.x; })->x;
    const double y0 = std::min_element(grid.begin(), grid.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
    std::map<std::pair<std::int64_t, std::int64_t>, double> value;
    for (const Corner<double>& n : grid) {
        if (const std::optional<NodeIndex> at = NodeOf(x0, y0, step, n.x, n.y)) value[{at->column, at->row}] = n.z;
    }
    for (const auto& [at, v00] : value) {
        const std::int64_t i = at.first;
        const std::int64_t j = at.second;
        const auto find = [&](std::int64_t di, std::int64_t dj) { return value.find({i + di, j + dj}); };
        const auto a10 = find(1, 0), a11 = find(1, 1), a01 = find(0, 1);
        if (a10 == value.end() || a11 == value.end() || a01 == value.end()) continue;
        const double corners[4] = {v00, a10->second, a11->second, a01->second};
        const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
        std::vector<Corner<double>> crossings;
        for (int e = 0; e < 4; ++e) {
            const double a = corners[e], b = corners[(e + 1) % 4];
            // A difference of zero counts as cut, as VOL counts it.
            if ((a >= 0) == (b >= 0)) continue;
            const double f = a / (a - b);
            crossings.push_back({x0 + (double(i) + cx[e] + f * (cx[(e + 1) % 4] - cx[e])) * step,
                                 y0 + (double(j) + cy[e] + f * (cy[(e + 1) % 4] - cy[e])) * step, 0});
        }
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            segments.push_back({crossings[k], crossings[k + 1]});
    }
    return segments;
}

std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line = "    " + word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct CellCounts {
    std::size_t cut = 0, fill = 0;
};

CellCounts CountCells(const std::vector<Corner<double>>& grid) {
    CellCounts counts;
    for (const Corner<double>& node : grid) (node.z >= 0 ? counts.cut : counts.fill) += 1;
    return counts;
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
    for (const Triangle<double>& t : picture.design) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) Include(box, c.x, c.y);
    }
    for (const auto& [a, b] : picture.segments) {
        Include(box, a.x, a.y);
        Include(box, b.x, b.y);
    }
    for (const auto& polyline : picture.polylines) {
        for (const Corner<double>& v : polyline) Include(box, v.x, v.y);
    }
    Box nodes;
    for (const Corner<double>& node : picture.grid) Include(nodes, node.x, node.y);
    if (step == 0 && !picture.grid.empty()) {
        const Box& around = !box.Empty() ? box : nodes;
        step = std::max(around.maxX - around.minX, around.maxY - around.minY) / 50;
        if (step == 0) step = 1;
    }
    if (!nodes.Empty()) {
        Include(box, nodes.minX - step / 2, nodes.minY - step / 2);
        Include(box, nodes.maxX + step / 2, nodes.maxY + step / 2);
    }
    if (box.Empty()) box = Box{0, 0, 1, 1};
    double width = box.maxX - box.minX;
    double height = box.maxY - box.minY;
    const double extent = std::max({width, height, 1e-9});
    // A picture that is only a line or a dot gets a square around it.
    if (width < extent / 20) {
        box.minX -= (extent - width) / 2;
        box.maxX += (extent - width) / 2;
        width = extent;
    }
    if (height < extent / 20) {
        box.minY -= (extent - height) / 2;
        box.maxY += (extent - height) / 2;
        height = extent;
    }
    // A little room around the data inside the frame.
    const double pad = 0.03 * std::max(width, height);
    box.minX -= pad;
    box.maxX += pad;
    box.minY -= pad;
    box.maxY += pad;
    width += 2 * pad;
    height += 2 * pad;

    Frame frame;
    frame.box = box;
    frame.scale = MapSize / std::max(width, height);
    frame.left = Margin + LeftGutter;
    frame.top = Margin + TitleBand;
    frame.width = width * frame.scale;
    frame.height = height * frame.scale;
    const std::string units = picture.units;

    // Heights of the tint.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Triangle<double>& t : picture.triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
            if (!std::isfinite(c.z)) continue;
            low = std::min(low, c.z);
            high = std::max(high, c.z);
        }
    }
    const bool tinted = low <= high;
    // Depths of the cut and fill, symmetric about zero.
    double deepest = 0;
    for (const Corner<double>& node : picture.grid) {
        if (std::isfinite(node.z)) deepest = std::max(deepest, std::fabs(node.z));
    }
    const double depthRange = LegendRange(deepest > 0 ? deepest : 1);

    // The title block's lines.
    std::vector<std::pair<std::string, std::string>> block;  // text, class
    {
        std::string files;
        for (const std::string& file : picture.files) files += (files.empty() ? "" : ", ") + file;
        if (!files.empty()) block.push_back({"Files: " + files, "block"});
        std::string counts;
        const auto count = [&counts](std::size_t n, const char* what) {
            if (n == 0) return;
            counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        };
        count(picture.points.size(), "points");
        count(picture.triangles.size(), "triangles");
        count(picture.polylines.size(), "contour lines");
        count(picture.segments.size(), "contour segments");
        count(picture.grid.size(), "grid nodes");
        std::string line = counts;
        if (!picture.grid.empty())
            line += (line.empty() ? "" : ", ") + std::string("grid step ") + Label(step, 6) + UnitsSuffix(units);
        if (!picture.polylines.empty() && picture.contourInterval > 0) {
            line += ", contour interval " + Label(picture.contourInterval, 6) + UnitsSuffix(units) +
                    ", index contour every " + std::to_string(picture.indexEvery) + " intervals";
        }
        if (!line.empty()) block.push_back({line, "block"});
        if (picture.volumes) {
            const StatedVolumes v = StateVolumes(picture.volumes->first, picture.volumes->second);
            const CellCounts cells = CountCells(picture.grid);
            const double cellArea = step * step;
            const std::string volumeUnits = UnitsSuffix(units, "\xC2\xB3");
            const std::string areaUnits = UnitsSuffix(units, "\xC2\xB2");
            block.push_back({"Cut " + v.cut + volumeUnits + " over " + Label(double(cells.cut) * cellArea, 3) +
                                 areaUnits + " (" + std::to_string(cells.cut) +
                                 " cells: the first surface above the second)",
                             "volume"});
            block.push_back({"Fill " + v.fill + volumeUnits + " over " + Label(double(cells.fill) * cellArea, 3) +
                                 areaUnits + " (" + std::to_string(cells.fill) + " cells: below)",
                             "volume"});
            block.push_back({"Net " + v.net + volumeUnits + " (cut - fill)", "volume"});
        }
        for (const LimitReport& limit : picture.limits) {
            for (const std::string& part : Wrapped("! " + limit.text, 118)) block.push_back({part, "limit-note"});
        }
        std::string stamp = std::string("Scarpix ") + SCARPIX_VERSION;
        if (!picture.date.empty()) stamp = "Date " + picture.date + "  |  " + stamp;
        stamp += "  |  Units: " + (units.empty() ? std::string("drawing units") : units);
        block.push_back({stamp, "block"});
    }

    const double legendLeft = frame.left + frame.width + 24;
    const double pageWidth = legendLeft + LegendWidth + Margin;
    const double scaleTop = frame.top + frame.height + BottomGutter;
    const double blockTop = scaleTop + ScaleBand;
    const double blockHeight = double(block.size()) * LineHeight + 16;
    const double legendHeight = 620;
    const double pageHeight = std::max(blockTop + blockHeight, frame.top + legendHeight) + Margin;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(pageWidth) + "\" height=\"" +
           Number(pageHeight) + "\" viewBox=\"0 0 " + Number(pageWidth) + " " + Number(pageHeight) + "\">\n";
    svg += std::string("<style>\n") + "  text { font-family: '" + Font +
           "'; font-size: 12px; fill: #1a1a1a; }\n"
           "  .title { font-size: 17px; font-weight: bold; }\n"
           "  .legend-title { font-size: 12px; font-weight: bold; }\n"
           "  .tick-label, .scale-label { font-size: 10px; }\n"
           "  .contour-label { font-size: 10px; fill: #222222; stroke: #ffffff; stroke-width: 2.6px; "
           "paint-order: stroke; stroke-linejoin: round; }\n"
           "  .limit-note { fill: #b2182b; }\n"
           "  .volume { font-weight: bold; }\n"
           "  .contour { stroke: #2b2b2b; stroke-width: 0.8; stroke-linecap: round; }\n"
           "  .polyline { fill: none; stroke: #2b2b2b; stroke-width: 0.7; stroke-linejoin: round; }\n"
           "  .zero-line { stroke: #000000; stroke-width: 2.6; stroke-linecap: round; }\n"
           "  .design-outline { stroke: #000000; stroke-width: 1.6; stroke-dasharray: 7 3; stroke-linecap: "
           "butt; }\n"
           "  .point { fill: #1a1a1a; }\n"
           "  .limit-mark { stroke: #b2182b; stroke-width: 1.3; fill: none; }\n"
           "</style>\n";
    svg += Rect(0, 0, pageWidth, pageHeight, "fill=\"#ffffff\"");
    svg += "<defs><clipPath id=\"map-clip\">" + Rect(frame.left, frame.top, frame.width, frame.height, "") +
           "</clipPath>\n";
    if (tinted) {
        svg += "<linearGradient id=\"height-ramp\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
        for (int i = 0; i <= 10; ++i) {
            svg += "<stop offset=\"" + Label(i / 10.0) + "\" stop-color=\"" + Hex(HeightColour(i / 10.0)) + "\"/>";
        }
        svg += "</linearGradient>\n";
    }
    if (!picture.grid.empty()) {
        svg += "<linearGradient id=\"depth-ramp\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
        for (int i = 0; i <= 10; ++i) {
            svg +=
                "<stop offset=\"" + Label(i / 10.0) + "\" stop-color=\"" + Hex(DepthColour(i / 5.0 - 1)) + "\"/>";
        }
        svg += "</linearGradient>\n";
    }
    svg += "</defs>\n";
    svg += Text(Margin, Margin + 17, picture.title.empty() ? std::string("Scarpix") : picture.title,
                "class=\"title\"");

    svg += "<g id=\"map\" clip-path=\"url(#map-clip)\">\n";
    if (tinted) {
        svg += "<g id=\"triangles\">\n";
        for (const Triangle<double>& t : picture.triangles) {
            const double mean = (t.p1.z + t.p2.z + t.p3.z) / 3;
            const std::string colour = Hex(HeightColour(high > low ? (mean - low) / (high - low) : 0.5));
            svg += "<polygon class=\"triangle\" fill=\"" + colour + "\" stroke=\"" + colour +
                   "\" stroke-width=\"0.5\" points=\"";
            svg += Number(frame.X(t.p1.x)) + "," + Number(frame.Y(t.p1.y)) + " " + Number(frame.X(t.p2.x)) + "," +
                   Number(frame.Y(t.p2.y)) + " " + Number(frame.X(t.p3.x)) + "," + Number(frame.Y(t.p3.y));
            svg += "\"/>\n";
        }
        svg += "</g>\n";
    }

    if (!picture.grid.empty()) {
        // Each node's cell, one grid step wide, is what VOL counts; it is
        // drawn only where the design surface lies.
        svg += "<g id=\"grid\">\n";
        const double half = step / 2;
        for (const Corner<double>& node : picture.grid) {
            const char* kind = node.z >= 0 ? "cut" : "fill";
            const std::string colour = Hex(DepthColour(std::isfinite(node.z) ? node.z / depthRange : 0));
            const std::string attributes = std::string("class=\"") + kind + "\" fill=\"" + colour + "\"";
            std::vector<Ring> pieces;
            if (!picture.design.empty()) pieces = ClipCell(node.x, node.y, half, picture.design);
            double area = 0;
            for (const Ring& piece : pieces) area += Area(piece);
            if (picture.design.empty() || std::fabs(area - step * step) < 1e-9 * step * step) {
                svg += "<rect " + attributes + " x=\"" + Number(frame.X(node.x - half)) + "\" y=\"" +
                       Number(frame.Y(node.y + half)) + "\" width=\"" + Number(step * frame.scale) +
                       "\" height=\"" + Number(step * frame.scale) + "\"/>\n";
                continue;
            }
            for (const Ring& piece : pieces) {
                svg += "<polygon " + attributes + " points=\"";
                for (std::size_t k = 0; k < piece.size(); ++k) {
                    if (k > 0) svg += ' ';
                    svg += Number(frame.X(piece[k].first)) + "," + Number(frame.Y(piece[k].second));
                }
                svg += "\"/>\n";
            }
        }
        svg += "</g>\n<g id=\"zero-line\">\n";
        for (const auto& [a, b] : ZeroLine(picture.grid, step)) {
            svg += Line(frame.X(a.x), frame.Y(a.y), frame.X(b.x), frame.Y(b.y), "class=\"zero-line\"");
        }
        svg += "</g>\n";
    }

    if (!picture.design.empty()) {
        svg += "<g id=\"design-outline\">\n";
        for (const auto& [a, b] : Outline(picture.design)) {
            svg += Line(frame.X(a.x), frame.Y(a.y), frame.X(b.x), frame.Y(b.y), "class=\"design-outline\"");
        }
        svg += "</g>\n";
    }

    Levels levels;
    levels.indexEvery = picture.indexEvery;
    levels.interval = picture.contourInterval;
    if (!(levels.interval > 0)) {
        std::vector<double> zs;
        for (const auto& polyline : picture.polylines) {
            if (!polyline.empty()) zs.push_back(polyline.front().z);
        }
        levels.interval = SmallestGap(zs);
    }
    if (!picture.segments.empty()) {
        svg += "<g id=\"contours\">\n";
        for (const auto& [a, b] : picture.segments) {
            svg += Line(frame.X(a.x), frame.Y(a.y), frame.X(b.x), frame.Y(b.y),
                        std::string("class=\"contour\"") + (levels.IsIndex(a.z) ? IndexStyle : ""));
        }
        svg += "</g>\n";
    }
    if (!picture.polylines.empty()) {
        svg += "<g id=\"polylines\">\n";
        for (const auto& polyline : picture.polylines) {
            const bool index = !polyline.empty() && levels.IsIndex(polyline.front().z);
            svg += std::string("<polyline class=\"polyline\"") +
                   (index ? std::string(" data-index=\"1\"") + IndexStyle : std::string()) + " points=\"";
            for (std::size_t k = 0; k < polyline.size(); ++k) {
                if (k > 0) svg += ' ';
                svg += Number(frame.X(polyline[k].x)) + "," + Number(frame.Y(polyline[k].y));
            }
            svg += "\"/>\n";
        }
        svg += "</g>\n";
    }

    if (!picture.points.empty()) {
        svg += "<g id=\"points\">\n";
        for (const Corner<double>& p : picture.points) {
            svg += "<circle class=\"point\" cx=\"" + Number(frame.X(p.x)) + "\" cy=\"" + Number(frame.Y(p.y)) +
                   "\" r=\"2\"/>\n";
        }
        svg += "</g>\n";
    }

    std::size_t marks = 0;
    if (!picture.limits.empty()) {
        svg += "<g id=\"limit-marks\">\n";
        for (const LimitReport& limit : picture.limits) {
            // A cross for each of a few places; many (grid nodes) get a small one each.
            const double size = limit.where.size() <= 50 ? 4 : 1.8;
            for (const Corner<double>& at : limit.where) {
                if (++marks > MostLimitMarks) break;
                const double x = frame.X(at.x), y = frame.Y(at.y);
                svg += "<path class=\"limit-mark\" d=\"M" + Number(x - size) + "," + Number(y - size) + "L" +
                       Number(x + size) + "," + Number(y + size) + "M" + Number(x - size) + "," + Number(y + size) +
                       "L" + Number(x + size) + "," + Number(y - size) + "\"/>\n";
            }
        }
        svg += "</g>\n";
    }
    svg += "</g>\n";

    // Contour labels along the lines, upright, away from the frame and from
    // each other; index contours first, so that they get the places.
    {
        std::vector<LabelBox> placed;
        std::string labels;
        std::vector<const std::vector<Corner<double>>*> order;
        for (const auto& polyline : picture.polylines) {
            if (polyline.size() >= 2 && levels.IsIndex(polyline.front().z)) order.push_back(&polyline);
        }
        for (const auto& polyline : picture.polylines) {
            if (polyline.size() >= 2 && !levels.IsIndex(polyline.front().z)) order.push_back(&polyline);
        }
        const int decimals = levels.interval > 0 ? std::min(6, DecimalsOf(levels.interval)) : 3;
        for (const auto* polyline : order) {
            const std::string text = Label(polyline->front().z, decimals);
            const double labelWidth = CharWidth * LabelSize * double(text.size()) + 4;
            std::vector<double> along = {0};
            for (std::size_t k = 1; k < polyline->size(); ++k) {
                const double dx = frame.X((*polyline)[k].x) - frame.X((*polyline)[k - 1].x);
                const double dy = frame.Y((*polyline)[k].y) - frame.Y((*polyline)[k - 1].y);
                along.push_back(along.back() + std::hypot(dx, dy));
            }
            const double length = along.back();
            if (length < 2.5 * labelWidth) continue;
            for (double at = std::min(LabelSpacing / 2, length / 2); at < length - labelWidth; at += LabelSpacing) {
                std::size_t k = 1;
                while (k + 1 < along.size() && along[k] < at) ++k;
                const double span = along[k] - along[k - 1];
                const double f = span > 0 ? (at - along[k - 1]) / span : 0;
                const Corner<double>& a = (*polyline)[k - 1];
                const Corner<double>& b = (*polyline)[k];
                const double x = frame.X(a.x) + f * (frame.X(b.x) - frame.X(a.x));
                const double y = frame.Y(a.y) + f * (frame.Y(b.y) - frame.Y(a.y));
                double angle =
                    std::atan2(frame.Y(b.y) - frame.Y(a.y), frame.X(b.x) - frame.X(a.x)) * 180 / std::numbers::pi;
                if (angle > 90) angle -= 180;
                if (angle < -90) angle += 180;
                const double radians = angle * std::numbers::pi / 180;
                const double w =
                    std::fabs(std::cos(radians)) * labelWidth + std::fabs(std::sin(radians)) * LabelSize * 1.3;
                const double h =
                    std::fabs(std::sin(radians)) * labelWidth + std::fabs(std::cos(radians)) * LabelSize * 1.3;
                const LabelBox candidate{x - w / 2, y - h / 2, w, h};
                if (candidate.x < frame.left + 2 || candidate.y < frame.top + 2 ||
                    candidate.x + candidate.w > frame.left + frame.width - 2 ||
                    candidate.y + candidate.h > frame.top + frame.height - 2) {
                    continue;
                }
                bool free = true;
                for (const LabelBox& other : placed) free = free && !candidate.Overlaps(other);
                if (!free) continue;
                placed.push_back(candidate);
                labels += "<text class=\"contour-label\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
                          "\" text-anchor=\"middle\" dominant-baseline=\"central\" transform=\"rotate(" +
                          Number(angle) + " " + Number(x) + " " + Number(y) + ")\" data-box=\"" +
                          Number(candidate.x) + " " + Number(candidate.y) + " " + Number(candidate.w) + " " +
                          Number(candidate.h) + "\">" + Escaped(text) + "</text>\n";
            }
        }
        if (!labels.empty()) svg += "<g id=\"contour-labels\">\n" + labels + "</g>\n";
    }

    // The frame, with coordinate ticks on its bottom and left sides.
    svg += "<g id=\"frame\">\n" +
           Rect(frame.left, frame.top, frame.width, frame.height,
                "class=\"frame\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"") +
           "</g>\n";
    {
        const double tick = NiceStep(std::max(width, height) / 8);
        const int decimals = DecimalsOf(tick);
        svg += "<g id=\"ticks\">\n";
        for (double v = std::ceil(box.minX / tick) * tick; v <= box.maxX; v += tick) {
            const double x = frame.X(v);
            svg += Line(x, frame.top + frame.height, x, frame.top + frame.height + 5, "stroke=\"#000000\"");
            svg += Text(x, frame.top + frame.height + 16, Label(v, decimals),
                        "class=\"tick-label\" text-anchor=\"middle\"");
        }
        for (double v = std::ceil(box.minY / tick) * tick; v <= box.maxY; v += tick) {
            const double y = frame.Y(v);
            svg += Line(frame.left - 5, y, frame.left, y, "stroke=\"#000000\"");
            svg += Text(frame.left - 8, y + 3.5, Label(v, decimals), "class=\"tick-label\" text-anchor=\"end\"");
        }
        svg += "</g>\n";
    }

    // The scale bar: four blocks of a round length.
    {
        const double length = NiceBelow(width / 4);
        const double blockWidth = length * frame.scale / 4;
        const double y = scaleTop + 8;
        svg += "<g id=\"scale-bar\">\n";
        for (int i = 0; i < 4; ++i) {
            svg += Rect(frame.left + i * blockWidth, y, blockWidth, 6,
                        std::string("stroke=\"#000000\" stroke-width=\"0.8\" fill=\"") +
                            (i % 2 == 0 ? "#000000" : "#ffffff") + "\"");
        }
        for (int i = 0; i <= 4; i += 2) {
            svg += Text(frame.left + i * blockWidth, y + 19,
                        Label(length * i / 4, 6) + (i == 4 ? UnitsSuffix(units) : std::string()),
                        "class=\"scale-label\" text-anchor=\"middle\"");
        }
        svg += "</g>\n";
    }

    // The legend column: north arrow, the ramps, the line symbols.
    {
        double y = frame.top;
        svg += "<g id=\"north-arrow\">\n<polygon points=\"" + Number(legendLeft + 20) + "," + Number(y + 14) + " " +
               Number(legendLeft + 28) + "," + Number(y + 44) + " " + Number(legendLeft + 20) + "," +
               Number(y + 38) + " " + Number(legendLeft + 12) + "," + Number(y + 44) + "\" fill=\"#000000\"/>\n" +
               Text(legendLeft + 20, y + 10, "N", "text-anchor=\"middle\" font-weight=\"bold\"") +
               Text(legendLeft + 40, y + 34, "grid north (y up)", "class=\"tick-label\"") + "</g>\n";
        y += 66;
        const auto ramp = [&](const char* id, const std::string& title, const char* gradient,
                              const std::vector<std::pair<double, std::string>>& ticks) {
            constexpr double BarHeight = 150;
            svg += std::string("<g id=\"") + id + "\">\n" + Text(legendLeft, y, title, "class=\"legend-title\"") +
                   Rect(legendLeft, y + 8, 16, BarHeight,
                        std::string("fill=\"url(#") + gradient + ")\" stroke=\"#000000\" stroke-width=\"0.6\"");
            for (const auto& [t, text] : ticks) {
                const double ty = y + 8 + (1 - t) * BarHeight;
                svg += Line(legendLeft + 16, ty, legendLeft + 21, ty, "stroke=\"#000000\"") +
                       Text(legendLeft + 24, ty + 3.5, text, "class=\"tick-label\"");
            }
            svg += "</g>\n";
            y += BarHeight + 36;
        };
        if (tinted) {
            const double tick = NiceStep((high - low) / 5);
            std::vector<std::pair<double, std::string>> ticks;
            for (double v = std::ceil(low / tick) * tick; v <= high + 1e-9 * tick; v += tick) {
                ticks.push_back({high > low ? (v - low) / (high - low) : 0.5, Label(v, DecimalsOf(tick))});
            }
            ramp("legend-height", "Height" + (units.empty() ? std::string() : " (" + units + ")"), "height-ramp",
                 ticks);
        }
        if (!picture.grid.empty()) {
            std::vector<std::pair<double, std::string>> ticks;
            const int decimals = DecimalsOf(depthRange / 2);
            for (int i = -2; i <= 2; ++i) {
                const double depth = depthRange * i / 2;
                ticks.push_back(
                    {(i + 2) / 4.0,
                     i == 0 ? std::string("0") : (i < 0 ? "fill " : "cut ") + Label(std::fabs(depth), decimals)});
            }
            ramp("legend-cutfill", "Cut / fill depth" + (units.empty() ? std::string() : " (" + units + ")"),
                 "depth-ramp", ticks);
        }
        svg += "<g id=\"legend-lines\">\n";
        const auto symbol = [&](const std::string& drawn, const std::string& text) {
            svg += drawn + Text(legendLeft + 34, y + 4, text, "class=\"tick-label\"");
            y += 18;
        };
        if (!picture.polylines.empty() || !picture.segments.empty()) {
            symbol(Line(legendLeft, y, legendLeft + 26, y, "class=\"contour legend\""), "contour line");
            symbol(Line(legendLeft, y, legendLeft + 26, y, std::string("class=\"contour legend\"") + IndexStyle),
                   "index contour (every " + std::to_string(picture.indexEvery) + " intervals)");
        }
        if (!picture.grid.empty())
            symbol(Line(legendLeft, y, legendLeft + 26, y, "class=\"zero-line legend\""),
                   "zero line (no cut, no fill)");
        if (!picture.design.empty()) {
            symbol(Line(legendLeft, y, legendLeft + 26, y, "class=\"design-outline legend\""), "design outline");
        }
        if (marks > 0) {
            symbol("<path class=\"limit-mark legend\" d=\"M" + Number(legendLeft + 9) + "," + Number(y - 4) + "L" +
                       Number(legendLeft + 17) + "," + Number(y + 4) + "M" + Number(legendLeft + 9) + "," +
                       Number(y + 4) + "L" + Number(legendLeft + 17) + "," + Number(y - 4) + "\"/>\n",
                   "left out by a limit (see notes)");
        }
        svg += "</g>\n";
    }

    // The title block.
    svg += "<g id=\"title-block\">\n" + Rect(Margin, blockTop, pageWidth - 2 * Margin, blockHeight,
                                             "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"");
    double y = blockTop + 8 + 12;
    for (const auto& [text, kind] : block) {
        svg += Text(Margin + 10, y, text, "class=\"" + kind + "\"");
        y += LineHeight;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

void RenderPng(const std::string& svg, const std::filesystem::path& pngFile) {
    const std::filesystem::path renderer = FindProgram("rsvg-convert");
    if (renderer.empty()) {
        Fail("cannot write " + pngFile.string() + ": rsvg-convert is missing (Debian: librsvg2-bin)");
    }
    // rsvg-convert reads and writes files of the host's own: none of the
    // user's is touched but the PNG, which takes its place whole.
    const ScratchDirectory scratch;
    const std::filesystem::path svgFile = scratch.path / "drawing.svg";
    const std::filesystem::path rendered = scratch.path / "drawing.png";
    WriteFileBytes(svgFile, svg);
    const ToolRun run =
        RunProgram({renderer.string(), "--format", "png", "--output", rendered.string(), svgFile.string()}, 120);
    if (run.exitCode != 0)
        Fail("rsvg-convert could not render the drawing for " + pngFile.string() + ": " + run.err);
    WriteFileBytes(pngFile, ReadFileBytes(rendered));
}

std::string DrawingDate(const std::string& given) {
    const auto valid = [](const std::string& date) {
        if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
        for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
            if (date[i] < '0' || date[i] > '9') return false;
        }
        const int month = std::atoi(date.substr(5, 2).c_str());
        const int day = std::atoi(date.substr(8, 2).c_str());
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    };
    if (!given.empty()) {
        if (!valid(given)) Fail("--date needs a date as YYYY-MM-DD, not \"" + given + "\"");
        return given;
    }
    std::time_t when = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (*end != '\0' || seconds < 0)
            Fail(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + epoch);
        when = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

}  // namespace scarpix::host
