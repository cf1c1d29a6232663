/*
 * Turns the text of a line file into vertex lists and checks that rings are simple. Text with a
 * "(" anywhere goes to ParsePolylineFile; other text is read row by row, the number in the first
 * column deciding where one list ends and the next starts. ClosedRings drops a ring's repeated end
 * vertex and fails on what FirstCrossing finds. FirstCrossing sweeps the edges by x and tests
 * pairs in plan only, so heights play no part.
 */
#include "host/files/line_input.h"

#include <algorithm>

#include "host/base/host_text.h"

#include "host/base/host_error.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

LineList ReadLineRows(std::string_view bytes, const std::string& name) {
    LineList lines;
    double current = 0;
    std::size_t number = 0;
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string row(Trim(bytes.substr(at, end - at)));
        at = end + 1;
        ++number;
        if (row.empty() || row[0] == '#') continue;
        for (char& c : row) {
            if (c == ',' || c == ';' || c == '\t') c = ' ';
        }
        double line = 0;
        Corner<double> vertex{};
        const std::string where = "line " + std::to_string(number) + " of " + name;
        bool read = false;
        try {
            read = ReadNumbers(row, {&line, &vertex.x, &vertex.y, &vertex.z}, where);
        } catch (const HostError&) {
            // Only the very first row of the text may be a header; after a skipped comment or
            // blank row the same words are an error.
            if (lines.empty() && number == 1) continue;  // a header
            throw;
        }
        if (!read && lines.empty() && number == 1) continue;  // a header
        if (!read) Fail(where + ": \"" + row + "\" is not a row \"line x y z\"");
        // A number that returns later opens a new line: rows numbered 1, 1, 2, 1 give three lines.
        // The test for an empty list lets a first row numbered 0, equal to the starting `current`,
        // open one too.
        if (lines.empty() || line != current) lines.emplace_back();
        current = line;
        lines.back().push_back(vertex);
    }
    return lines;
}

}  // namespace

LineList ReadLineFile(std::string_view bytes, const std::string& name) {
    if (bytes.find('(') != std::string_view::npos) return ParsePolylineFile(bytes, name);
    return ReadLineRows(bytes, name);
}

LineList ClosedRings(LineList rings) {
    for (std::size_t r = 0; r < rings.size(); ++r) {
        auto& ring = rings[r];
        if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
        if (const std::optional<RingCrossing> crossing = FirstCrossing(ring)) {
            Fail("boundary ring " + std::to_string(r + 1) + " crosses itself at x " + ShortestText(crossing->at.x) +
                 ", y " + ShortestText(crossing->at.y) + " (its edges from vertex " +
                 std::to_string(crossing->first + 1) + " and from vertex " + std::to_string(crossing->second + 1) +
                 "): a boundary is a simple ring; split it into rings that do not cross");
        }
    }
    return rings;
}

namespace {

// Twice the signed area of the triangle o, a, b: positive when b lies left of the way from o to a,
// 0 when the three are in line. (0,0), (1,0), (0,1) gives 1.
double Cross(const Corner<double>& o, const Corner<double>& a, const Corner<double>& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

int Sign(double value) { return (value > 0) - (value < 0); }

// Whether b, on the line through a and c, lies within their box.
bool Within(const Corner<double>& a, const Corner<double>& b, const Corner<double>& c) {
    return std::min(a.x, c.x) <= b.x && b.x <= std::max(a.x, c.x) && std::min(a.y, c.y) <= b.y &&
           b.y <= std::max(a.y, c.y);
}

// Where the segments p1-p2 and q1-q2 meet, if they do.
std::optional<Corner<double>> Meeting(const Corner<double>& p1, const Corner<double>& p2, const Corner<double>& q1,
                                      const Corner<double>& q2) {
    const double d1 = Cross(q1, q2, p1), d2 = Cross(q1, q2, p2), d3 = Cross(p1, p2, q1), d4 = Cross(p1, p2, q2);
    // Signs are multiplied, not the values, whose product could underflow to 0 or overflow.
    if (Sign(d1) * Sign(d2) < 0 && Sign(d3) * Sign(d4) < 0) {
        // d1 and d2 have opposite signs, so t lies between 0 and 1. For (0,0)-(2,2) and
        // (0,2)-(2,0), d1 = -4 and d2 = 4 give t = 0.5, the point (1,1).
        const double t = d1 / (d1 - d2);
        return Corner<double>{p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y), 0};
    }
    // A zero means an end on the other segment's line; Within tells whether it is on the segment
    // itself. Overlapping segments in one line give the first end that fits.
    if (d1 == 0 && Within(q1, p1, q2)) return p1;
    if (d2 == 0 && Within(q1, p2, q2)) return p2;
    if (d3 == 0 && Within(p1, q1, p2)) return q1;
    if (d4 == 0 && Within(p1, q2, p2)) return q2;
    return std::nullopt;
}

}  // namespace

std::optional<RingCrossing> FirstCrossing(const std::vector<Corner<double>>& vertices) {
    // A vertex repeated at once is one corner.
    std::vector<Corner<double>> ring;
    // The index in `vertices` of each kept corner, so that the result names the caller's vertices.
    std::vector<std::size_t> original;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Corner<double>& v = vertices[i];
        if (!ring.empty() && ring.back().x == v.x && ring.back().y == v.y) continue;
        ring.push_back(v);
        original.push_back(i);
    }
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
        original.pop_back();
    }
    const std::size_t n = ring.size();
    if (n < 3) return std::nullopt;
    // The edges by their least x: an edge meets only those that start
    // before it ends.
    std::vector<std::size_t> edges(n);
    for (std::size_t i = 0; i < n; ++i) edges[i] = i;
    const auto low = [&](std::size_t e) { return std::min(ring[e].x, ring[(e + 1) % n].x); };
    const auto high = [&](std::size_t e) { return std::max(ring[e].x, ring[(e + 1) % n].x); };
    std::sort(edges.begin(), edges.end(), [&](std::size_t a, std::size_t b) { return low(a) < low(b); });
    std::optional<RingCrossing> found;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = edges[i];
        // Edges are sorted by low x, so the first one starting beyond a's end rules out all that
        // follow.
        for (std::size_t j = i + 1; j < n && low(edges[j]) <= high(a); ++j) {
            const std::size_t b = edges[j];
            const std::size_t first = std::min(a, b), second = std::max(a, b);
            const Corner<double>& p1 = ring[first];
            const Corner<double>& p2 = ring[(first + 1) % n];
            const Corner<double>& q1 = ring[second];
            const Corner<double>& q2 = ring[(second + 1) % n];
            const bool next = second == first + 1;
            const bool wraps = first == 0 && second == n - 1;
            std::optional<Corner<double>> at;
            if (next || wraps) {
                // Neighbours share a corner; they cross only by folding back
                // along each other.
                const Corner<double>& shared = next ? p2 : p1;
                const Corner<double>& a1 = next ? p1 : p2;
                const Corner<double>& b1 = next ? q2 : q1;
                // In line and on the same side of the shared corner: from (2,0), ends (0,0) and
                // (1,0) give a product of 2, a fold; (0,0) and (3,0) give -2, a straight run.
                if (Cross(shared, a1, b1) == 0 &&
                    (a1.x - shared.x) * (b1.x - shared.x) + (a1.y - shared.y) * (b1.y - shared.y) > 0)
                    at = shared;
            } else {
                at = Meeting(p1, p2, q1, q2);
            }
            // The sweep goes by x, so the pair that is first in edge order may turn up late: each
            // meeting found is compared with the best so far.
            if (at && (!found || first < found->first || (first == found->first && second < found->second)))
                found = RingCrossing{first, second, *at};
        }
    }
    if (found) {
        found->first = original[found->first];
        found->second = original[found->second];
    }
    return found;
}

}  // namespace scarpix::host
