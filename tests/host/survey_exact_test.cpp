// Exactness on the values as written: the survey triangulation on the
// decimals of the texts (collinear as written is collinear; no dependence
// on any origin), the exact orientation of doubles, and the check of a
// surface given as triangles (orientation, duplicates, no area, overlaps).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/survey/exact_orient.h"
#include "host/survey/surface_triangles.h"
#include "host/survey/triangulate.h"
#include "host/survey/triangulate_engine.h"
#include "support/survey_generator.h"

namespace scarpix::host::survey {
namespace {

// GTEST_SKIP returns from the function it is expanded in, so this has to be a macro used in the
// body of the test itself; inside a helper function it would leave only the helper and the test
// would run on.
#define SKIP_WITHOUT_CGAL() \
    if (!HaveSurveyTriangulation()) GTEST_SKIP() << "built without CGAL"

// A small deterministic generator (SplitMix64): the state advances by a fixed odd step and the
// result is a mixed copy of it. A seed therefore gives the same sites and triangles in every
// build, and a failure named by its seed can be repeated.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1; n must be positive, since zero would divide by zero. The remainder
    // favours small values slightly, which does not matter here: the largest range asked for is
    // 9e15, against 2^64 states.
    std::int64_t Below(std::int64_t n) { return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n)); }
};

// A point on a lattice of 10^-decimals, as integers of that unit.
struct Site {
    std::int64_t x, y;
};

// The integer of `units` at `decimals` as a person writes it: "-512000.125".
std::string Written(std::int64_t units, int decimals) {
    std::int64_t power = 1;
    for (int i = 0; i < decimals; ++i) power *= 10;
    const std::int64_t magnitude = units < 0 ? -units : units;
    // Adding the power keeps the zeros at the front of the decimals: 5 at 3 decimals becomes 1005
    // and then ".005", where printing 5 alone would give ".5". At 0 decimals the string is just
    // "." and is left out below.
    std::string fraction = std::to_string(power + magnitude % power);  // "1" and the decimals
    fraction[0] = '.';
    return (units < 0 ? std::string("-") : std::string()) + std::to_string(magnitude / power) +
           (decimals > 0 ? fraction : std::string());
}

// Sites written as texts, their doubles read from those texts.
struct WrittenSurvey {
    std::vector<std::array<std::string, 2>> texts;
    SurveyInput input;
};

// The offset is added to the integers before they are written, so a shifted survey has exactly the
// same shape in its decimals, though its doubles round differently. Heights merely cycle through 0
// to 6 and play no part in the plan geometry.
WrittenSurvey Survey(const std::vector<Site>& sites, int decimals, Site offset = {0, 0}) {
    WrittenSurvey survey;
    for (const Site& s : sites) {
        survey.texts.push_back({Written(s.x + offset.x, decimals), Written(s.y + offset.y, decimals)});
    }
    // A second loop, begun once the texts have stopped growing: whatever is taken from these
    // strings for the input cannot be upset by the vector reallocating.
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const auto& t = survey.texts[i];
        survey.input.points.push_back(
            {std::strtod(t[0].c_str(), nullptr), std::strtod(t[1].c_str(), nullptr), static_cast<double>(i % 7)});
        survey.input.texts.push_back({t[0], t[1]});
    }
    return survey;
}

// Twice the signed area of a, b, c, positive when they turn counter-clockwise: (0,0), (1,0), (0,1)
// gives 1. It is exact as long as the products of the differences fit int64, so sites may lie far
// from the origin but must lie near each other.
std::int64_t Cross(Site a, Site b, Site c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Sites on the convex hull's boundary, those between its corners included.
std::size_t HullSites(std::vector<Site> p) {
    std::sort(p.begin(), p.end(), [](Site a, Site b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(), [](Site a, Site b) { return a.x == b.x && a.y == b.y; }), p.end());
    std::vector<Site> hull;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass must not pop what the first one built, so it may only shrink the hull
        // down to the size found here plus one point.
        const std::size_t floor = hull.size();
        // Sites on a side are popped too (the test is <= 0, not < 0), which leaves true corners
        // only; the count below relies on finding the others by itself.
        for (const Site q : p) {
            while (hull.size() >= floor + 2 && Cross(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
            hull.push_back(q);
        }
        // The last point of a pass is the first of the next, so it is dropped here to avoid having
        // it twice. Reversing the sites then makes the second pass build the upper chain from
        // right to left.
        hull.pop_back();
        std::reverse(p.begin(), p.end());
    }
    std::size_t on = 0;
    for (const Site q : p) {
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const Site a = hull[k], b = hull[(k + 1) % hull.size()];
            if (Cross(a, b, q) == 0 && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) &&
                std::min(a.y, b.y) <= q.y && q.y <= std::max(a.y, b.y)) {
                ++on;
                // A corner lies on two sides; stopping at the first counts it once.
                break;
            }
        }
    }
    return on;
}

// The sort is needed because std::unique only merges equal neighbours. Just the length of the
// distinct part is used, so the leftover tail need not be erased.
std::size_t DistinctSites(std::vector<Site> p) {
    std::sort(p.begin(), p.end(), [](Site a, Site b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return static_cast<std::size_t>(
        std::unique(p.begin(), p.end(), [](Site a, Site b) { return a.x == b.x && a.y == b.y; }) - p.begin());
}

// Triangles of the points alone, 2n - 2 - h of them, each counter-clockwise
// and of some area on the sites' integers (the decimals as written).
void ExpectTriangulationOfTheDecimals(const SurveyTin& tin, const std::vector<Site>& sites,
                                      const std::string& what) {
    // A failed ASSERT leaves this helper only, not the test that called it, so callers go on to
    // their own checks afterwards.
    ASSERT_TRUE(tin.ok) << what << ": " << tin.error;
    const std::size_t n = DistinctSites(sites);
    EXPECT_EQ(tin.counts.pointsUsed, n) << what;
    // Euler's count for a full triangulation, with h including the sites between hull corners. A
    // sliver along a side, a hole or a lost point each change the number. Duplicates are taken out
    // of n, as they add no triangle.
    EXPECT_EQ(tin.triangles.size(), 2 * n - 2 - HullSites(sites)) << what;
    for (const auto& t : tin.triangles) {
        // Indices refer to the sites as given, duplicates included, and are checked before the
        // next line uses them to look up a site.
        ASSERT_LT(std::max({t[0], t[1], t[2]}), sites.size()) << what;
        EXPECT_GT(Cross(sites[t[0]], sites[t[1]], sites[t[2]]), 0) << what;
    }
}

// The triangles as index triples, each from its least index, sorted.
std::vector<std::array<std::uint32_t, 3>> Canonical(const SurveyTin& tin) {
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (auto t : tin.triangles) {
        // Rotating, unlike sorting, keeps the direction of the turn: 7, 2, 5 becomes 2, 5, 7 while
        // 5, 2, 7 becomes 2, 7, 5. Two surfaces thus compare equal whatever order their triangles
        // come in, but not when one is turned over.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

TEST(SurveyExact, PointsOnOneLineAsWrittenMakeNoSliver) {
    SKIP_WITHOUT_CGAL();
    // In tenths of a metre: three points on one line in their decimals
    // (512000.1 5712000.1, .2 .2, .3 .3) and two beside it.
    const std::vector<Site> sites{{5120001, 57120001},
                                  {5120002, 57120002},
                                  {5120003, 57120003},
                                  {5119999, 57120005},
                                  {5120001, 57120007}};
    WrittenSurvey survey = Survey(sites, 1);
    const std::vector<Point>& p = survey.input.points;
    // The fault to avoid: their doubles are not on one line.
    ASSERT_NE(Orient2d(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), 0);
    // Dropping the texts leaves the doubles alone, so the decimals have to be recovered from them.
    // The expected result is the same three triangles.
    SurveyInput unwritten = survey.input;
    unwritten.texts.clear();
    SurveyInput padded = survey.input;
    // The same five sites spelled otherwise, including an exponent marked with D: 57120003D-1 is
    // 5712000.3. Only the texts are replaced; the points keep the doubles read from the plain
    // spelling, since strtod does not take a D exponent.
    const std::vector<std::array<std::string, 2>> blanks{{" 512000.10", "5712000.100 "},
                                                         {"512000.200", "5712000.20"},
                                                         {"5.120003E5", "57120003D-1"},
                                                         {"511999.9", "5712000.5"},
                                                         {"512000.1", "5712000.7"}};
    for (std::size_t i = 0; i < blanks.size(); ++i) padded.texts[i] = {blanks[i][0], blanks[i][1]};
    const struct {
        const char* name;
        const SurveyInput& input;
    } cases[] = {{"as written", survey.input},
                 {"without texts (the doubles' shortest)", unwritten},
                 {"written with blanks, trailing zeros and exponents", padded}};
    for (const auto& c : cases) {
        const SurveyTin tin = TriangulateSurvey(c.input);
        ExpectTriangulationOfTheDecimals(tin, sites, c.name);
        // All five sites are on the hull's boundary, the middle one of the line included, so 2 * 5
        // - 2 - 5 = 3. Taken on the doubles the middle site falls just inside, h drops to 4 and a
        // fourth triangle appears: the sliver.
        EXPECT_EQ(tin.triangles.size(), 3u) << c.name;
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Compared with == on purpose: the vertices must carry the very doubles given, not
            // values that went through the decimals and came back nearly equal.
            EXPECT_EQ(tin.vertices[i].at.x, p[i].x) << c.name;
            EXPECT_EQ(tin.vertices[i].at.y, p[i].y) << c.name;
        }
    }
}

// The diamond's four corners and sites drawn from the lattice points inside
// it (some twice): its sides are diagonal, so the points on them lie on
// one line in the decimals and not, in general, in their doubles.
std::vector<Site> DiamondSites(std::size_t count, std::int64_t radius, Site centre, std::uint64_t seed) {
    std::vector<Site> sites{{centre.x - radius, centre.y},
                            {centre.x, centre.y - radius},
                            {centre.x + radius, centre.y},
                            {centre.x, centre.y + radius}};
    Random random{seed};
    while (sites.size() < count) {
        const std::int64_t dx = random.Below(2 * radius + 1) - radius, dy = random.Below(2 * radius + 1) - radius;
        // Draws cover the enclosing square and those outside the diamond are thrown away; about
        // half are kept, for radius 15 some 481 of 961 lattice places.
        if (std::abs(dx) + std::abs(dy) <= radius) sites.push_back({centre.x + dx, centre.y + dy});
    }
    return sites;
}

TEST(SurveyExact, HundredPointsOnALatticeGiveTwoNMinusTwoMinusHTriangles) {
    SKIP_WITHOUT_CGAL();
    // Tenths of a metre, a diamond of 3 m across at projected coordinates.
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const std::vector<Site> sites = DiamondSites(100, 15, {5123455, 57123455}, seed);
        // Guards the fixture: more than 8 means at least five sites lie between the four corners
        // on the diagonal sides. Without them the test would pass without touching the collinear
        // case.
        ASSERT_GT(HullSites(sites), 8u) << "points between the hull's corners";
        const SurveyTin tin = TriangulateSurvey(Survey(sites, 1).input);
        ExpectTriangulationOfTheDecimals(tin, sites, "seed " + std::to_string(seed));
        EXPECT_EQ(tin.counts.duplicates, sites.size() - DistinctSites(sites));
    }
}

TEST(SurveyExact, TinIsTheSameAtAnyWholeOffset) {
    SKIP_WITHOUT_CGAL();
    // Millimetres on a 1 cm lattice of 1 m: many points on one line or one circle.
    std::vector<Site> sites = DiamondSites(2000, 50, {0, 0}, 11);
    // The sites are drawn around zero in centimetres and become millimetres here by the factor 10,
    // so 512000000 stands for 512000 m, to be written with 3 decimals.
    for (Site& s : sites) s = {512000000 + 10 * s.x, 5712000000 + 10 * s.y};
    const WrittenSurvey here = Survey(sites, 3);
    const SurveyTin reference = TriangulateSurvey(here.input);
    ExpectTriangulationOfTheDecimals(reference, sites, "at 512000");
    SurveyInput unwritten = here.input;
    unwritten.texts.clear();
    const WrittenSurvey far = Survey(sites, 3, {1000000000, 1000000000});
    // Moves 512000000 to -512000000 and 5712000000 to -5712000000: the coordinates change sign but
    // the shape is shifted, not mirrored, so the triangles must keep their direction.
    const WrittenSurvey west = Survey(sites, 3, {-1024000000, -11424000000});
    const struct {
        const char* name;
        const SurveyInput& input;
    } cases[] = {{"without texts", unwritten},
                 {"1000000 m farther", far.input},
                 {"at negative coordinates", west.input}};
    for (const auto& c : cases) {
        const SurveyTin tin = TriangulateSurvey(c.input);
        ASSERT_TRUE(tin.ok) << c.name << ": " << tin.error;
        // A strong demand on a lattice: four sites on one circle can be cut along either diagonal
        // and both are Delaunay, so equality also requires that such ties are settled alike at
        // every offset.
        EXPECT_EQ(Canonical(tin), Canonical(reference)) << c.name;
        EXPECT_EQ(tin.counts.duplicates, reference.counts.duplicates) << c.name;
    }
}

// A 4 x 4 grid: 18 triangles, the 16 points their corners, at any scale.
TEST(SurveyExact, FramesOfEveryScaleTriangulateAGrid) {
    SKIP_WITHOUT_CGAL();
    // Points are laid down x by x, four y values for each, so point 1 is the neighbour of point 0
    // in y and point 4 its neighbour in x. The edge lengths further down depend on this order.
    const auto grid = [](const std::vector<std::string>& xs, const std::vector<std::string>& ys) {
        WrittenSurvey survey;
        for (const std::string& x : xs) {
            for (const std::string& y : ys) survey.texts.push_back({x, y});
        }
        for (const auto& t : survey.texts) {
            survey.input.points.push_back(
                {std::strtod(t[0].c_str(), nullptr), std::strtod(t[1].c_str(), nullptr), 1});
            survey.input.texts.push_back({t[0], t[1]});
        }
        return survey;
    };
    // At 12 decimals 5712003 is about 5.7e18 units, still under the int64 limit of about 9.2e18; a
    // thirteenth decimal would make it ten times as large. All values share this fraction, so
    // rounding moves them alike and the grid stays a grid.
    const std::string fraction = ".123456789012345678";
    WrittenSurvey cases[] = {
        grid({"-512003.75", "-512002.5", "-512001.25", "-512000"}, {"-0.5", "0", "0.5", "1"}),
        // 18 decimals at projected coordinates leave int64: rounded to 12, still on lines.
        grid({"512000" + fraction, "512001" + fraction, "512002" + fraction, "512003" + fraction},
             {"5712000" + fraction, "5712001" + fraction, "5712002" + fraction, "5712003" + fraction}),
        // Beyond int64 at any decimals: the doubles as they are.
        grid({"1e19", "1.001e19", "1.002e19", "1.003e19"}, {"0", "1e15", "2e15", "3e15"}),
    };
    for (WrittenSurvey& c : cases) {
        const std::string what = c.texts.front()[0];
        const SurveyTin tin = TriangulateSurvey(c.input);
        ASSERT_TRUE(tin.ok) << what << ": " << tin.error;
        EXPECT_EQ(tin.triangles.size(), 18u) << what;
        EXPECT_EQ(tin.counts.pointsUsed, 16u) << what;
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(tin.vertices[i].at.x, c.input.points[i].x) << what;
            EXPECT_EQ(tin.vertices[i].at.y, c.input.points[i].y) << what;
        }
        const double stepY = std::fabs(c.input.points[1].y - c.input.points[0].y);
        const double stepX = std::fabs(c.input.points[4].x - c.input.points[0].x);
        // Where both steps are 1 the limit is 1.1, yet the diagonals inside the cells measure
        // about 1.41. All 18 triangles are still expected, because only edges on the outside count
        // against the limit and those are one step long. The tenth of slack absorbs rounding in
        // the steps.
        c.input.maxEdge = 1.1 * std::max(stepX, stepY);
        const SurveyTin kept = TriangulateSurvey(c.input);
        ASSERT_TRUE(kept.ok) << what << ": " << kept.error;
        EXPECT_EQ(kept.triangles.size(), 18u) << what << ": no edge on the outside is longer";
        // Now even the shortest step is over the limit, so each removal exposes further edges that
        // are too long, until none of the 18 triangles is left.
        c.input.maxEdge = 0.9 * std::min(stepX, stepY);
        EXPECT_EQ(TriangulateSurvey(c.input).counts.removedLongEdges, 18u) << what << ": every edge is longer";
    }
}

// The engine keeps a point's place and rebuilds its x and y where this
// gives back the double read from the text; it checks every point, and
// this shows the check passes for the decimals people write.
TEST(SurveyExact, AFrameRebuildsTheDoublesOfTheTextsItWasMadeFrom) {
    Random random{17};
    const struct {
        int decimals;
        std::int64_t spread;  // of the integers, at 10^-decimals
        std::int64_t least;
    } cases[] = {{0, 1000000, -5000},
                 {3, 949000, 0},
                 {3, 3000000000, 512000000},
                 {4, 100000000, -57120000000},
                 {6, 1000000000000, 512000000000},
                 {9, 9000000000000000, -1000000000000},
                 {2, 100, 0}};
    for (const auto& c : cases) {
        // The two origins differ by 7 units so that mixing up the axes would show. It also makes
        // some places on the second axis negative.
        const detail::Frame frame{true, static_cast<std::size_t>(c.decimals), c.least, c.least + 7};
        for (int k = 0; k < 2000; ++k) {
            const std::int64_t units = c.least + random.Below(c.spread);
            std::int64_t power = 1;
            for (int i = 0; i < c.decimals; ++i) power *= 10;
            const std::int64_t magnitude = units < 0 ? -units : units;
            char text[48];
            // The width from the argument pads the decimals with zeros, so 5 at 3 decimals prints
            // as 005. At 0 decimals the remainder is 0 and the text ends in ".0", which reads as
            // the same number.
            std::snprintf(text, sizeof text, "%s%lld.%0*lld", units < 0 ? "-" : "",
                          static_cast<long long>(magnitude / power), c.decimals,
                          static_cast<long long>(magnitude % power));
            const double read = std::strtod(text, nullptr);
            for (std::size_t axis = 0; axis < 2; ++axis) {
                const std::int64_t origin = axis == 0 ? frame.x0 : frame.y0;
                // The conversion is exact: the widest spread, 9e15 units, stays just below 2^53,
                // about 9.007e15, up to which a double holds every integer.
                const double place = static_cast<double>(units - origin);
                const double rebuilt = detail::RebuiltCoordinate(frame, place, axis);
                // Bits are compared because == would take -0.0 for 0.0, and zero does occur in the
                // ranges that start below it.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(rebuilt), std::bit_cast<std::uint64_t>(read))
                    << text << " at " << c.decimals << " decimals";
            }
        }
    }
}

TEST(ExactOrient, DecidesTheSignOfTheDoublesExactly) {
    // The spacing of doubles here is 2^-34, as 512000.5 lies between 2^18 and 2^19. Moving c left
    // by one such step from the line through (512000, 5712000) and (512001, 5712001) gives a
    // determinant of 0.5 - (0.5 - ulp) = ulp, barely positive.
    const double ulp = std::nextafter(512000.5, 1e9) - 512000.5;
    const struct {
        const char* name;
        std::array<double, 6> abc;
        int sign;
    } cases[] = {
        {"counter-clockwise", {0, 0, 1, 0, 0, 1}, 1},
        {"clockwise", {0, 0, 0, 1, 1, 0}, -1},
        {"on one line at projected coordinates", {512000, 5712000, 512000.5, 5712000.5, 512001.25, 5712001.25}, 0},
        {"two at one place", {512000.1, 5712000.1, 512000.1, 5712000.1, 1, 2}, 0},
        {"one ulp left of a line", {512000, 5712000, 512001, 5712001, 512000.5 - ulp, 5712000.5}, 1},
        {"one ulp right of a line", {512000, 5712000, 512001, 5712001, 512000.5 + ulp, 5712000.5}, -1},
        {"decimals on one line, not their doubles",
         {512000.1, 5712000.1, 512000.2, 5712000.2, 512000.3, 5712000.3},
         -1},
    };
    for (const auto& c : cases) {
        const auto& p = c.abc;
        EXPECT_EQ(Orient2d(p[0], p[1], p[2], p[3], p[4], p[5]), c.sign) << c.name;
        // Starting the same turn at another corner must not change the sign and swapping two
        // points must negate it. This catches rounding that depends on which point the differences
        // are taken from.
        EXPECT_EQ(Orient2d(p[2], p[3], p[4], p[5], p[0], p[1]), c.sign) << c.name << ", turned";
        EXPECT_EQ(Orient2d(p[0], p[1], p[4], p[5], p[2], p[3]), -c.sign) << c.name << ", reversed";
    }
}

// The sign of a * b - c * d, exactly, for any int64 (products by 32-bit halves).
int SignOfDifference(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const auto sign = [](std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    const auto magnitude = [](std::int64_t v) {
        // Negating as unsigned is defined for the least int64 as well, whose magnitude 2^63 has no
        // signed counterpart.
        return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    };
    const auto product = [](std::uint64_t x, std::uint64_t y) {
        const std::uint64_t x0 = x & 0xffffffffu, x1 = x >> 32, y0 = y & 0xffffffffu, y1 = y >> 32;
        const std::uint64_t low = x0 * y0, across = x0 * y1, down = x1 * y0;
        // Sums at most three values below 2^32, so it cannot overflow. Its upper half is the carry
        // into the high word and its lower half the upper part of the low word.
        const std::uint64_t middle = (low >> 32) + (across & 0xffffffffu) + (down & 0xffffffffu);
        return std::pair<std::uint64_t, std::uint64_t>{x1 * y1 + (across >> 32) + (down >> 32) + (middle >> 32),
                                                       (middle << 32) | (low & 0xffffffffu)};
    };
    // Products of different sign are settled without multiplying. Otherwise the magnitudes decide,
    // compared high word first by the pair, and s turns the answer round for negatives: -6 against
    // -4 has the larger magnitude 6, so the result is -1.
    const int s = sign(a) * sign(b), t = sign(c) * sign(d);
    if (s != t) return s > t ? 1 : -1;
    const auto p = product(magnitude(a), magnitude(b)), q = product(magnitude(c), magnitude(d));
    return s * (p < q ? -1 : (p == q ? 0 : 1));
}

// u and v with x * v - y * u = gcd(x, y), for x, y > 0.
std::array<std::int64_t, 3> Bezout(std::int64_t x, std::int64_t y) {
    std::int64_t r0 = x, r1 = y, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        // The pair is built from the old values before either variable is assigned, so r1 can be
        // read on both sides without a temporary.
        std::tie(r0, r1) = std::pair{r1, r0 - q * r1};
        std::tie(s0, s1) = std::pair{s1, s0 - q * s1};
        std::tie(t0, t1) = std::pair{t1, t0 - q * t1};
    }
    return {-t0, s0, r0};  // x * s0 + y * t0 = r0
}

TEST(ExactOrient, DecidesPointsNearOneLineAsIntegersDo) {
    // Every double a multiple of 2^-30 near (512000.1, 5712000.7), the
    // differences some 2^34 of those units; the third point off the line
    // through the first two by k times the least integer step there is
    // (Bezout): a determinant of k * gcd, beside products near 2^68, where
    // floating point gets the sign wrong or 0. The determinant on the
    // differences' integers (exact) decides.
    const double unit = std::ldexp(1.0, -30);
    const double ax = 512000.1, ay = 5712000.7;
    Random random{5};
    int signs[3] = {0, 0, 0};
    for (int n = 0; n < 40000; ++n) {
        const std::int64_t dx = (std::int64_t{1} << 33) + random.Below(std::int64_t{1} << 33);
        const std::int64_t dy = 1 + random.Below(std::int64_t{1} << 34);
        const auto [u, v, g] = Bezout(dx, dy);
        // Even rounds take k from -2 to 2, which yields enough exact zeros; odd rounds take it
        // from -65536 to 65535, still tiny beside products near 2^68.
        const std::int64_t k = n % 2 == 0 ? random.Below(5) - 2 : random.Below(1 << 17) - (1 << 16);
        // Reduces k * u into 0 to dx - 1 and takes the same multiple of (dx, dy) off both parts,
        // so c stays near a. The determinant is untouched: dx * ey - dy * ex = k * (dx * v - dy *
        // u) = k * g.
        const std::int64_t ex = ((k * u) % dx + dx) % dx, q = (k * u - ex) / dx, ey = k * v - q * dy;
        // Slides c by a whole b - a backwards, not at all or forwards along the line, which leaves
        // the determinant as it is but varies where c lies.
        const std::int64_t t = random.Below(3) - 1;
        const double bx = ax + static_cast<double>(dx) * unit, by = ay + static_cast<double>(dy) * unit;
        const double cx = ax + static_cast<double>(t * dx + ex) * unit;
        const double cy = ay + static_cast<double>(t * dy + ey) * unit;
        const auto units = [unit](double d) { return static_cast<std::int64_t>(d / unit); };
        // Computed from the doubles actually passed to Orient2d, not from dx and ex, so a rounding
        // in building the points could not go unnoticed. The next assertion confirms that the sign
        // is the one k was chosen for.
        const int expected = SignOfDifference(units(bx - ax), units(cy - ay), units(by - ay), units(cx - ax));
        ASSERT_EQ(expected, k > 0 ? 1 : (k < 0 ? -1 : 0)) << n << ": the fixture, det " << k * g;
        ASSERT_EQ(Orient2d(ax, ay, bx, by, cx, cy), expected) << n << ": det " << k * g;
        ASSERT_EQ(Orient2d(cx, cy, ax, ay, bx, by), expected) << n << ": det " << k * g;
        ++signs[expected + 1];
    }
    // Makes sure each answer was really put to the test. Zeros are the rarest: k is 0 in about a
    // fifth of the 20000 even rounds, some 4000.
    EXPECT_GT(std::min({signs[0], signs[1], signs[2]}), 3000);
}

TEST(ExactOrient, DecidesPointsJustOffTheDiagonalWhereDifferencesRound) {
    // a = (p, p) and b = (q, q) on the line y = x, c = (r, r') a few ulps
    // off it: the determinant is (r' - r)(q - p) exactly, while p - r and
    // the like round (p near 0, r at projected coordinates).
    Random random{8};
    const auto draw = [&random] {
        // Magnitudes run from 2^-10 to 2^29, so p, q and r often differ by many binary orders and
        // their differences cannot be held exactly.
        const double magnitude = std::ldexp(1.0, static_cast<int>(random.Below(40)) - 10);
        return magnitude * (1 + static_cast<double>(random.Below(1 << 30)) / (1 << 30));
    };
    int signs[3] = {0, 0, 0};
    for (int n = 0; n < 20000; ++n) {
        const double p = draw(), q = draw(), r = draw();
        double off = r;
        const std::int64_t steps = random.Below(5) - 2;
        // Moves by whole neighbouring doubles, so the offset is the smallest there is at the size
        // of r. As r is at least 2^-10, two steps towards zero never reach it.
        for (std::int64_t k = 0; k < std::abs(steps); ++k) off = std::nextafter(off, steps > 0 ? HUGE_VAL : 0.0);
        const int expected = (q > p ? 1 : (q < p ? -1 : 0)) * (steps > 0 ? 1 : (steps < 0 ? -1 : 0));
        ASSERT_EQ(Orient2d(p, p, q, q, r, off), expected) << p << " " << q << " " << r << " " << steps;
        // Across the diagonal the turn reverses.
        ASSERT_EQ(Orient2d(p, p, q, q, off, r), -expected) << p << " " << q << " " << r << " " << steps;
        ++signs[expected + 1];
    }
    EXPECT_GT(std::min({signs[0], signs[1], signs[2]}), 3000);
}

using Tri = Triangle<double>;

// Swaps two corners, which reverses the turn but keeps the corners and heights; Turned only starts
// at another corner and keeps the turn.
Tri Reversed(const Tri& t) { return {t.p1, t.p3, t.p2}; }
Tri Turned(const Tri& t) { return {t.p2, t.p3, t.p1}; }
Tri Shifted(const Tri& t, double dx, double dy) {
    return {{t.p1.x + dx, t.p1.y + dy, t.p1.z},
            {t.p2.x + dx, t.p2.y + dy, t.p2.z},
            {t.p3.x + dx, t.p3.y + dy, t.p3.z}};
}

// Applies a flip as CheckTriangles reports it, so a kept triangle can be looked at
// counter-clockwise.
Tri Oriented(const Tri& t, bool flip) { return flip ? Reversed(t) : t; }

// The triangle must be counter-clockwise; for a clockwise one no point passes. Points on an edge
// or corner are not inside, in keeping with triangles that merely touch.
bool StrictlyInside(const Corner<double>& p, const Tri& t) {
    return Orient2d(t.p1.x, t.p1.y, t.p2.x, t.p2.y, p.x, p.y) > 0 &&
           Orient2d(t.p2.x, t.p2.y, t.p3.x, t.p3.y, p.x, p.y) > 0 &&
           Orient2d(t.p3.x, t.p3.y, t.p1.x, t.p1.y, p.x, p.y) > 0;
}

// Every kept triangle counter-clockwise once flipped as said; where an
// overlap is found, its point inside both.
void ExpectConsistent(const std::vector<Tri>& triangles, const CheckedTriangles& checked, bool checkAt,
                      const std::string& what) {
    ASSERT_EQ(checked.kept.size(), checked.flipped.size()) << what;
    EXPECT_TRUE(std::is_sorted(checked.kept.begin(), checked.kept.end())) << what;
    for (std::size_t k = 0; k < checked.kept.size(); ++k) {
        const Tri t = Oriented(triangles[checked.kept[k]], checked.flipped[k]);
        EXPECT_EQ(Orient2d(t.p1.x, t.p1.y, t.p2.x, t.p2.y, t.p3.x, t.p3.y), 1) << what << ": kept " << k;
    }
    if (!checked.overlap || !checkAt) return;
    // The overlap names triangles by their index in the input, while the flips are stored by
    // position in the kept list, so the position has to be looked up first. Both triangles of an
    // overlap must be among the kept.
    const auto flipOf = [&](std::size_t i) {
        const auto at = std::find(checked.kept.begin(), checked.kept.end(), i);
        return checked.flipped[static_cast<std::size_t>(at - checked.kept.begin())];
    };
    EXPECT_TRUE(StrictlyInside(checked.at, Oriented(triangles[checked.first], flipOf(checked.first)))) << what;
    EXPECT_TRUE(StrictlyInside(checked.at, Oriented(triangles[checked.second], flipOf(checked.second)))) << what;
}

TEST(SurfaceTriangles, CheckedAsTheyCome) {
    const double x = 512000, y = 5712000;
    const double ulp = std::nextafter(x + 0.5, 1e9) - (x + 0.5);
    const Tri a{{x, y, 1}, {x + 1, y, 2}, {x, y + 1, 3}};               // counter-clockwise
    const Tri b{{x + 1, y, 2}, {x, y + 1, 3}, {x + 1, y + 1, 4}};       // clockwise, across a's long edge
    const Tri corner{{x + 1, y, 2}, {x + 2, y, 0}, {x + 2, y + 1, 0}};  // a's corner only
    const Tri tee{{x + 0.5, y + 0.5, 0}, {x + 1.5, y + 0.5, 0}, {x + 1, y + 1, 0}};  // on a's long edge
    // The overlap with a is deep enough to hold a point well inside both. For the corner one ulp
    // inside, the common part is a sliver about one ulp wide, where no rounded point can be relied
    // on to fall, so that case leaves the place unchecked.
    const Tri fold{{x + 0.25, y + 0.25, 0}, {x + 2, y, 0}, {x + 2, y + 2, 0}};       // over a
    const Tri ulpIn{{x + 0.5 - ulp, y + 0.5, 0}, {x + 1, y, 2}, {x + 1, y + 1, 0}};
    const Tri ulpOut{{x + 0.5 + ulp, y + 0.5, 0}, {x + 1, y, 2}, {x + 1, y + 1, 0}};
    const Tri half{{x + 0.25, y + 0.75, 0},
                   {x + 0.75, y + 0.25, 0},
                   {x + 1, y + 1, 0}};  // on part of a's long edge
    const Tri inside{{x + 0.1, y + 0.1, 0}, {x + 0.3, y + 0.1, 0}, {x + 0.1, y + 0.3, 0}};
    // The outline of a with other heights. It is no duplicate, as the heights differ, and so has
    // to be reported as an overlap.
    const Tri higher{{x, y, 5}, {x + 1, y, 5}, {x, y + 1, 5}};
    const Tri line{{x, y, 0}, {x + 0.5, y + 0.5, 0}, {x + 1.25, y + 1.25, 0}};
    const Tri point{{x, y, 0}, {x, y, 0}, {x + 1, y, 0}};
    const Tri nearlyLine{{x + 0.1, y + 0.1, 0}, {x + 0.2, y + 0.2, 0}, {x + 0.3, y + 0.3, 0}};  // clockwise
    const struct {
        const char* name;
        std::vector<Tri> triangles;
        std::vector<std::size_t> kept;
        std::vector<bool> flipped;
        std::size_t duplicates, flat;
        bool overlap;
        // Indices into the input, compared only where an overlap is expected; the zeros elsewhere
        // are fillers. The pair wanted is the least by first index, then second: in the last case
        // (0, 1), although (1, 2) and (2, 4) overlap as well.
        std::size_t first, second;
        bool checkAt;
    } cases[] = {
        {"a clockwise triangle across a shared edge", {a, b}, {0, 1}, {false, true}, 0, 0, false, 0, 0, true},
        {"a corner shared, a corner on an edge",
         {a, corner, tee},
         {0, 1, 2},
         {false, false, false},
         0,
         0,
         false,
         0,
         0,
         true},
        {"part of an edge shared from outside", {a, half}, {0, 1}, {false, false}, 0, 0, false, 0, 0, true},
        {"a corner one ulp outside", {a, ulpOut}, {0, 1}, {false, false}, 0, 0, false, 0, 0, true},
        {"duplicates in order, turned and reversed",
         {a, b, Turned(a), Reversed(a), Reversed(b)},
         {0, 1},
         {false, true},
         3,
         0,
         false,
         0,
         0,
         true},
        {"no area: on one line, two corners at one place", {line, a, point}, {1}, {false}, 0, 2, false, 0, 0, true},
        {"near one line, not on it in the doubles", {nearlyLine}, {0}, {true}, 0, 0, false, 0, 0, true},
        {"a fold over two triangles", {b, a, fold}, {0, 1, 2}, {true, false, false}, 0, 0, true, 0, 2, true},
        {"one triangle inside another", {Reversed(a), inside}, {0, 1}, {true, false}, 0, 0, true, 0, 1, true},
        {"one place at other heights", {a, Reversed(higher)}, {0, 1}, {false, true}, 0, 0, true, 0, 1, true},
        {"a corner one ulp inside", {a, ulpIn}, {0, 1}, {false, false}, 0, 0, true, 0, 1, false},
        {"the least pair of several",
         {corner, fold, a, a, inside},
         {0, 1, 2, 4},
         {false, false, false, false},
         1,
         0,
         true,
         0,
         1,
         true},
    };
    for (const auto& c : cases) {
        const CheckedTriangles checked = CheckTriangles(c.triangles);
        EXPECT_EQ(checked.kept, c.kept) << c.name;
        EXPECT_EQ(checked.flipped, c.flipped) << c.name;
        EXPECT_EQ(checked.duplicates, c.duplicates) << c.name;
        EXPECT_EQ(checked.flat, c.flat) << c.name;
        EXPECT_EQ(checked.overlap, c.overlap) << c.name;
        if (c.overlap) {
            EXPECT_EQ(checked.first, c.first) << c.name;
            EXPECT_EQ(checked.second, c.second) << c.name;
        }
        ExpectConsistent(c.triangles, checked, c.checkAt, c.name);
    }
}

// A triangulation without CGAL: a grid of jittered nodes (each cell still
// convex), every cell cut along a diagonal of the generator's choice.
std::vector<Tri> JitteredTin(int cells, double x0, double y0, double step, std::uint64_t seed) {
    Random random{seed};
    std::vector<Corner<double>> nodes;
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            const double jx = static_cast<double>(random.Below(601) - 300) / 1000,
                         jy = static_cast<double>(random.Below(601) - 300) / 1000;
            nodes.push_back(
                {x0 + (i + jx) * step, y0 + (j + jy) * step, static_cast<double>(random.Below(1000)) / 100});
        }
    }
    const auto node = [&](int i, int j) { return nodes[static_cast<std::size_t>(i * (cells + 1) + j)]; };
    std::vector<Tri> triangles;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const Corner<double> p = node(i, j), q = node(i + 1, j), r = node(i + 1, j + 1), s = node(i, j + 1);
            // Either cut lists its corners in the cyclic order p, q, r, s, so the choice of
            // diagonal does not reverse a triangle.
            if (random.Below(2) == 0) {
                triangles.push_back({p, q, r});
                triangles.push_back({p, r, s});
            } else {
                triangles.push_back({p, q, s});
                triangles.push_back({q, r, s});
            }
        }
    }
    return triangles;
}

TEST(SurfaceTriangles, ATinShuffledAndHalfReversedHasNoOverlap) {
    std::vector<std::pair<std::string, std::vector<Tri>>> surfaces{
        {"a jittered grid at projected coordinates", JitteredTin(40, 512345.678, 5712345.678, 2.5, 3)}};
    // An if rather than a skip, so that the jittered grid is still checked when there is no
    // triangulation to draw on.
    if (HaveSurveyTriangulation()) {
        SurveyInput input;
        input.points = testing::HillSurvey(2000, 512000, 5712000, 300, 4);
        const SurveyTin tin = TriangulateSurvey(input);
        ASSERT_TRUE(tin.ok) << tin.error;
        std::vector<Tri> triangles;
        for (const auto& t : tin.triangles) {
            triangles.push_back({tin.vertices[t[0]].at, tin.vertices[t[1]].at, tin.vertices[t[2]].at});
        }
        surfaces.emplace_back("a survey's Delaunay triangulation", triangles);
    }
    for (auto& [name, triangles] : surfaces) {
        Random random{9};
        // A Fisher-Yates shuffle on the test's own generator; std::shuffle may give another order
        // in another standard library.
        for (std::size_t i = triangles.size(); i > 1; --i) {
            std::swap(triangles[i - 1],
                      triangles[static_cast<std::size_t>(random.Below(static_cast<std::int64_t>(i)))]);
        }
        std::vector<bool> reversed(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            reversed[i] = random.Below(2) == 1;
            if (reversed[i]) triangles[i] = Reversed(triangles[i]);
        }
        const CheckedTriangles checked = CheckTriangles(triangles);
        EXPECT_FALSE(checked.overlap) << name << ": " << checked.first << " and " << checked.second;
        ASSERT_EQ(checked.kept.size(), triangles.size()) << name;
        for (std::size_t i = 0; i < triangles.size(); ++i) EXPECT_EQ(checked.kept[i], i) << name;
        // Holds because the triangles were counter-clockwise before half of them were reversed:
        // exactly those and no others must be flipped back.
        EXPECT_EQ(checked.flipped, reversed) << name;
        EXPECT_EQ(checked.duplicates + checked.flat, 0u) << name;

        // Given twice, the second time shifted as a drawing's faces can be: caught, with the place.
        std::vector<Tri> twice = triangles;
        // The shift is small beside the 2.5 m cells, so a shifted triangle mostly covers its own
        // original, and no corner triple matches closely enough to pass as a duplicate.
        for (const Tri& t : triangles) twice.push_back(Shifted(t, 0.3, 0.2));
        const CheckedTriangles doubled = CheckTriangles(twice);
        EXPECT_TRUE(doubled.overlap) << name;
        EXPECT_LT(doubled.first, doubled.second) << name;
        ExpectConsistent(twice, doubled, true, name + ", shifted twice");
        // Given twice exactly: all the second time are duplicates.
        std::vector<Tri> same = triangles;
        for (const Tri& t : triangles) same.push_back(Turned(t));
        const CheckedTriangles duplicated = CheckTriangles(same);
        EXPECT_FALSE(duplicated.overlap) << name;
        EXPECT_EQ(duplicated.duplicates, triangles.size()) << name;
        // The first of two equal triangles is the one kept, so the kept list is the same as for
        // the surface given once.
        EXPECT_EQ(duplicated.kept, checked.kept) << name;
    }
}

// The least overlapping pair by all pairs, literally.
std::pair<std::size_t, std::size_t> LeastOverlapByAllPairs(const std::vector<Tri>& triangles,
                                                           const CheckedTriangles& checked) {
    for (std::size_t m = 0; m < checked.kept.size(); ++m) {
        for (std::size_t n = m + 1; n < checked.kept.size(); ++n) {
            if (InteriorsOverlap(Oriented(triangles[checked.kept[m]], checked.flipped[m]),
                                 Oriented(triangles[checked.kept[n]], checked.flipped[n]))) {
                return {checked.kept[m], checked.kept[n]};
            }
        }
    }
    return {triangles.size(), triangles.size()};
}

TEST(SurfaceTriangles, BucketsFindTheOverlapAllPairsFind) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Random random{seed};
        std::vector<Tri> triangles;
        if (seed % 2 == 0) {
            // Corners on a coarse lattice at projected coordinates: shared
            // corners, shared edges, one line, duplicates and overlaps.
            const auto corner = [&] {
                // Braced lists are evaluated from left to right, so the draws for x and y, and for
                // the three corners below, come in the same order with every compiler. With 12 x
                // 12 places for 120 corners, coincidences are common.
                return Corner<double>{512000 + 0.5 * static_cast<double>(random.Below(12)),
                                      5712000 + 0.5 * static_cast<double>(random.Below(12)), 0};
            };
            for (int k = 0; k < 40; ++k) triangles.push_back({corner(), corner(), corner()});
        } else {
            // A triangulation with a few triangles moved: overlaps far apart.
            triangles = JitteredTin(12, 512000, 5712000, 1, seed);
            for (int k = 0; k < 3; ++k) {
                const auto i = static_cast<std::size_t>(random.Below(static_cast<std::int64_t>(triangles.size())));
                // Moves one corner by 0.8 of a cell in this triangle alone; its neighbours keep
                // the old corner, which tears the shared edges and can push it over them. The same
                // triangle may be drawn more than once.
                triangles[i].p1.x += 0.8;
            }
        }
        const CheckedTriangles checked = CheckTriangles(triangles);
        const std::string what = "seed " + std::to_string(seed);
        const auto least = LeastOverlapByAllPairs(triangles, checked);
        EXPECT_EQ(checked.overlap, least.first < triangles.size()) << what;
        if (checked.overlap) {
            EXPECT_EQ(checked.first, least.first) << what;
            EXPECT_EQ(checked.second, least.second) << what;
        }
        ExpectConsistent(triangles, checked, false, what);
        // Each triangle given must end up in exactly one group: kept, duplicate or without area.
        EXPECT_EQ(checked.kept.size() + checked.duplicates + checked.flat, triangles.size()) << what;
    }
}

}  // namespace
}  // namespace scarpix::host::survey
