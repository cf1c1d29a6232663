#include "host/survey/triangulate.h"

#include <algorithm>
#include <cmath>

#include "host/survey/local_origin.h"
#include "host/survey/triangulate_engine.h"

namespace scarpix::host::survey {
namespace {

bool IsFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Point Moved(const Point& p, const LocalOrigin& origin) {
    return Point{ToLocal(p.x, origin.x), ToLocal(p.y, origin.y), p.z};
}

Polyline LocalLine(const Polyline& line, const LocalOrigin& origin) {
    Polyline local;
    local.reserve(line.size());
    for (const Point& p : line) local.push_back(Moved(p, origin));
    return local;
}

// The vertices of a line at other x and y than the vertex before them.
std::size_t DistinctVertices(const Polyline& line) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == 0 || line[i].x != line[i - 1].x || line[i].y != line[i - 1].y) ++count;
    }
    if (count > 1 && line.back().x == line.front().x && line.back().y == line.front().y) --count;
    return count;
}

std::string CheckInput(const SurveyInput& input) {
    for (std::size_t i = 0; i < input.points.size(); ++i) {
        if (!IsFinite(input.points[i]))
            return "point " + std::to_string(i + 1) + " has a coordinate that is no number";
    }
    const auto checkLines = [](const std::vector<Polyline>& lines, const char* what) -> std::string {
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (!std::all_of(lines[l].begin(), lines[l].end(), IsFinite)) {
                return std::string(what) + " " + std::to_string(l + 1) + " has a coordinate that is no number";
            }
        }
        return {};
    };
    std::string error = checkLines(input.breaklines, "breakline");
    if (error.empty()) error = checkLines(input.boundaries, "boundary ring");
    if (error.empty() && !(input.maxEdge >= 0 && std::isfinite(input.maxEdge))) {
        error = "the longest edge must be a length of 0 or more";
    }
    return error;
}

LocalOrigin OriginOf(const SurveyInput& input) {
    double minX = HUGE_VAL;
    double minY = HUGE_VAL;
    const auto take = [&](const Point& p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    };
    std::for_each(input.points.begin(), input.points.end(), take);
    for (const Polyline& line : input.breaklines) std::for_each(line.begin(), line.end(), take);
    for (const Polyline& ring : input.boundaries) std::for_each(ring.begin(), ring.end(), take);
    return ChooseOrigin(minX, minY);
}

}  // namespace

std::string MissingSurveyTriangulation() {
    return "this scarpix-host was built without CGAL, which triangulates surveys beyond the tool's capacity "
           "and with breaklines or a boundary (Debian: libcgal-dev, then build again)";
}

SurveyTin TriangulateSurvey(const SurveyInput& input) {
    SurveyTin tin;
    tin.error = CheckInput(input);
    if (!tin.error.empty()) return tin;
    const LocalOrigin origin = OriginOf(input);
    SurveyInput local;
    local.maxEdge = input.maxEdge;
    local.points.reserve(input.points.size());
    for (const Point& p : input.points) local.points.push_back(Moved(p, origin));
    for (std::size_t l = 0; l < input.breaklines.size(); ++l) {
        local.breaklines.push_back(LocalLine(input.breaklines[l], origin));
        if (DistinctVertices(local.breaklines.back()) < 2) {
            tin.error = "breakline " + std::to_string(l + 1) + " has fewer than two distinct vertices";
            return tin;
        }
    }
    for (std::size_t r = 0; r < input.boundaries.size(); ++r) {
        local.boundaries.push_back(LocalLine(input.boundaries[r], origin));
        if (DistinctVertices(local.boundaries.back()) < 3) {
            tin.error = "boundary ring " + std::to_string(r + 1) + " has fewer than three distinct vertices";
            return tin;
        }
    }
    tin = detail::TriangulateLocal(local);
    for (TinVertex& v : tin.vertices)
        v.at = Point{FromLocal(v.at.x, origin.x), FromLocal(v.at.y, origin.y), v.at.z};
    for (SurveyWarning& w : tin.warnings)
        w.at = Point{FromLocal(w.at.x, origin.x), FromLocal(w.at.y, origin.y), w.at.z};
    return tin;
}

}  // namespace scarpix::host::survey
