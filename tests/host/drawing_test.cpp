// The drawings of the demo and of a new user's job: frame, ticks, scale bar,
// north arrow, legends, labelled contours inside the frame and apart, cut
// and fill clipped to the design, positive volumes with their areas, the
// date, and a mark and a note for every limit; and the demo rendered to PNG
// against its reference image.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "host/files/host_files.h"
#include "host/host_call.h"
#include "host/process/host_process.h"
#include "host/survey/triangulate.h"
#ifdef SCARPIX_TEST_PNG
#include "host/png_image.h"
#endif
#include "host/drawing/svg_picture.h"
#include "host/svg_check.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::Occurrences;
using testing::ReadBytes;
using testing::RunHost;
using testing::ScopedVariable;
using testing::XmlProblem;

const std::string Samples = SCARPIX_SAMPLES_DIR;

// Every element `<tag ... class="name" ...>` of the document, as its text.
std::vector<std::string> Elements(const std::string& svg, const std::string& tag, const std::string& name) {
    std::vector<std::string> found;
    for (std::size_t at = svg.find("<" + tag + " "); at != std::string::npos;
         at = svg.find("<" + tag + " ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at + 1);
        if (element.find("class=\"" + name + "\"") != std::string::npos) found.push_back(element);
    }
    return found;
}

double Attribute(const std::string& element, const std::string& name) {
    const std::size_t at = element.find(" " + name + "=\"");
    EXPECT_NE(at, std::string::npos) << name << " in " << element;
    return at == std::string::npos ? 0 : std::stod(element.substr(at + name.size() + 3));
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> numbers;
    const std::regex number("-?[0-9]+(\\.[0-9]+)?");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        numbers.push_back(std::stod(it->str()));
    }
    return numbers;
}

std::string TextOf(const std::string& svg, std::size_t elementAt) {
    const std::size_t start = svg.find('>', elementAt) + 1;
    return svg.substr(start, svg.find('<', start) - start);
}

struct Frame {
    double x, y, w, h;
};

Frame FrameOf(const std::string& svg) {
    const std::vector<std::string> frames = Elements(svg, "rect", "frame");
    EXPECT_EQ(frames.size(), 1u);
    if (frames.empty()) return {0, 0, 0, 0};
    return {Attribute(frames[0], "x"), Attribute(frames[0], "y"), Attribute(frames[0], "width"),
            Attribute(frames[0], "height")};
}

// What every drawing of a volume job carries.
void ExpectEngineersDrawing(const std::string& svg, const std::string& date) {
    EXPECT_EQ(XmlProblem(svg), "");
    for (const char* group : {"frame", "ticks", "scale-bar", "north-arrow", "legend-height", "legend-cutfill",
                              "legend-lines", "title-block", "contour-labels", "zero-line", "design-outline"}) {
        EXPECT_NE(svg.find(std::string("<g id=\"") + group + "\""), std::string::npos) << group;
    }
    EXPECT_NE(svg.find("font-family: 'DejaVu Sans'"), std::string::npos);
    EXPECT_NE(svg.find(">Date " + date + "  |  Scarpix "), std::string::npos);

    // Labels along the contours: inside the frame, none over another.
    const Frame frame = FrameOf(svg);
    std::vector<std::vector<double>> boxes;
    for (const std::string& label : Elements(svg, "text", "contour-label")) {
        const std::size_t at = label.find("data-box=\"");
        ASSERT_NE(at, std::string::npos) << label;
        boxes.push_back(Numbers(label.substr(at, label.find('"', at + 10) - at)));
        ASSERT_EQ(boxes.back().size(), 4u);
        const std::vector<double>& b = boxes.back();
        EXPECT_TRUE(b[0] >= frame.x && b[1] >= frame.y && b[0] + b[2] <= frame.x + frame.w &&
                    b[1] + b[3] <= frame.y + frame.h)
            << label;
    }
    EXPECT_GE(boxes.size(), 8u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const auto& a = boxes[i];
            const auto& b = boxes[j];
            EXPECT_FALSE(a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3])
                << "labels " << i << " and " << j << " overlap";
        }
    }
    EXPECT_GT(Occurrences(svg, "data-index=\"1\""), 0);

    // The scale bar is as long on the page as its length at the map's scale,
    // which two neighbouring x ticks give.
    const std::size_t ticks = svg.find("<g id=\"ticks\">");
    std::vector<std::pair<double, double>> xTicks;  // page x, value
    for (std::size_t at = svg.find("<text", ticks); at < svg.find("</g>", ticks); at = svg.find("<text", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        if (element.find("text-anchor=\"middle\"") == std::string::npos) continue;
        xTicks.push_back({Attribute(element, "x"), std::stod(TextOf(svg, at))});
    }
    ASSERT_GE(xTicks.size(), 2u);
    const double scale = (xTicks[1].first - xTicks[0].first) / (xTicks[1].second - xTicks[0].second);
    const std::size_t bar = svg.find("<g id=\"scale-bar\">");
    double barWidth = 0;
    std::string lastLabel;
    for (std::size_t at = svg.find("<rect", bar); at < svg.find("</g>", bar); at = svg.find("<rect", at + 1)) {
        barWidth += Attribute(svg.substr(at, svg.find('>', at) - at), "width");
    }
    for (std::size_t at = svg.find("<text", bar); at < svg.find("</g>", bar); at = svg.find("<text", at + 1)) {
        lastLabel = TextOf(svg, at);
    }
    EXPECT_EQ(lastLabel.substr(lastLabel.size() - 2), " m");
    EXPECT_NEAR(barWidth, std::stod(lastLabel) * scale, 0.05);

    // Cut and fill cells lie within the design outline (a convex platform).
    std::vector<std::array<double, 4>> outline;
    double cx = 0, cy = 0;
    for (const std::string& line : Elements(svg, "line", "design-outline")) {
        outline.push_back(
            {Attribute(line, "x1"), Attribute(line, "y1"), Attribute(line, "x2"), Attribute(line, "y2")});
        cx += outline.back()[0] / 4;
        cy += outline.back()[1] / 4;
    }
    ASSERT_EQ(outline.size(), 4u);
    const auto inside = [&](double x, double y) {
        for (const auto& e : outline) {
            const auto side = [&](double px, double py) {
                return (e[2] - e[0]) * (py - e[1]) - (e[3] - e[1]) * (px - e[0]);
            };
            if (side(x, y) * side(cx, cy) < 0 &&
                std::fabs(side(x, y)) > 0.02 * std::hypot(e[2] - e[0], e[3] - e[1])) {
                return false;
            }
        }
        return true;
    };
    std::size_t cells = 0;
    for (const char* kind : {"cut", "fill"}) {
        for (const std::string& cell : Elements(svg, "rect", kind)) {
            const double x = Attribute(cell, "x"), y = Attribute(cell, "y"), w = Attribute(cell, "width");
            EXPECT_TRUE(inside(x, y) && inside(x + w, y) && inside(x, y + w) && inside(x + w, y + w)) << cell;
            ++cells;
        }
        for (const std::string& cell : Elements(svg, "polygon", kind)) {
            const std::size_t at = cell.find("points=\"");
            const std::vector<double> xy = Numbers(cell.substr(at, cell.find('"', at + 8) - at));
            for (std::size_t k = 0; k + 1 < xy.size(); k += 2) EXPECT_TRUE(inside(xy[k], xy[k + 1])) << cell;
            ++cells;
        }
    }
    EXPECT_GT(cells, 0u);
}

// The volumes as the title block states them: positive cut and fill, each
// with the area of the cells VOL counts for it, and the net.
void ExpectVolumes(const std::string& svg, const std::string& cut, const std::string& fill, const std::string& net,
                   double cellArea) {
    for (const auto& [name, volume] : {std::pair{"Cut", cut}, std::pair{"Fill", fill}}) {
        const std::size_t at = svg.find(std::string(">") + name + " " + volume + " m\xC2\xB3 over ");
        ASSERT_NE(at, std::string::npos) << name << " " << volume;
        const std::vector<double> numbers = Numbers(TextOf(svg, at - 1));
        ASSERT_GE(numbers.size(), 3u);
        // volume, area, and the count of cells (the "3" of m3 and "2" of m2 are not digits here)
        EXPECT_NEAR(numbers[1], numbers[2] * cellArea, 1e-6) << name;
    }
    EXPECT_NE(svg.find(">Net " + net + " m\xC2\xB3 (cut - fill)"), std::string::npos);
}

std::string Field(const std::string& out, const std::string& name) {
    const std::size_t at = out.find(name + " ");
    if (at == std::string::npos) return "";
    const std::size_t start = out.find_first_not_of(' ', at + name.size());
    return out.substr(start, out.find(' ', start) - start);
}

TEST(Drawings, ANewUsersJobCarriesAllAnEngineerReads) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    ExchangeDir dir;
    const ScopedVariable epoch("SOURCE_DATE_EPOCH", "1714521600");  // 2024-05-01
    const std::string svg = (dir / "site.svg").string();
    const testing::HostRun ran = RunHost({"volume", Samples + "/site-survey.xyz", Samples + "/site-platform.xyz",
                                          "--interval", "1", "--units", "m", "--svg", svg});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const std::string drawing = ReadBytes(svg);
    ExpectEngineersDrawing(drawing, "2024-05-01");
    // The title block states the volumes the summary states (the exact ones), each over its area.
    for (const auto& [name, field, side] :
         {std::tuple{"Cut", "cut", "the first surface above the second"}, std::tuple{"Fill", "fill", "below"}}) {
        const std::size_t at = ran.out.find(std::string(field) + " ");
        ASSERT_NE(at, std::string::npos) << ran.out;
        const std::string line = ran.out.substr(at, ran.out.find('\n', at) - at);
        // The summary states the units of --units too: "over 499.779 m²".
        const std::string area = line.substr(line.rfind(" over ") + 6);
        EXPECT_EQ(area.substr(area.find(' ')), " m\xC2\xB2") << line;
        const std::string stated =
            std::string(">") + name + " " + Field(ran.out, field) + " m\xC2\xB3 over " + area + " (" + side + ")<";
        EXPECT_NE(drawing.find(stated), std::string::npos) << stated << "\n" << ran.out;
    }
    EXPECT_NE(drawing.find(">Net " + Field(ran.out, "net") + " m\xC2\xB3 (cut - fill)"), std::string::npos);

    // The platform is turned against the grid: nodes outside it count in no
    // volume, are counted in the summary and drawn neutrally, not as a limit.
    const std::smatch outside = [&] {
        std::smatch match;
        std::regex_search(ran.out, match, std::regex("nodes outside a surface: ([0-9]+)"));
        return match;
    }();
    ASSERT_EQ(outside.size(), 2u) << ran.out;
    EXPECT_GT(std::stoi(outside[1]), 0);
    // Drawn in the neutral class, those on the sheet (the map shows the surfaces' extent).
    EXPECT_GT(Occurrences(drawing, "class=\"outside\""), 0);
    EXPECT_LE(Occurrences(drawing, "class=\"outside\""), std::stoi(outside[1]));
    EXPECT_EQ(Occurrences(drawing, "<path class=\"limit-mark\""), 0);
}

TEST(Drawings, TheDemosDrawingCarriesAllAnEngineerReads) {
    ExchangeDir dir;
    const testing::HostRun ran =
        RunHost({"demo", "--out", dir.path.string(), "--date", "2024-05-01", "--scarpix", SCARPIX_EXECUTABLE});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const std::string drawing = ReadBytes(dir / "demo.svg");
    ExpectEngineersDrawing(drawing, "2024-05-01");
    const std::smatch volumes = [&] {
        std::smatch match;
        std::regex_search(
            ran.out, match,
            std::regex("design\\): ([0-9.]+) +fill \\(terrain below\\): ([0-9.]+) +net: (-?[0-9.]+)"));
        return match;
    }();
    ASSERT_EQ(volumes.size(), 4u) << ran.out;
    ExpectVolumes(drawing, volumes[1], volumes[2], volumes[3], 4.0);
    EXPECT_EQ(Occurrences(drawing, "class=\"limit-mark\""), 0);
}

// A limit's places are marked on the map and its line is a note.
TEST(Drawings, MarkWhatALimitLeftOut) {
    Picture picture;
    picture.triangles = {{{0, 0, 1}, {10, 0, 2}, {10, 10, 3}}};
    picture.limits = {{"TIN", "TIN reads at most 100 points: used the first 100 of 102", {{2, 8, 0}, {4, 8, 0}}},
                      {"CON", "CON reads at most 101 triangles a run", {{5, 5, 0}}}};
    const std::string svg = RenderSvg(picture);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_EQ(Occurrences(svg, "<path class=\"limit-mark\""), 3);
    EXPECT_NE(svg.find("class=\"limit-note\">! TIN reads at most 100 points: used the first 100 of 102<"),
              std::string::npos);
    EXPECT_NE(svg.find("class=\"limit-note\">! CON reads at most 101 triangles a run<"), std::string::npos);
    EXPECT_NE(svg.find("left out by a limit"), std::string::npos);
}

// The cut and fill ramp runs from the largest fill to zero and from zero to
// the largest cut, each side scaled on its own: a fill-only job, or a
// shallow fill beside a deep cut, is coloured as fully as a deep one. Each
// cell at a side's largest depth takes the colour at that end of the
// legend's ramp, and the legend names both sides' own largest depths.
TEST(Drawings, CutAndFillEachRunFromZeroToTheirOwnLargest) {
    const struct {
        const char* name;
        std::vector<double> depths;  // first surface minus second at the nodes, in a row
    } cases[] = {
        {"fill only", {-0.25, -0.5, -1.0, -1.75, -2.5}},
        {"cut only", {0.4, 1.2, 3.0}},
        {"a shallow fill beside a deep cut", {80.0, 41.5, 3.0, -0.3, -1.1, -2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        for (std::size_t i = 0; i < c.depths.size(); ++i) picture.grid.push_back({2.0 * double(i), 0, c.depths[i]});
        picture.gridStep = 2;
        const std::string svg = RenderSvg(picture);
        ASSERT_EQ(XmlProblem(svg), "");
        double largestCut = 0, largestFill = 0;
        for (const double d : c.depths) {
            if (d > 0) largestCut = std::max(largestCut, d);
            if (d < 0) largestFill = std::max(largestFill, -d);
        }
        // The legend's ramp: its foot (offset 0), middle and head.
        const std::size_t ramp = svg.find("<linearGradient id=\"depth-ramp\"");
        ASSERT_NE(ramp, std::string::npos);
        const auto stopAt = [&](const char* offset) {
            const std::size_t at = svg.find(std::string("offset=\"") + offset + "\" stop-color=\"", ramp);
            return svg.substr(svg.find('#', at), 7);
        };
        const std::string foot = stopAt("0"), middle = stopAt("0.5"), head = stopAt("1");
        std::vector<std::string> colours;
        for (const char* kind : {"cut", "fill"}) {
            for (const std::string& cell : Elements(svg, "rect", kind)) {
                const std::size_t at = cell.find("fill=\"#");
                colours.push_back(cell.substr(at + 6, 7));
            }
        }
        ASSERT_EQ(colours.size(), c.depths.size());
        // In document order the cut cells come first, then the fill: each
        // node's colour by its depth.
        std::vector<double> byKind;
        for (const double d : c.depths) {
            if (d >= 0) byKind.push_back(d);
        }
        for (const double d : c.depths) {
            if (d < 0) byKind.push_back(d);
        }
        for (std::size_t i = 0; i < colours.size(); ++i) {
            SCOPED_TRACE(byKind[i]);
            EXPECT_NE(colours[i], middle);
            EXPECT_NE(colours[i], "#c8c8c8");
            if (byKind[i] == largestCut) {
                EXPECT_EQ(colours[i], head);
            }
            if (byKind[i] == -largestFill) {
                EXPECT_EQ(colours[i], foot);
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (byKind[j] != byKind[i]) {
                    EXPECT_NE(colours[i], colours[j]) << byKind[j];
                }
            }
        }
        // The legend's ends: each side's largest, three decimals as VOL writes them, fill at the foot.
        const std::size_t legend = svg.find("<g id=\"legend-cutfill\">");
        const std::string group = svg.substr(legend, svg.find("</g>", legend) - legend);
        const auto tickY = [&](const std::string& text) {
            const std::size_t at = group.find(">" + text + "<");
            if (at == std::string::npos) return -1.0;
            const std::size_t start = group.rfind("<text", at);
            return Attribute(group.substr(start, at - start), "y");
        };
        const auto end = [](const char* side, double largest) {
            if (largest == 0) return std::string("no ") + side;
            char text[64];
            std::snprintf(text, sizeof text, "%s %.3f", side, largest);
            std::string s = text;
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
            return s + " (largest)";
        };
        const double cutY = tickY(end("cut", largestCut)), fillY = tickY(end("fill", largestFill));
        EXPECT_GT(cutY, 0) << end("cut", largestCut);
        EXPECT_GT(fillY, 0) << end("fill", largestFill);
        EXPECT_GT(fillY, tickY("0"));
        EXPECT_GT(tickY("0"), cutY);
    }
}

TEST(Drawings, TakeTheirDateFromTheOptionOrSourceDateEpoch) {
    constexpr long long Now = 1718000000;  // 2024-06-10
    EXPECT_EQ(DrawingDate("", std::string("86400"), Now), "1970-01-02");
    EXPECT_EQ(DrawingDate("2024-05-01", std::string("86400"), Now), "2024-05-01");
    EXPECT_EQ(DrawingDate("", std::nullopt, Now), "2024-06-10");
    EXPECT_EQ(DrawingDate("", std::string(""), Now), "2024-06-10");
    EXPECT_EQ(DrawingDate("", std::string("253402300799"), Now), "9999-12-31");
    for (const char* wrong : {"2024-5-1", "01.05.2024", "2024-13-01", "tomorrow"}) {
        EXPECT_THROW(DrawingDate(wrong, std::nullopt, Now), HostError) << wrong;
    }
    for (const char* epoch : {"-1", "1e9", "soon", "253402300800", "99999999999999999999"}) {
        EXPECT_THROW(DrawingDate("", std::string(epoch), Now), HostError) << epoch;
    }
}

#ifdef SCARPIX_TEST_PNG

// The demo's drawing rendered as the README shows it, against the image kept
// with the tests. Anti-aliasing may differ by a few pixels between builds of
// the renderer; a changed drawing differs by far more.
TEST(Drawings, TheDemoRendersAsItsReferenceImage) {
    if (FindProgram("rsvg-convert").empty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    ExchangeDir dir;
    const testing::HostRun ran = RunHost(
        {"demo", "--out", dir.path.string(), "--date", "2024-05-01", "--png", "--scarpix", SCARPIX_EXECUTABLE});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const testing::PngImage rendered = testing::ReadPng(ReadBytes(dir / "demo.png"));
    const testing::PngImage reference = testing::ReadPng(ReadBytes(SCARPIX_REFERENCE_IMAGE));
    ASSERT_EQ(rendered.problem, "");
    ASSERT_EQ(reference.problem, "");
    ASSERT_EQ(rendered.width, reference.width);
    ASSERT_EQ(rendered.height, reference.height);
    std::size_t differing = 0;
    double total = 0;
    for (std::size_t i = 0; i < rendered.rgba.size(); i += 4) {
        int largest = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int d = std::abs(int(rendered.rgba[i + k]) - int(reference.rgba[i + k]));
            largest = std::max(largest, d);
            total += d;
        }
        if (largest > 48) ++differing;
    }
    const double pixels = double(rendered.rgba.size() / 4);
    EXPECT_LE(double(differing), 0.002 * pixels) << "pixels that differ clearly";
    EXPECT_LE(total / (4 * pixels), 1.0) << "mean difference per channel";
}

#endif

}  // namespace
}  // namespace scarpix::host
