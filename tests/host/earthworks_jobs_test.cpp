// The earthworks commands end to end through the command line, at projected
// coordinates, against closed forms: the sections of two planes and of an
// embankment, a cone stockpile on every base, zones tiling a site, a
// profile across a gap, a curve too tight for its corridor, the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/files/gis_export.h"
#include "host/host_call.h"
#include "host/svg_check.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::CallHost;
using testing::ExchangeDir;
using testing::HostRun;
using testing::ReadBytes;
using testing::WriteBytes;

// Whole numbers, so corners a few tens of units away stay exact in a double. They are also large
// enough to show lost precision: near 5712000 a single-precision float moves in steps of 0.5, far
// beyond the tolerances below.
constexpr double E0 = 512000, N0 = 5712000;  // a projected origin: UTM eastings and northings
constexpr double Pi = 3.14159265358979323846;

using Height = std::function<double(double, double)>;

// Seventeen significant digits let a double survive the trip through text unchanged. The stream's
// default of six would turn 5712020 into 5.71202e+06 and lose the smaller digits of most
// coordinates.
std::string Number(double v) {
    std::ostringstream text;
    text << std::setprecision(17) << v;
    return text.str();
}

// The separator goes in only once the row has text, so no row starts with a space. An empty list
// gives a bare newline.
std::string Row(const std::vector<double>& values) {
    std::string row;
    for (const double v : values) {
        if (!row.empty()) row += ' ';
        row += Number(v);
    }
    return row + "\n";
}

// Triangles of a cells x cells grid of side `side` from (x0, y0), z = height.
std::string PlaneTriangles(int cells, double side, double x0, double y0, const Height& z) {
    // Each cell gives two rows of nine numbers, both triangles counterclockwise and sharing the
    // diagonal from (a, c) to (b, d). With the whole-number origins and sides used here,
    // neighbouring cells compute identical corners, so the surface has no slivers or cracks.
    std::string file;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const double a = x0 + i * side, b = a + side, c = y0 + j * side, d = c + side;
            file += Row({a, c, z(a, c), b, c, z(b, c), b, d, z(b, d)});
            file += Row({a, c, z(a, c), b, d, z(b, d), a, d, z(a, d)});
        }
    }
    return file;
}

// Rows "line x y 0" of one line or ring a number.
std::string LineRows(const std::vector<std::vector<std::pair<double, double>>>& lines) {
    // Numbering starts at 1, and a change of number is what separates one line from the next.
    // Rings are passed without repeating their first vertex; the z column is a constant 0.
    std::string file;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        for (const auto& [x, y] : lines[k]) file += Row({double(k + 1), x, y, 0});
    }
    return file;
}

// The CSV's rows, each split at its commas; the header first.
std::vector<std::vector<std::string>> Csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream items(line);
        while (std::getline(items, cell, ',')) cells.push_back(cell);
        // getline yields nothing after a final comma, so the empty last cell is added by hand:
        // "5,50.6," becomes three cells, not two. Empty cells in the middle, as in "50,,55.1",
        // already come out of the loop.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// The number after `label` in the text.
double After(const std::string& text, const std::string& label) {
    // Only the first occurrence of the label counts. A missing label gives NaN, which fails the
    // comparison in ExpectNear, so changed wording shows up as a failed expectation. stod skips
    // blanks before the number and stops at the first character after it, but throws if no number
    // follows.
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::stod(text.substr(at + label.size()));
}

// Written as "at most the tolerance" so that a NaN on either side fails, since every ordered
// comparison with NaN is false.
void ExpectNear(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance) << what << ": " << actual << " against " << expected;
}

// Two planes over a square at projected coordinates, and a straight
// alignment of 100 m heading (0.6, 0.8); sections 15 to the left, 25 to the right.
struct TwoPlanes {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order they are declared.
    ExchangeDir dir;
    std::string ground = (dir / "ground.txt").string(), design = (dir / "design.txt").string();
    std::string alignment = (dir / "alignment.txt").string();
    // Ground minus design is 2 + 0.01 (x - E0) + 0.015 (y - N0). Its least value on the square is
    // 1.75, at the corner (-10, -10), so the ground lies above the design everywhere and the tests
    // can expect no fill at all.
    static double Ground(double x, double y) { return 100 + 0.02 * (x - E0) + 0.01 * (y - N0); }
    static double Design(double x, double y) { return 98 + 0.01 * (x - E0) - 0.005 * (y - N0); }
    TwoPlanes() {
        // Twelve cells of 10 cover offsets -10 to 110 both ways. The corridor of 15 left and 25
        // right fits inside, though closely: its left end corner lies at (58, 109). A longer
        // alignment or wider section would run off the surfaces and break the closed forms.
        WriteBytes(ground, PlaneTriangles(12, 10, E0 - 10, N0 - 10, Ground));
        WriteBytes(design, PlaneTriangles(12, 10, E0 - 10, N0 - 10, Design));
        // The steps of 60 and 80 make a length of exactly 100, so chainages map to coordinates
        // through the factors 0.6 and 0.8.
        WriteBytes(alignment, LineRows({{{E0 + 10, N0 + 20}, {E0 + 70, N0 + 100}}}));
    }
    // The cut area at chainage s: the difference is linear across the
    // section, so its integral is the width times its value at the middle.
    static double Area(double s) {
        // With 15 to the left and 25 to the right, the section's middle lies 5 to the right of the
        // line, along (0.8, -0.6). At s = 0 that is offset (14, 17), where the difference is
        // 2.395, so the area is 40 x 2.395 = 95.8.
        const double x = E0 + 10 + 0.6 * s + 5 * 0.8, y = N0 + 20 + 0.8 * s + 5 * -0.6;
        return 40 * (Ground(x, y) - Design(x, y));
    }
};

TEST(SectionsCommand, TwoPlanesGiveExactAreasAndEndAreasEqualTheCorridorsVolume) {
    TwoPlanes in;
    const std::string csv = (in.dir / "sections.csv").string();
    const HostRun ran = CallHost({"sections", in.ground, in.design, "--alignment", in.alignment, "--every", "20",
                                  "--left", "15", "--right", "25", "-o", csv});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto rows = Csv(ReadBytes(csv));
    // The header and the six stations 0, 20, 40, 60, 80 and 100; the end of the line is itself a
    // station.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"chainage", "x", "y", "cut_area", "fill_area", "cut", "fill",
                                                 "total_cut", "total_fill", "mass_haul"}));
    double total = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double s = 20.0 * double(i - 1);
        ExpectNear(std::stod(rows[i][0]), s, 1e-9, "chainage");
        ExpectNear(std::stod(rows[i][1]), E0 + 10 + 0.6 * s, 1e-6, "x");
        ExpectNear(std::stod(rows[i][2]), N0 + 20 + 0.8 * s, 1e-6, "y");
        ExpectNear(std::stod(rows[i][3]), TwoPlanes::Area(s), 1e-6, "cut area at " + rows[i][0]);
        ExpectNear(std::stod(rows[i][4]), 0, 1e-9, "fill area");
        // The average end area method: the mean of two neighbouring areas times their spacing of
        // 20. The first station has nothing behind it and adds nothing, so its running total is 0.
        if (i > 1) total += (TwoPlanes::Area(s - 20) + TwoPlanes::Area(s)) / 2 * 20;
        ExpectNear(std::stod(rows[i][7]), total, 1e-5, "running cut");
        // Without fill, the mass haul runs equal to the total cut.
        ExpectNear(std::stod(rows[i][9]), total, 1e-5, "mass haul");
    }
    // The mean of a linear area is its value halfway, here 131.8 at chainage 50, which gives
    // 13180. For the same reason the end-area sum has no error in this case and must agree with
    // the exact corridor volume.
    const double volume = 100 * TwoPlanes::Area(50);  // the areas linear in chainage
    ExpectNear(After(ran.out, "end areas: cut "), volume, 1e-3, "end-area total");
    ExpectNear(After(ran.out, "exact within the corridor: cut "), volume, 1e-3, "exact corridor volume");
}

TEST(SectionsCommand, WritesItsSheetAndLandXmlCrossSections) {
    TwoPlanes in;
    const std::string dxf = (in.dir / "s.dxf").string(), xml = (in.dir / "s.xml").string();
    const std::string svg = (in.dir / "s.svg").string();
    ASSERT_EQ(CallHost({"sections", in.ground, in.design, "--alignment", in.alignment, "--every", "20", "--width",
                        "30", "-o", dxf, "--svg", svg, "--scale", "500"})
                  .code,
              HostSucceeded);
    const std::string drawing = ReadBytes(dxf);
    // In DXF, group code 8 carries an entity's layer name on the next line, so the pattern matches
    // entities on that layer and not mere mentions of the name. Six is one for each station; a
    // layer may well hold several entities per section.
    for (const char* layer : {"SECTION_GROUND", "SECTION_DESIGN", "SECTION_GRID", "SECTION_TEXT"})
        EXPECT_GE(testing::Occurrences(drawing, std::string("\r\n8\r\n") + layer + "\r\n"), 6) << layer;
    EXPECT_NE(drawing.find("station 0+100.000"), std::string::npos);
    EXPECT_NE(drawing.find("scale 1:500"), std::string::npos);
    const std::string sheet = ReadBytes(svg);
    EXPECT_EQ(testing::XmlProblem(sheet), "");
    EXPECT_EQ(testing::Occurrences(sheet, "class=\"section-ground\""), 6);
    // Station 35 is no multiple of a step, so this run also shows that listed stations are taken
    // as given.
    ASSERT_EQ(CallHost({"sections", in.ground, in.design, "--alignment", in.alignment, "--stations", "0,35,100",
                        "--width", "30", "-o", xml})
                  .code,
              HostSucceeded);
    const std::string land = ReadBytes(xml);
    // The trailing space keeps CrossSectSurf and any longer element name out of the count.
    EXPECT_EQ(testing::Occurrences(land, "<CrossSect "), 3);
    EXPECT_EQ(testing::Occurrences(land, "</CrossSect>"), 3);
    EXPECT_NE(land.find("<CrossSect sta=\"35\""), std::string::npos);
    // Three stations with two surfaces each, the ground and the design.
    EXPECT_EQ(testing::Occurrences(land, "<CrossSectSurf name="), 6);
    // The ground's section at station 0 from offset -15 to 15, heights on its plane.
    ExpectNear(TwoPlanes::Ground(E0 + 10 - 12, N0 + 20 + 9), 100.25, 1e-12, "the closed form");
    EXPECT_NE(land.find("<CrossSect sta=\"0\" desc=\"cut area "), std::string::npos);
    // Offsets to the left are negative. Fifteen to the left of the start is (10 - 12, 20 + 9) =
    // (-2, 29) from the origin, where the ground is 100 - 0.04 + 0.29 = 100.25.
    EXPECT_NE(land.find("<PntList2D>-15 100.25 "), std::string::npos);
}

TEST(SectionsCommand, AnEmbankmentOnLevelGroundGivesItsTrapezoid) {
    ExchangeDir dir;
    // Level ground at 100; an embankment along x at y = N0 + 50: a top 10
    // wide at 103, sides at 1:2 down to the ground 22 wide.
    const double yc = N0 + 50;
    // Pairs of offset from the axis and height. Each side drops 3 over a width of 6, and beyond 11
    // the design coincides with the ground, so the parts of the 40 wide section outside the
    // embankment must count as neither cut nor fill.
    const std::vector<std::pair<double, double>> across = {{-30, 100}, {-11, 100}, {-5, 103},
                                                           {5, 103},   {11, 100},  {30, 100}};
    std::string design;
    for (std::size_t k = 1; k < across.size(); ++k) {
        const double y1 = yc + across[k - 1].first, y2 = yc + across[k].first;
        const double z1 = across[k - 1].second, z2 = across[k].second;
        // Each strip between two neighbouring breaks is a rectangle 100 long, split into two
        // triangles. Edges thus run along every break line, and the trapezoid is met exactly.
        design += Row({E0, y1, z1, E0 + 100, y1, z1, E0 + 100, y2, z2});
        design += Row({E0, y1, z1, E0 + 100, y2, z2, E0, y2, z2});
    }
    WriteBytes(dir / "design.txt", design);
    WriteBytes(dir / "ground.txt", PlaneTriangles(4, 25, E0, N0, [](double, double) { return 100.0; }));
    WriteBytes(dir / "line.txt", LineRows({{{E0 + 10, yc}, {E0 + 90, yc}}}));
    const std::string csv = (dir / "s.csv").string();
    const HostRun ran =
        CallHost({"sections", (dir / "ground.txt").string(), (dir / "design.txt").string(), "--alignment",
                  (dir / "line.txt").string(), "--every", "20", "--width", "40", "-o", csv});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto rows = Csv(ReadBytes(csv));
    ASSERT_EQ(rows.size(), 6u);
    // Top 10, foot 22 and height 3 give 16 x 3 = 48.
    const double trapezoid = (10 + 22) / 2.0 * 3;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ExpectNear(std::stod(rows[i][3]), 0, 1e-9, "cut area");
        ExpectNear(std::stod(rows[i][4]), trapezoid, 1e-6, "fill area");
    }
    // The label includes the zero cut, so finding it already checks that value. The line is 80
    // long: 48 x 80 = 3840.
    ExpectNear(After(ran.out, "; exact within the corridor: cut 0.000, fill "), trapezoid * 80, 1e-3, "exact fill");
    EXPECT_NE(ran.out.find("end areas: cut 0.000, fill 3840.000;"), std::string::npos) << ran.out;
}

TEST(SectionsCommand, NamesTheStationsWhoseSectionsMeetOnATightCurve) {
    TwoPlanes in;
    const std::string bend = (in.dir / "bend.txt").string();
    // The first leg is 50 long and the second turns back by about 163 degrees, so station 50 sits
    // on the bend itself. With 20 to either side, its section runs into the one at station 40.
    WriteBytes(bend, LineRows({{{E0 + 10, N0 + 50}, {E0 + 60, N0 + 50}, {E0 + 20, N0 + 62}}}));
    const HostRun tight =
        CallHost({"sections", in.ground, in.design, "--alignment", bend, "--every", "10", "--width", "40"});
    // Meeting sections are no failure: the job succeeds with a warning, and only the exact volume,
    // which needs a corridor that does not overlap itself, is given as none.
    ASSERT_EQ(tight.code, HostSucceeded) << tight.err;
    EXPECT_NE(tight.err.find("warning: the sections at stations 0+040.000 and 0+050.000 meet inside the corridor"),
              std::string::npos)
        << tight.err;
    EXPECT_NE(tight.out.find("exact within the corridor: none"), std::string::npos) << tight.out;
    const HostRun straight =
        CallHost({"sections", in.ground, in.design, "--alignment", in.alignment, "--every", "10", "--width", "40"});
    EXPECT_EQ(straight.err.find("meet inside"), std::string::npos) << straight.err;
}

TEST(ProfileCommand, CsvRowsAtEveryVertexWithGapsLeftEmpty) {
    ExchangeDir dir;
    // Both surfaces lie on this one plane, so wherever both exist their heights must agree. At
    // chainage 5 along y = N0 + 5 that is 50 + 0.5 + 0.1 = 50.6.
    const Height plane = [](double x, double y) { return 50 + 0.1 * (x - E0) + 0.02 * (y - N0); };
    // The first surface has no ground from x 40 to 60; the second covers all
    // of it with two triangles, its diagonal crossed at chainage 5.
    std::string first = PlaneTriangles(4, 10, E0, N0, plane);
    std::string second = PlaneTriangles(4, 10, E0 + 60, N0, plane);
    // Both patches go into one file, so the command sees a single surface in two separate parts
    // and must report 80 of 100 covered.
    WriteBytes(dir / "first.txt", first + second);
    WriteBytes(dir / "second.txt", PlaneTriangles(1, 100, E0, N0, plane));
    WriteBytes(dir / "line.txt", LineRows({{{E0, N0 + 5}, {E0 + 100, N0 + 5}}}));
    const std::string csv = (dir / "p.csv").string();
    const HostRun ran = CallHost({"profile", (dir / "first.txt").string(), (dir / "second.txt").string(), "--along",
                                  (dir / "line.txt").string(), "-o", csv});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(ran.out.find("in 2 pieces, over 80.000 of 100.000; absent from 40.000 to 60.000"), std::string::npos)
        << ran.out;
    const auto rows = Csv(ReadBytes(csv));
    ASSERT_GE(rows.size(), 4u);
    // Keeps the loop from passing merely because no row falls in the gap. Neither surface has an
    // edge crossing strictly between 40 and 60, so such a row does not come from a vertex.
    bool gapRow = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3u) << i;
        const double c = std::stod(rows[i][0]);
        const double z = plane(E0 + c, N0 + 5);
        ExpectNear(std::stod(rows[i][2]), z, 1e-6, "second at " + rows[i][0]);
        // The bounds are strict: at exactly 40 and 60 the first surface still has its edge, so
        // rows there must carry a height.
        if (c > 40 && c < 60) {
            EXPECT_EQ(rows[i][1], "") << rows[i][0];
            gapRow = true;
        } else {
            ExpectNear(std::stod(rows[i][1]), z, 1e-6, "first at " + rows[i][0]);
        }
    }
    EXPECT_TRUE(gapRow) << "a row in the gap shows it";
    // Every vertex of either profile is a row: the second's at 5.
    EXPECT_NE(ReadBytes(csv).find("\n5,"), std::string::npos);
}

// A cone of 16 sides, radius 20 and height 10, on level ground at 100, at
// projected coordinates; its toe the 16-gon.
struct Cone {
    ExchangeDir dir;
    std::string surface = (dir / "cone.txt").string(), toe = (dir / "toe.txt").string();
    static constexpr int Sides = 16;
    static constexpr double Cx = E0 + 100, Cy = N0 + 100;
    // Vertex i at distance r from the axis. Index 16 closes the ring: the tiny sine left over at 2
    // Pi vanishes when added to Cy, so it lands exactly on vertex 0.
    static std::pair<double, double> At(int i, double r) {
        const double a = 2 * Pi * i / Sides;
        return {Cx + r * std::cos(a), Cy + r * std::sin(a)};
    }
    Cone() {
        std::string file;
        std::vector<std::pair<double, double>> ring;
        for (int i = 0; i < Sides; ++i) {
            const auto [x1, y1] = At(i, 20);
            const auto [x2, y2] = At(i + 1, 20);
            const auto [u1, v1] = At(i, 40);
            const auto [u2, v2] = At(i + 1, 40);
            // One side of the cone from the apex at 110 down to the toe; the next two rows are the
            // level ground between radius 20 and 40. That margin gives the surface some ground
            // outside the toe.
            file += Row({Cx, Cy, 110, x1, y1, 100, x2, y2, 100});
            file += Row({x1, y1, 100, u1, v1, 100, u2, v2, 100});
            file += Row({x1, y1, 100, u2, v2, 100, x2, y2, 100});
            ring.push_back({x1, y1});
        }
        WriteBytes(surface, file);
        WriteBytes(toe, LineRows({ring}));
    }
    // A third of the height times the area of the 16-gon, not of the circle: 3200 sin(22.5
    // degrees) is about 1224.587, so the volume is about 4081.957. A round cone would hold about
    // 4188.790.
    static double Volume() { return 10.0 / 3 * (Sides / 2.0 * 20 * 20 * std::sin(2 * Pi / Sides)); }
};

TEST(StockpileVolume, AConeOnLevelGroundGivesItsVolumeOnEveryBase) {
    Cone cone;
    // The toe's vertices lie at 100, so the lowest, the mean, the fitted plane and the toe's own
    // heights describe the same base and must give one volume. The last case has no toe: the level
    // margin lies on the base and adds nothing.
    const struct {
        std::vector<std::string> options;
        const char* base;
    } cases[] = {
        {{"--boundary", cone.toe, "--base", "lowest"}, "base: the level 100.000, the lowest"},
        {{"--boundary", cone.toe, "--base", "mean"}, "base: the level 100.000, the mean"},
        {{"--boundary", cone.toe, "--base", "plane"},
         "base: the least-squares plane through the toe's 16 vertices"},
        {{"--boundary", cone.toe, "--base", "toe"}, "base: the toe's 16 vertices at the surface's heights"},
        {{"--boundary", cone.toe, "--level", "100"}, "base: the level 100.000 (--level) inside the toe"},
        {{"--level", "100"}, "base: the level 100.000 (--level) under the whole surface"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"volume", cone.surface};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const HostRun ran = CallHost(arguments);
        ASSERT_EQ(ran.code, HostSucceeded) << c.base << ": " << ran.err;
        EXPECT_NE(ran.out.find(c.base), std::string::npos) << ran.out;
        ExpectNear(After(ran.out, "above the base"), Cone::Volume(), 1e-3, c.base);
        ExpectNear(After(ran.out, "below the base"), 0, 1e-3, c.base);
    }
    // A level a metre lower adds the prism under the toe.
    const HostRun lower = CallHost({"volume", cone.surface, "--boundary", cone.toe, "--level", "99"});
    // The prism is one unit high, so its volume equals the toe's area, and the total is about
    // 5306.544. The margin outside the toe now lies above the level too, but the boundary keeps it
    // out.
    const double toeArea = Cone::Sides / 2.0 * 20 * 20 * std::sin(2 * Pi / Cone::Sides);
    ExpectNear(After(lower.out, "above the base"), Cone::Volume() + toeArea, 1e-3, "level 99");
}

TEST(ZonesVolume, ZonesThatTileTheSiteSumToItsExactVolumes) {
    if (!GisExportsBuilt()) GTEST_SKIP() << "built without GDAL: " << GisLibraryDescription();
    TwoPlanes in;
    // Four zones tiling the square the surfaces cover, a closed ring each.
    const double a = E0 - 10, m = E0 + 40, b = E0 + 110, c = N0 - 10, n = N0 + 60, d = N0 + 110;
    const std::string zones = (in.dir / "zones.txt").string();
    // The zones measure 50 x 70, 70 x 70, 50 x 50 and 70 x 50, together the 14400 of the whole
    // square. Unequal sizes make a mixed-up order of zones visible.
    WriteBytes(zones, LineRows({{{a, c}, {m, c}, {m, n}, {a, n}},
                                {{m, c}, {b, c}, {b, n}, {m, n}},
                                {{a, n}, {m, n}, {m, d}, {a, d}},
                                {{m, n}, {b, n}, {b, d}, {m, d}}}));
    const std::string csv = (in.dir / "zones.csv").string(), gis = (in.dir / "zones.geojson").string();
    const HostRun ran = CallHost({"volume", in.ground, in.design, "--zones", zones, "--zones-csv", csv, "-o", gis});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    const auto rows = Csv(ReadBytes(csv));
    ASSERT_EQ(rows.size(), 5u);
    // Lower left and upper right corners, in the same order as the rings above; the CSV's rows are
    // matched to them by position.
    const double boxes[4][4] = {{a, c, m, n}, {m, c, b, n}, {a, n, m, d}, {m, n, b, d}};
    double total = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& [x0, y0, x1, y1] = boxes[k];
        const double x = (x0 + x1) / 2, y = (y0 + y1) / 2;  // the difference is a plane: its mean at the centre
        // For the first zone the centre is at (15, 25), the difference 2.525 and the cut 3500 x
        // 2.525 = 8837.5. The four add up to 46800, which is also 14400 times the 3.25 at the
        // centre of the site.
        const double cut = (x1 - x0) * (y1 - y0) * (TwoPlanes::Ground(x, y) - TwoPlanes::Design(x, y));
        total += cut;
        EXPECT_EQ(rows[k + 1][0], std::to_string(k + 1));
        ExpectNear(std::stod(rows[k + 1][1]), cut, 1e-5, "zone cut");
        ExpectNear(std::stod(rows[k + 1][2]), 0, 1e-9, "zone fill");
        // The ground is above the design throughout, so the cut area is the full area of the zone.
        ExpectNear(std::stod(rows[k + 1][4]), (x1 - x0) * (y1 - y0), 1e-6, "zone cut area");
    }
    ExpectNear(After(ran.out, "sum of the zones: cut "), total, 1e-3, "sum");
    ExpectNear(After(ran.out, "the whole overlap (exact): cut "), total, 1e-3, "whole");
    const std::string written = ReadBytes(gis);
    EXPECT_EQ(testing::Occurrences(written, "\"Polygon\""), 4);
    EXPECT_EQ(testing::Occurrences(written, "\"fill_area\""), 4);
}

TEST(EarthworksCommands, RefuseWhatCannotBeMeasured) {
    TwoPlanes in;
    Cone cone;
    const std::string off = (in.dir / "off.txt").string(), flat = (in.dir / "flat.txt").string();
    // The first two vertices lie on the cone's surface, at radius 0 and 30. The third is about 58
    // from the axis, beyond the surface's rim at 40, and has no height there.
    WriteBytes(off, LineRows({{{Cone::Cx, Cone::Cy}, {Cone::Cx + 30, Cone::Cy}, {Cone::Cx + 50, Cone::Cy + 30}}}));
    // Three vertices on one straight line, a ring that encloses no area.
    WriteBytes(flat, LineRows({{{Cone::Cx, Cone::Cy}, {Cone::Cx + 5, Cone::Cy}, {Cone::Cx + 10, Cone::Cy}}}));
    const std::string point = (in.dir / "point.txt").string();
    WriteBytes(point, LineRows({{{E0 + 20, N0 + 20}, {E0 + 20, N0 + 20}}}));
    const std::vector<std::string> sections = {"sections", in.ground, in.design};
    // Takes the base command by value, so each case extends its own copy and the shared one stays
    // as it was.
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Missing, conflicting or unsuitable options end in HostBadUsage, and so does station 150 on a
    // line only 100 long. Input shapes that cannot be measured, such as a line without length or a
    // toe off the surface, end in HostFailed.
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string message;
    } cases[] = {
        {with(sections, {"--every", "20", "--width", "30"}), HostBadUsage, "sections needs --alignment LINE"},
        {with(sections, {"--alignment", in.alignment, "--every", "20", "--width", "0"}), HostBadUsage,
         "--width needs a positive number, not \"0\""},
        {with(sections, {"--alignment", in.alignment, "--every", "20", "--left", "-1", "--right", "5"}),
         HostBadUsage, "--left needs a number of at least 0"},
        {with(sections, {"--alignment", in.alignment, "--width", "30"}), HostBadUsage,
         "sections needs one of --every D and --stations"},
        {with(sections, {"--alignment", in.alignment, "--stations", "0,150", "--width", "30"}), HostBadUsage,
         "--stations: 150 lies off the alignment"},
        {with(sections, {"--alignment", in.alignment, "--every", "20", "--width", "30", "-o", "s.shp"}),
         HostBadUsage, "-o of sections takes .csv, .dxf or .xml"},
        {with(sections, {"--alignment", point, "--every", "20", "--width", "30"}), HostFailed,
         "the alignment has no length"},
        {{"profile", in.ground}, HostBadUsage, "profile needs --along LINE"},
        {{"volume", cone.surface, "--boundary", off, "--base", "lowest"},
         HostFailed,
         "the toe's vertex 3 at (512150, 5712130) lies off"},
        {{"volume", cone.surface, "--boundary", flat, "--base", "plane"}, HostFailed, "crosses itself"},
        {{"volume", cone.surface, "--base", "lowest"}, HostBadUsage, "--base goes with --boundary TOE"},
        {{"volume", cone.surface, "--boundary", cone.toe, "--base", "highest"},
         HostBadUsage,
         "--base takes lowest, mean, plane or toe"},
        {{"volume", cone.surface, cone.surface, "--level", "100"},
         HostBadUsage,
         "a stockpile's volume takes one surface"},
        {{"volume", in.ground, in.design, "--zones-csv", "z.csv"},
         HostBadUsage,
         "--zones-csv goes with --zones FILE"},
        {{"volume", in.ground, in.design, "--zones", cone.toe, "-o", "z.tif"},
         HostBadUsage,
         "-o of volume --zones takes .gpkg, .geojson, .json or .shp"},
    };
    for (const auto& c : cases) {
        // The exit code and a piece of the message are checked together, so a case refused for
        // some other reason does not pass.
        const HostRun ran = CallHost(c.arguments);
        EXPECT_EQ(ran.code, c.code) << c.message << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

TEST(EarthworksCommands, AFailedJobLeavesTheUsersFilesAsTheyWere) {
    if (!GisExportsBuilt()) GTEST_SKIP() << "built without GDAL: " << GisLibraryDescription();
    TwoPlanes in;
    Cone cone;
    const std::string point = (in.dir / "point.txt").string();
    WriteBytes(point, LineRows({{{E0 + 20, N0 + 20}, {E0 + 20, N0 + 20}}}));
    const std::string bad = (in.dir / "bad.txt").string();  // a zone of two vertices encloses nothing
    WriteBytes(bad, LineRows({{{E0, N0}, {E0 + 10, N0}}}));
    // Each output path is filled beforehand, since only an existing file can show that a failed
    // job opened and emptied it.
    for (const char* name : {"s.csv", "s.dxf", "s.svg", "z.csv", "z.geojson"}) WriteBytes(in.dir / name, "mine\n");
    const auto file = [&](const char* name) { return (in.dir / name).string(); };
    // The arguments are acceptable in each job and the geometry is not, so failure comes only once
    // the input has been read. The first and last name two outputs, and neither may be touched.
    const std::vector<std::vector<std::string>> jobs = {
        {"sections", in.ground, in.design, "--alignment", point, "--every", "20", "--width", "30", "-o",
         file("s.csv"), "--svg", file("s.svg")},
        {"sections", in.ground, "--alignment", point, "--every", "20", "--width", "30", "-o", file("s.dxf")},
        {"volume", in.ground, in.design, "--zones", bad, "--zones-csv", file("z.csv"), "-o", file("z.geojson")},
    };
    for (const auto& job : jobs) {
        const HostRun ran = CallHost(job);
        // HostFailed rather than HostBadUsage confirms that the job was not simply turned away for
        // its options, which would prove little about the files.
        EXPECT_EQ(ran.code, HostFailed) << ran.err;
    }
    for (const char* name : {"s.csv", "s.dxf", "s.svg", "z.csv", "z.geojson"})
        EXPECT_EQ(ReadBytes(in.dir / name), "mine\n") << name;
}

}  // namespace
}  // namespace scarpix::host
