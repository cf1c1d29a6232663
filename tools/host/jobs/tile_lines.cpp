/*
 * Carries a survey's lines through a plan and applies them to one tile at a time. TileLinesText
 * writes the lines into the plan and ReadTileLines takes them out again, refusing a text without a
 * frame. NearLines files the segments in a grid of cells when it is made, and then tells of a
 * place whether a line passes within reach. AddedVertices triangulates the lines with the points
 * on them alone to find the vertices the lines add. PeeledTriangles works on a tile's finished
 * triangles and says which are removed, and whether the tile could tell.
 */
#include "host/jobs/tile_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "host/base/host_error.h"
#include "host/base/host_text.h"

namespace scarpix::host {

namespace {

// Cells along the longer side of the lines' extent, at most: a segment is filed in the cells it passes.
constexpr double CellsAcross = 1024;
// Frame units a crossing's place may be rounded by, with room to spare.
constexpr double CrossingUnits = 4;

// The key and each number are parted by single spaces and the line ends the record, which is how
// ReadTileLines splits it. A line without points is the key alone and is read back as an empty
// line.
std::string LineText(const char* key, const survey::Polyline& line) {
    std::string text = key;
    for (const survey::Point& p : line)
        text.append(" ")
            .append(ShortestText(p.x))
            .append(" ")
            .append(ShortestText(p.y))
            .append(" ")
            .append(ShortestText(p.z));
    return text + "\n";
}

// Multiplying up from 1 keeps the power exact up to 10^22, the last power of ten a double holds
// exactly.
double PowerOfTen(std::size_t decimals) {
    double power = 1;
    for (std::size_t i = 0; i < decimals; ++i) power *= 10;
    return power;
}

}  // namespace

std::string TileLinesText(const TileLines& lines) {
    std::string text = "maxedge " + ShortestText(lines.maxEdge) + "\nframe " +
                       std::to_string(lines.frame.decimals) + " " + std::to_string(lines.frame.x0) + " " +
                       std::to_string(lines.frame.y0) + "\n";
    for (const survey::Polyline& line : lines.breaklines) text += LineText("breakline", line);
    for (const survey::Polyline& ring : lines.boundaries) text += LineText("ring", ring);
    return text;
}

TileLines ReadTileLines(const std::string& text, const std::string& file) {
    TileLines lines;
    std::istringstream in(text);
    std::string line;
    bool framed = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, word;
        words >> key;
        // Without this record the longest edge stays 0, which TileLines::Cuts counts as no limit.
        if (key == "maxedge" && words >> word) lines.maxEdge = std::strtod(word.c_str(), nullptr);
        if (key == "frame") framed = bool(words >> lines.frame.decimals >> lines.frame.x0 >> lines.frame.y0);
        if (key != "breakline" && key != "ring") continue;
        std::vector<double> values;
        while (words >> word) values.push_back(std::strtod(word.c_str(), nullptr));
        // The line is made before its points are known, so an empty one still takes its place and
        // the order of the lines is kept.
        survey::Polyline& read = (key == "ring" ? lines.boundaries : lines.breaklines).emplace_back();
        // The values go in threes, so six give two points; one or two values left at the end make
        // no point.
        for (std::size_t i = 0; i + 2 < values.size(); i += 3)
            read.push_back({values[i], values[i + 1], values[i + 2]});
    }
    if (!framed) Fail(file + ": the plan's lines are incomplete");
    return lines;
}

NearLines::NearLines(const TileLines& lines) {
    // The box starts inside out, so that the first point sets all four sides.
    survey::Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double largest = 0;
    for (const std::vector<survey::Polyline>* group : {&lines.breaklines, &lines.boundaries}) {
        for (const survey::Polyline& line : *group) {
            const bool ring = group == &lines.boundaries;
            for (std::size_t k = 0; k < line.size(); ++k) {
                const survey::Point& p = line[k];
                box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                       std::max(box.maxY, p.y)};
                largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
                // A ring of four points gives four segments, the last from point 3 back to point 0
                // by the remainder; a breakline of four gives three. A ring of two points is not
                // closed, as that would only file its one segment twice.
                if (k + 1 < line.size() || (ring && line.size() > 2))
                    segments_.push_back({p, line[(k + 1) % line.size()]});
                // A lone point becomes a segment of no length, so that places near it are still
                // found.
                if (line.size() == 1) segments_.push_back({p, p});
            }
        }
    }
    // With no segments there are no columns or rows, and CellOf then finds no cell for any place.
    if (segments_.empty()) return;
    // A few units of the frame, and the rounding of distances at these coordinates.
    reach_ = CrossingUnits / PowerOfTen(lines.frame.decimals) + 1e-14 * largest;
    // The grid begins one reach outside the lines, so that a place just beyond their extent still
    // has a cell.
    x0_ = box.minX - reach_;
    y0_ = box.minY - reach_;
    // At least four reaches, which keeps the side above zero for a single point. It also bounds
    // the search: a place within reach is at most a sixth of a side along the segment from some
    // step and a quarter of a side off it, so its cell is the step's own or one beside it.
    side_ = std::max(std::max(box.maxX - box.minX, box.maxY - box.minY) / CellsAcross, reach_ * 4);
    // One more than the quotient, for the cell the far edge falls in: an extent 2048 wide with a
    // reach of 0.004 has cells of 2, and 2048.008 / 2 rounds down to 1024, the index of the 1025th
    // column.
    columns_ = std::size_t(std::floor((box.maxX + reach_ - x0_) / side_)) + 1;
    rows_ = std::size_t(std::floor((box.maxY + reach_ - y0_) / side_)) + 1;
    cells_.resize(columns_ * rows_);
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        const survey::Point& p = segments_[s][0];
        const survey::Point& q = segments_[s][1];
        // Steps of a third of a cell: every cell within reach of the segment is one of the steps' neighbours.
        const double steps = std::ceil(std::hypot(q.x - p.x, q.y - p.y) / (side_ / 3));
        // Both ends are visited: a length of 9 with cells of 3 takes 9 steps and 10 places. A
        // segment of no length takes the one place at t = 0, where f must not be divided out.
        for (double t = 0; t <= steps; ++t) {
            const double f = steps > 0 ? t / steps : 0;
            const double x = p.x + f * (q.x - p.x), y = p.y + f * (q.y - p.y);
            const auto i = std::int64_t(std::floor((x - x0_) / side_));
            const auto j = std::int64_t(std::floor((y - y0_) / side_));
            for (std::int64_t b = j - 1; b <= j + 1; ++b) {
                for (std::int64_t a = i - 1; a <= i + 1; ++a) {
                    // Compared as signed numbers, since a neighbour of the first column is -1 and
                    // would turn into a huge index once cast.
                    if (a < 0 || b < 0 || a >= std::int64_t(columns_) || b >= std::int64_t(rows_)) continue;
                    std::vector<std::uint32_t>& cell = cells_[std::size_t(b) * columns_ + std::size_t(a)];
                    // The segments are filed in rising order, so if this one is in the cell
                    // already it is the last entry.
                    if (cell.empty() || cell.back() != s) cell.push_back(std::uint32_t(s));
                }
            }
        }
    }
}

std::size_t NearLines::CellOf(double x, double y) const {
    const double i = std::floor((x - x0_) / side_), j = std::floor((y - y0_) / side_);
    // Tested before the cast to an integer and written as a negation, so that a place that is not
    // a number is turned away too. The size of cells_ stands for no cell.
    if (!(i >= 0 && j >= 0 && i < double(columns_) && j < double(rows_))) return cells_.size();
    return std::size_t(j) * columns_ + std::size_t(i);
}

// The cell only narrows the choice; the distance to each segment filed there decides.
bool NearLines::operator()(double x, double y) const {
    const std::size_t cell = CellOf(x, y);
    if (cell >= cells_.size()) return false;
    return std::any_of(cells_[cell].begin(), cells_[cell].end(), [&](std::uint32_t s) {
        return survey::SegmentDistance(segments_[s][0], segments_[s][1], x, y) <= reach_;
    });
}

std::vector<survey::Point> AddedVertices(const PointList& onLines, const TileLines& lines) {
    survey::SurveyInput input;
    for (std::size_t i = 0; i < onLines.start.size(); ++i) {
        input.points.push_back(PointValue(onLines, i));
        const std::array<std::string_view, 5> texts = PointTexts(onLines, i);
        input.texts.push_back({texts[0], texts[1]});
    }
    input.breaklines = lines.breaklines;
    input.boundaries = lines.boundaries;
    input.frame = lines.frame;
    input.keepAll = true;
    // The points given come first among the vertices, so with 10 points and 12 vertices the added
    // ones are 10 and 11.
    const std::size_t points = input.points.size();
    const survey::SurveyTin tin = survey::TriangulateSurvey(input);
    std::vector<survey::Point> added;
    for (std::size_t v = points; v < tin.vertices.size(); ++v) added.push_back(tin.vertices[v].at);
    return added;
}

// Long edges join triangles into groups, and a group goes as a whole if one of its triangles has a
// long edge with the outside beyond it. The groups make the result independent of the order in
// which triangles would be peeled.
Peeled PeeledTriangles(const survey::TinMesh& kept, const std::vector<std::size_t>& which,
                       const std::vector<std::uint8_t>& marks, const std::vector<survey::Point>& hull,
                       const survey::Box& covered) {
    Peeled peeled;
    const std::size_t count = which.size();
    peeled.removed.assign(count, 0);
    const std::vector<std::array<survey::TriangleIndex, 3>> across = survey::Neighbours(kept);
    // The marks are numbered by the tile's whole triangulation, the triangles here by the kept
    // ones, so each look-up goes through `which`.
    const auto outside = [&](std::size_t t) { return (marks[which[t]] & survey::OutsideMark) != 0; };
    // Triangles joined by long edges peel together: a union of them, with what lies beyond their long edges.
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    // Each step hangs a triangle on its grandparent, which keeps the chains short without storing
    // ranks.
    const auto root = [&parent](std::size_t t) {
        while (parent[t] != t) t = parent[t] = parent[parent[t]];
        return t;
    };
    std::vector<std::uint8_t> seed(count, 0), unknown(count, 0);
    for (std::size_t t = 0; t < count; ++t) {
        // A triangle outside the boundary is removed by itself and joins no group; its neighbours
        // see it as outside across their own long edges.
        if (outside(t)) continue;
        const std::array<survey::VertexIndex, 3>& c = kept.triangles[t];
        // The mark of an edge is the bit of its opposite corner: edge 0 is bit 2, edge 1 is bit 0
        // and edge 2 is bit 1.
        for (std::size_t i = 0; i < 3; ++i) {
            // The edge from corner i to i + 1 is the one opposite corner i + 2.
            if ((marks[which[t]] & (1u << ((i + 2) % 3))) == 0) continue;
            const survey::TriangleIndex n = across[t][i];
            if (n != survey::NoTriangle) {
                if (outside(n)) {
                    seed[t] = 1;
                } else {
                    parent[root(t)] = root(n);
                }
            } else if (survey::AnyRightOf(hull, kept.At(c[i]), kept.At(c[(i + 1) % 3]))) {
                // Some point of the hull lies beyond this edge, so the survey goes on past the
                // kept triangles and what is there cannot be told from here.
                unknown[t] = 1;
            } else {
                // Nothing of the hull lies beyond, so the edge is on the survey's own rim and
                // peeling starts here.
                seed[t] = 1;
            }
        }
    }
    // Gathered by root only after all the joining, as a root may change with each join.
    std::vector<std::uint8_t> seeded(count, 0), open(count, 0);
    for (std::size_t t = 0; t < count; ++t) {
        seeded[root(t)] |= seed[t];
        open[root(t)] |= unknown[t];
    }
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t r = root(t);
        peeled.removed[t] = outside(t) || seeded[r] ? 1 : 0;
        const std::array<survey::VertexIndex, 3>& c = kept.triangles[t];
        // A seeded group is removed whatever lies past its open edges. An open one without a seed
        // might still be peeled from beyond, so one such triangle meeting `covered` leaves the
        // answer unsettled.
        if (!peeled.removed[t] && open[r] && survey::Meets(kept.At(c[0]), kept.At(c[1]), kept.At(c[2]), covered))
            peeled.settled = false;
    }
    return peeled;
}

}  // namespace scarpix::host
