// The volume and grid jobs through the tool: closed forms at local and at
// projected coordinates by both methods, the grid sums within their bound
// and closer as the step halves, a DEM of any size, and nodes outside a
// surface counted, drawn grey and never a limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_text.h"
#include "host/files/host_files.h"
#include "host/host_call.h"
#include "host/jobs/host_jobs.h"
#include "host/survey/triangulate.h"
#include "support/survey_generator.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::ReadBytes;
using testing::RunHost;
using testing::WriteBytes;
using Triangles = std::vector<Triangle<double>>;

std::string Text(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A triangle file of nine values a line, the shortest texts of the values.
std::string TriangleFile(const Triangles& triangles) {
    std::string file;
    for (const Triangle<double>& t : triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3})
            file += Text(c.x) + " " + Text(c.y) + " " + Text(c.z) + " ";
        file.back() = '\n';
    }
    return file;
}

// A square from (x0, y0) of the side given as two counter-clockwise
// triangles, each corner at the height z(x, y).
Triangles Square(double x0, double y0, double side, const std::function<double(double, double)>& z) {
    const auto at = [&](double x, double y) { return Corner<double>{x, y, z(x, y)}; };
    const Corner<double> a = at(x0, y0), b = at(x0 + side, y0), c = at(x0 + side, y0 + side), d = at(x0, y0 + side);
    return {{a, b, c}, {a, c, d}};
}

Triangles Level(double x0, double y0, double side, double z) {
    return Square(x0, y0, side, [z](double, double) { return z; });
}

Triangles Shifted(Triangles triangles, double offset) {
    for (Triangle<double>& t : triangles) {
        for (Corner<double>* c : {&t.p1, &t.p2, &t.p3}) c->x += offset, c->y += offset;
    }
    return triangles;
}

struct ClosedForm {
    const char* name;
    Triangles first, second;
    double cut, fill;
    double step;  // the coarser of the two steps tried
};

std::vector<ClosedForm> ClosedForms() {
    std::vector<ClosedForm> cases;
    cases.push_back({"level over level", Level(0, 0, 200, 12.345), Level(0, 0, 200, 10), 93800, 0, 1});
    // d = 0.02 (x - 100) on a 200 m square: a wedge of cut and one of fill.
    cases.push_back({"tilted plane across a level",
                     Square(0, 0, 200, [](double x, double) { return 10 + 0.02 * (x - 100); }),
                     Level(0, 0, 200, 10), 20000, 20000, 2});
    // A pyramid of height 10 on 200 m against the level 4: above it a
    // pyramid of height 6 on 120 m; below it the level's prism less the rest.
    const Corner<double> apex{100, 100, 10};
    const Corner<double> base[4] = {{0, 0, 0}, {200, 0, 0}, {200, 200, 0}, {0, 200, 0}};
    Triangles pyramid;
    for (int k = 0; k < 4; ++k) pyramid.push_back({base[k], base[(k + 1) % 4], apex});
    const double whole = 40000.0 * 10 / 3, top = 14400.0 * 6 / 3;
    cases.push_back(
        {"pyramid against a level", pyramid, Level(-20, -20, 240, 4), top, 4 * 40000 - (whole - top), 2});
    // A 40 x 30 pad, top 12, toe 10, batters 1.5 : 1, against the level 11 beyond it.
    const testing::Pad pad{50, 60, 40, 30, 12, 10, 1.5};
    const double footprint = (40 + 2 * pad.Reach()) * (30 + 2 * pad.Reach());
    const double fill =
        (11 - pad.toe) * footprint - testing::PadVolumeAbove(pad, pad.toe) + testing::PadVolumeAbove(pad, 11);
    cases.push_back({"pad with batters against a level", testing::PadTriangles(pad), Level(0, 0, 200, 11),
                     testing::PadVolumeAbove(pad, 11), fill, 1});
    return cases;
}

JobSettings Settings() {
    JobSettings settings;
    settings.scarpix = SCARPIX_EXECUTABLE;
    return settings;
}

struct Measured {
    GridVolumes grid;
    survey::ExactVolumes exact;
    double bound = 0;
};

Measured Measure(const Triangles& first, const Triangles& second, double step) {
    const Surface a = SurfaceOf(TriangleFile(first), "first.txt", Precision::Single, Settings());
    const Surface b = SurfaceOf(TriangleFile(second), "second.txt", Precision::Single, Settings());
    const VolumeJob job = RunVolume(a, b, std::nullopt, NumberOf(Text(step)), Settings());
    const survey::ExactVolumes exact = ExactVolumeOf(a, b);
    return {job.sums, exact, GridBoundOf(a, b, job, exact)};
}

double Error(const GridVolumes& grid, const survey::ExactVolumes& exact) {
    return std::max(
        {std::fabs(grid.cut - exact.cut), std::fabs(grid.fill - exact.fill), std::fabs(grid.net - exact.net)});
}

TEST(VolumeMethods, MeetTheClosedFormsAtEveryOffset) {
    for (const ClosedForm& c : ClosedForms()) {
        std::vector<Measured> atLocal;
        for (const double offset : {0.0, 1e5, 1e6}) {
            SCOPED_TRACE(std::string(c.name) + " at offset " + Text(offset));
            const double scale = std::max(c.cut, c.fill);
            std::vector<Measured> steps;
            for (const double step : {c.step, c.step / 2}) {
                const Measured m = Measure(Shifted(c.first, offset), Shifted(c.second, offset), step);
                EXPECT_NEAR(m.exact.cut, c.cut, 1e-9 * scale);
                EXPECT_NEAR(m.exact.fill, c.fill, 1e-9 * scale);
                EXPECT_NEAR(m.exact.net, c.cut - c.fill, 1e-9 * scale);
                EXPECT_LE(Error(m.grid, m.exact), m.bound) << "step " << step;
                steps.push_back(m);
            }
            EXPECT_LE(Error(steps[1].grid, steps[1].exact), Error(steps[0].grid, steps[0].exact) + 1e-6);
            if (offset == 0) {
                atLocal = steps;
                continue;
            }
            for (std::size_t k = 0; k < steps.size(); ++k) {
                EXPECT_NEAR(steps[k].exact.net, atLocal[k].exact.net, 1e-9 * scale);
                EXPECT_EQ(FixedDecimal(steps[k].grid.cut, 3), FixedDecimal(atLocal[k].grid.cut, 3));
                EXPECT_EQ(FixedDecimal(steps[k].grid.fill, 3), FixedDecimal(atLocal[k].grid.fill, 3));
            }
        }
    }
}

// 2.345 m over 200 x 200 m is 93,800 m3 to the last digit printed, at a
// coarse and a fine step, at local and at projected coordinates, and at
// heights where single precision holds no millimetres.
TEST(VolumeJob, StatesAUniformCutToTheDigitsPrinted) {
    ExchangeDir dir;
    for (const auto& [offset, low] : {std::pair{0.0, 10.0}, std::pair{1e6, 10.0}, std::pair{1e6, 100.0},
                                      std::pair{0.0, 1500.0}, std::pair{1e6, -412.0}}) {
        SCOPED_TRACE("offset " + Text(offset) + ", heights from " + Text(low));
        WriteBytes(dir / "high.txt", TriangleFile(Shifted(Level(0, 0, 200, low + 2.345), offset)));
        WriteBytes(dir / "low.txt", TriangleFile(Shifted(Level(0, 0, 200, low), offset)));
        for (const char* step : {"1", "0.25"}) {
            const testing::HostRun ran = RunHost({"volume", (dir / "high.txt").string(), (dir / "low.txt").string(),
                                                  "--step", step, "--method", "both"});
            ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
            for (const char* line : {"cut  93800.000   (the first surface above the second), over 40000.000\n",
                                     "fill     0.000   (the first surface below the second), over 0.000\n",
                                     "grid - exact: cut 0.000, fill 0.000, net 0.000\n"}) {
                EXPECT_NE(ran.out.find(line), std::string::npos) << "step " << step << "\n" << ran.out;
            }
        }
    }
}

// A right triangle of legs 100 and 90 against a level square over it: the
// grid tiles the box around the triangle, and no node lies on its long edge.
// The nodes outside count in no volume, are counted and drawn grey, never as
// a limit; the exact fill lies over the triangle's area, 4500.
TEST(VolumeJob, CountsNodesOutsideASurfaceAndDrawsThemGrey) {
    ExchangeDir dir;
    WriteBytes(dir / "ground.txt", TriangleFile(Level(-10, -10, 120, 5)));
    WriteBytes(dir / "design.txt", "0 0 7 100 0 7 0 90 7\n");
    std::size_t inside = 0;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 90; ++j) inside += (i + 0.5) / 100 + (j + 0.5) / 90 < 1 ? 1 : 0;
    }
    const testing::HostRun ran =
        RunHost({"volume", (dir / "ground.txt").string(), (dir / "design.txt").string(), "--step", "1", "--method",
                 "both", "--svg", (dir / "cells.svg").string()});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_NE(ran.out.find("nodes outside a surface: " + std::to_string(9000 - inside) + " "), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("grid method (sums over the nodes):\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("(the first surface below the second), over " + std::to_string(inside) + ".000\n"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("fill  9000.000   (the first surface below the second), over 4500.000\n"),
              std::string::npos)
        << ran.out;
    const std::string svg = ReadBytes(dir / "cells.svg");
    EXPECT_EQ(svg.find("class=\"limit-mark\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"outside\" fill=\"#c8c8c8\""), std::string::npos);
    // The title block states the exact volumes, as the summary does.
    EXPECT_NE(svg.find(">Fill 9000.000 over 4500.000 (below)<"), std::string::npos);
}

// A survey as surveyors have it: 955 points at projected coordinates.
std::string SurveyFile(double x0, double y0) {
    std::string file;
    for (const Corner<double>& p : testing::HillSurvey(955, x0, y0, 300)) {
        file += Text(p.x) + " " + Text(p.y) + " " + Text(p.z) + "\n";
    }
    return file;
}

TEST(VolumeJob, TriangulatesALargeSurveyAndMeetsTheExactVolumeWithinTheBound) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    const JobSettings settings = Settings();
    const Surface survey = SurfaceOf(SurveyFile(512000, 5712000), "survey.csv", Precision::Single, settings);
    ASSERT_EQ(survey.pointCount, 955u);
    const testing::Pad pad{512100, 5712100, 60, 40, 103, 98, 1.5};
    const Surface design =
        SurfaceOf(TriangleFile(testing::PadTriangles(pad)), "pad.txt", Precision::Single, settings);
    const VolumeJob job = RunVolume(survey, design, std::nullopt, std::nullopt, settings);
    const survey::ExactVolumes exact = ExactVolumeOf(survey, design);
    EXPECT_LE(Error(job.sums, exact), GridBoundOf(survey, design, job, exact));
}

// The survey triangulated here, handed to `grid` as triangles: every node of
// a 1 m grid inside the TIN has a height, the TIN's height there.
TEST(GridJob, GivesEveryNodeInsideTheSurveyItsHeight) {
    if (!survey::HaveSurveyTriangulation()) GTEST_SKIP() << survey::MissingSurveyTriangulation();
    survey::SurveyInput input;
    for (const Corner<double>& p : testing::HillSurvey(955, 0, 0, 300)) input.points.push_back(p);
    const survey::SurveyTin tin = survey::TriangulateSurvey(input);
    ASSERT_TRUE(tin.ok) << tin.error;
    Triangles triangles;
    for (const auto& t : tin.triangles) {
        triangles.push_back({tin.vertices[t[0]].at, tin.vertices[t[1]].at, tin.vertices[t[2]].at});
    }
    ExchangeDir dir;
    WriteBytes(dir / "survey.txt", TriangleFile(triangles));
    const testing::HostRun ran =
        RunHost({"grid", (dir / "survey.txt").string(), "--step", "1", "-o", (dir / "dem.xyz").string()});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(ran.out.find("nodes outside the surface: "), std::string::npos) << ran.out;

    std::map<std::pair<long, long>, double> heights;
    for (const Corner<double>& node : ParsePointFile(ReadBytes(dir / "dem.xyz"), "dem.xyz")) {
        heights[{std::lround(node.x), std::lround(node.y)}] = node.z;
    }
    // The grid's nodes lie on whole metres at least half a metre inside the extent.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Triangle<double>& t : triangles) {
        for (const Corner<double>& c : {t.p1, t.p2, t.p3}) {
            minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        }
    }
    const auto onGrid = [&](long x, long y) {
        return double(x) >= minX + 0.5 && double(x) <= maxX - 0.5 && double(y) >= minY + 0.5 &&
               double(y) <= maxY - 0.5;
    };
    std::size_t checked = 0;
    for (const Triangle<double>& t : triangles) {
        const double area = (t.p2.x - t.p1.x) * (t.p3.y - t.p1.y) - (t.p3.x - t.p1.x) * (t.p2.y - t.p1.y);
        const auto lo = [](double a, double b, double c) { return long(std::ceil(std::min({a, b, c}))); };
        const auto hi = [](double a, double b, double c) { return long(std::floor(std::max({a, b, c}))); };
        for (long x = lo(t.p1.x, t.p2.x, t.p3.x); x <= hi(t.p1.x, t.p2.x, t.p3.x); ++x) {
            for (long y = lo(t.p1.y, t.p2.y, t.p3.y); y <= hi(t.p1.y, t.p2.y, t.p3.y); ++y) {
                const auto edge = [&](const Corner<double>& a, const Corner<double>& b) {
                    return ((b.x - a.x) * (double(y) - a.y) - (double(x) - a.x) * (b.y - a.y)) / area;
                };
                const double w1 = edge(t.p2, t.p3), w2 = edge(t.p3, t.p1), w3 = edge(t.p1, t.p2);
                // On an edge either side may take it.
                if (std::min({w1, w2, w3}) < 1e-6 || !onGrid(x, y)) continue;
                ++checked;
                const auto found = heights.find({x, y});
                ASSERT_NE(found, heights.end()) << "no height at (" << x << ", " << y << ")";
                EXPECT_NEAR(found->second, w1 * t.p1.z + w2 * t.p2.z + w3 * t.p3.z, 1e-4);
            }
        }
    }
    EXPECT_GT(checked, 80000u);
}

}  // namespace
}  // namespace scarpix::host
