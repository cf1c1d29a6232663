/*
 * Works out which points, triangles, cells and nodes a run of the tool leaves out, and words each
 * finding as a LimitReport with a keyword, a sentence and the places to mark. The input checks
 * compare list sizes with the capacities before a run. The output checks compare the written
 * triangles or nodes with the full grid, or read the notices on the console. Grid cells are
 * numbered row by row from 0: CellOf leads from a triangle to its cell, CellCentre from a number
 * back to a place. No state is kept between calls, so the functions can be called in any order.
 */
#include "host/jobs/host_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "core/capacities.h"
#include "core/run_end.h"
#include "exchange/free_format_input.h"
#include "geometry/grid_layout.h"
#include "host/base/host_text.h"

namespace scarpix::host {

namespace {

void AddCorners(std::vector<Corner<double>>& where, const Triangle<double>& t) {
    where.insert(where.end(), {t.p1, t.p2, t.p3});
}

// The cell (column, row from 0) and half of a triangle as TRN writes it:
// lower-right triangles start at the cell's lower-left corner and go on to
// the lower-right one, upper-left ones go from the lower-left corner to the
// upper-right one.
struct CellHalf {
    std::int64_t column;
    std::int64_t row;
    bool upper;
};

// The centre of cell c of the grid, cells numbered row by row from 0.
Corner<double> CellCentre(const GridPlan& grid, std::int64_t c) {
    const std::int64_t row = c / grid.nx;
    const std::int64_t column = c % grid.nx;
    // With nx 4 and step 10, cell 5 is row 1, column 1, so its centre lies 15 right of x0 and 15
    // above y0. The height is 0 because the place only serves as a mark.
    return {double(grid.x0) + (double(column) + 0.5) * double(grid.step),
            double(grid.y0) + (double(row) + 0.5) * double(grid.step), 0};
}

// Goes by the first corner alone, since both halves of a cell start at its lower-left corner.
// Gives nothing when that corner is no node of the grid, or is a node on the right or top edge,
// where no cell begins.
std::optional<CellHalf> CellOf(const GridPlan& grid, const Triangle<double>& t) {
    const std::optional<NodeIndex> node = NodeOf(grid, t.p1.x, t.p1.y);
    if (!node || node->column < 0 || node->column >= grid.nx || node->row < 0 || node->row >= grid.ny) {
        return std::nullopt;
    }
    // The second corner of a lower-right half is level with the first; that of an upper-left half
    // lies one step higher.
    return CellHalf{node->column, node->row, t.p2.y > t.p1.y};
}

}  // namespace

std::vector<LimitReport> TinInputLimits(const PointList& points, const std::string& name) {
    std::vector<Corner<double>> values;
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        values.push_back(PointValue(points, i));
        lines.push_back(points.line[i]);
    }
    std::vector<LimitReport> reports;
    // Both checks get the full list; the duplicate check cuts it to the capacity itself, so no
    // point is reported twice.
    for (std::optional<LimitReport> report : {TinPointLimit(values, lines, name), TinDuplicateLimit(values)}) {
        if (report) reports.push_back(std::move(*report));
    }
    return reports;
}

std::optional<LimitReport> TinPointLimit(const std::vector<Corner<double>>& points,
                                         const std::vector<std::size_t>& lines, const std::string& name) {
    const std::size_t capacity = std::size_t(TinPointCapacity);
    // Exactly as many points as the capacity is still a full read and gives no report.
    if (points.size() <= capacity) return std::nullopt;
    LimitReport report{"TIN",
                       "TIN reads at most " + std::to_string(capacity) + " points: used the first " +
                           std::to_string(capacity) + " of " + std::to_string(points.size()) + ", left out " +
                           Plural(points.size() - capacity, "point", "points"),
                       {}};
    // The line is named only when there is one for each point. Index `capacity`, counted from 0,
    // is the first point left out: with a capacity of 100 and 103 points, three are left out,
    // starting at the line of the 101st.
    if (lines.size() == points.size()) {
        report.text += " (from line " + std::to_string(lines[capacity]) + " of " + name + " on)";
    }
    report.where.assign(points.begin() + std::ptrdiff_t(capacity), points.end());
    return report;
}

std::optional<LimitReport> TinDuplicateLimit(const std::vector<Corner<double>>& points) {
    // Points beyond the capacity are never read, so they must not count as duplicates as well.
    const std::size_t used = std::min(points.size(), std::size_t(TinPointCapacity));
    // Compared exactly, as the triangulation compares them.
    std::set<std::pair<double, double>> places;
    std::vector<Corner<double>> repeated;
    for (std::size_t i = 0; i < used; ++i) {
        // insert reports false from the second point of a place on, so the first stays out of the
        // list: three points at one place count as two left out. Height plays no part.
        if (!places.insert({points[i].x, points[i].y}).second) repeated.push_back(points[i]);
    }
    if (repeated.empty()) return std::nullopt;
    return LimitReport{
        "TIN",
        "TIN keeps one point of each place: " + Plural(repeated.size(), "point shares", "points share") +
            " x and y with another and " + (repeated.size() == 1 ? "was" : "were") + " left out",
        repeated};
}

std::optional<LimitReport> ConTriangleLimit(const std::vector<Triangle<double>>& triangles) {
    const std::size_t capacity = std::size_t(ContourTriangleCapacity);
    if (triangles.size() <= capacity) return std::nullopt;
    LimitReport report{"CON",
                       "CON reads at most " + std::to_string(capacity) + " triangles a run: contoured the first " +
                           std::to_string(capacity) + " of " + std::to_string(triangles.size()) + ", left out " +
                           Plural(triangles.size() - capacity, "triangle", "triangles") +
                           " (the contours command contours them all)",
                       {}};
    // Three marks for each triangle left out, so `where` is three times as long as the count in
    // the text.
    for (std::size_t i = capacity; i < triangles.size(); ++i) AddCorners(report.where, triangles[i]);
    return report;
}

std::optional<LimitReport> SlotLimit(const std::string& keyword, std::int32_t n,
                                     const std::vector<Triangle<double>>& triangles) {
    if (n < -9) return std::nullopt;  // the tool refuses the run
    const std::size_t slots = std::size_t(TriangleSlots(n));
    if (triangles.size() <= slots) return std::nullopt;
    // The subtraction is unsigned and would wrap round for fewer than 10 triangles, hence the 0.
    // With 250 triangles the advice is N of at least 240.
    const std::size_t fitting = triangles.size() > 10 ? triangles.size() - 10 : 0;
    LimitReport report{keyword,
                       keyword + " reads N + 10 = " + std::to_string(slots) + " triangles: used the first " +
                           std::to_string(slots) + " of " + std::to_string(triangles.size()) + ", left out " +
                           Plural(triangles.size() - slots, "triangle", "triangles") + " (N of at least " +
                           std::to_string(fitting) + " reads them all)",
                       {}};
    for (std::size_t i = slots; i < triangles.size(); ++i) AddCorners(report.where, triangles[i]);
    return report;
}

// Gives up to two reports: the cells after the point where the output limit stopped TRN, and
// before that point the cells that lack one or both halves.
std::vector<LimitReport> TrnOutputLimits(const GridPlan& grid, const std::vector<Triangle<double>>& written) {
    std::vector<LimitReport> reports;
    const std::int64_t cells = grid.Cells();
    if (cells == 0) return reports;
    // Cells are written row by row from the lower left; `reached` counts the
    // cells TRN looked at before its output limit stopped it.
    std::int64_t reached = cells;
    // Stays -1 when no written triangle falls on a cell, so that lastCell + 1 is then 0.
    std::int64_t lastCell = -1;
    // A set, so a half written twice still counts once.
    std::set<std::pair<std::int64_t, bool>> halves;
    for (const Triangle<double>& t : written) {
        if (const std::optional<CellHalf> cell = CellOf(grid, t)) {
            const std::int64_t number = cell->row * grid.nx + cell->column;
            lastCell = std::max(lastCell, number);
            halves.insert({number, cell->upper});
        }
    }
    // Both conditions are needed: a short output that ends early was not cut by the limit, and a
    // full one that ends in the last cell lost nothing after it. With 10 columns, 100 cells and
    // cell 50 as the last written, reached is 51, 49 cells are left out, and the text says from
    // row 6, column 2 on.
    if (written.size() >= std::size_t(TrnTriangleOutputLimit) && lastCell + 1 < cells) {
        reached = lastCell + 1;
        const std::int64_t left = cells - reached;
        LimitReport report{"TRN",
                           "TRN writes at most " + std::to_string(TrnMostTrianglesWritten) + " triangles: wrote " +
                               std::to_string(written.size()) + " of the grid's " + std::to_string(2 * cells) +
                               ", left out the last " + Plural(std::size_t(left), "cell", "cells") + " (from row " +
                               std::to_string(reached / grid.nx + 1) + ", column " +
                               std::to_string(reached % grid.nx + 1) + " on)",
                           {}};
        for (std::int64_t c = reached; c < cells; ++c) report.where.push_back(CellCentre(grid, c));
        reports.push_back(std::move(report));
    }
    std::int64_t partial = 0;
    std::int64_t missing = 0;
    std::vector<Corner<double>> where;
    // Stops at `reached`, so that a cell cut off by the output limit is not also reported as lying
    // beyond the surface.
    for (std::int64_t c = 0; c < reached; ++c) {
        // Each count is 0 or 1, so `present` is the number of halves written, and a cell adds one
        // or two missing triangles.
        const int present = int(halves.count({c, false}) + halves.count({c, true}));
        if (present == 2) continue;
        ++partial;
        missing += 2 - present;
        where.push_back(CellCentre(grid, c));
    }
    if (partial > 0) {
        reports.push_back({"TRN",
                           "TRN writes a triangle only where its three nodes lie on the surface: " +
                               Plural(std::size_t(partial), "cell", "cells") + " of " + std::to_string(reached) +
                               " reach beyond it, left out " +
                               Plural(std::size_t(missing), "triangle", "triangles"),
                           std::move(where)});
    }
    return reports;
}

std::optional<LimitReport> TrnRejectedLimit(const std::string& console,
                                            const std::vector<Triangle<double>>& triangles) {
    // Each notice is "TRIANGLE ", the number in 12 columns, " HAD DUPLICATE ...".
    const std::string word = "TRIANGLE ";
    std::vector<long> numbers;
    // The search goes on one character after the last hit, so a notice without a usable number
    // does not stop it.
    for (std::size_t at = console.find(word); at != std::string::npos; at = console.find(word, at + 1)) {
        char* end = nullptr;
        // strtol skips the blanks that pad the number and stops at the text after it. An end
        // pointer that has not moved means there were no digits.
        const long number = std::strtol(console.c_str() + at + word.size(), &end, 10);
        if (end != console.c_str() + at + word.size() && number >= 1) numbers.push_back(number);
    }
    if (numbers.empty()) return std::nullopt;
    LimitReport report{"TRN",
                       "TRN leaves out triangles that run clockwise, are collinear or have coinciding corners: " +
                           Plural(numbers.size(), "triangle", "triangles") + " left out (number",
                       {}};
    report.text += numbers.size() == 1 ? " " : "s ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // At most eight numbers are listed. Leaving the loop also ends the marks, while the count
        // in the text covers all the notices.
        if (i == 8) {
            report.text += ", ...";
            break;
        }
        report.text += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
        // The tool counts from 1 and the vector from 0. A number past the end of the list is still
        // named but gets no mark.
        if (std::size_t(numbers[i]) <= triangles.size())
            AddCorners(report.where, triangles[std::size_t(numbers[i]) - 1]);
    }
    report.text += ")";
    return report;
}

std::optional<LimitReport> VolNodeLimit(const GridPlan& grid, const std::vector<Corner<double>>& written) {
    const std::int64_t nodes = grid.Nodes();
    // Goes by the count alone: as many written points as the grid has nodes means none is missing.
    if (std::int64_t(written.size()) >= nodes) return std::nullopt;
    LimitReport report{
        "VOL",
        "VOL counts a grid node only where both surfaces have a height: " + std::to_string(written.size()) +
            " of the grid's " + std::to_string(nodes) + " nodes counted, left out " +
            Plural(std::size_t(nodes - std::int64_t(written.size())), "node", "nodes") + " outside a surface",
        {}};
    // Column and row are compared instead of coordinates, so NodeOf alone decides which node a
    // written point belongs to.
    std::set<std::pair<std::int64_t, std::int64_t>> present;
    for (const Corner<double>& node : written) {
        if (const std::optional<NodeIndex> at = NodeOf(grid, node.x, node.y)) present.insert({at->column, at->row});
    }
    // Marks only for a grid of a size a picture can show.
    constexpr std::int64_t MarkedNodes = 1000000;
    // A larger grid still gets its report and count, only without marks.
    if (nodes <= MarkedNodes) {
        // Runs to ny and nx inclusive, as nodes are one more than cells each way: 4 by 3 cells
        // have 5 by 4 nodes.
        for (std::int64_t j = 0; j <= grid.ny; ++j) {
            for (std::int64_t i = 0; i <= grid.nx; ++i) {
                if (present.count({i, j}) != 0) continue;
                report.where.push_back({double(grid.x0) + double(i) * double(grid.step),
                                        double(grid.y0) + double(j) * double(grid.step), 0});
            }
        }
    }
    return report;
}

}  // namespace scarpix::host
