#include "host/survey/triangulate.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "host/survey/local_origin.h"
#include "host/survey/triangulate_engine.h"

namespace scarpix::host::survey {
namespace {

constexpr double TwoTo53 = 9007199254740992.0;
constexpr double TwoTo63 = 9223372036854775808.0;
// 10^22 is the largest power of ten a double holds exactly.
constexpr std::size_t MostDecimals = 22;

bool IsFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double PowerOfTen(std::size_t decimals) {
    double power = 1;
    for (std::size_t i = 0; i < decimals; ++i) power *= 10;
    return power;
}

// The vertices of a line at other places than the vertex before them.
std::size_t DistinctVertices(const std::vector<detail::Place>& line) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == 0 || line[i] != line[i - 1]) ++count;
    }
    if (count > 1 && line.back() == line.front()) --count;
    return count;
}

// One x or y: the caller's text where it reads as a number, else the
// shortest text that reads back as the double.
struct Coordinate {
    std::string_view given;
    double value;
};

using TextBuffer = std::array<char, 32>;

std::string_view ShortestText(double value, TextBuffer& buffer) {
    const std::to_chars_result end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), static_cast<std::size_t>(end.ptr - buffer.data())};
}

std::size_t DecimalsOfCoordinate(const Coordinate& c, TextBuffer& buffer) {
    const std::optional<std::size_t> given = DecimalsOf(c.given);
    return given ? *given : DecimalsOf(ShortestText(c.value, buffer)).value_or(0);
}

// None beyond int64.
std::optional<std::int64_t> ScaledCoordinate(const Coordinate& c, std::size_t decimals, TextBuffer& buffer) {
    const std::optional<std::int64_t> given = ScaledInteger(c.given, decimals);
    if (given || DecimalsOf(c.given)) return given;
    return ScaledInteger(ShortestText(c.value, buffer), decimals);
}

// Calls visit(coordinate, axis, slot) for each x and y of the surface, its
// points and then its lines' vertices, with the slot of its place in `local`.
template <typename Visit>
void EachCoordinate(const SurveyInput& input, detail::LocalSurvey& local, Visit visit) {
    for (std::size_t i = 0; i < input.points.size(); ++i) {
        const Point& p = input.points[i];
        const bool written = i < input.texts.size();
        visit(Coordinate{written ? input.texts[i][0] : std::string_view(), p.x}, 0, local.points[i][0]);
        visit(Coordinate{written ? input.texts[i][1] : std::string_view(), p.y}, 1, local.points[i][1]);
    }
    std::size_t line = 0;
    for (const std::vector<Polyline>* lines : {&input.breaklines, &input.boundaries}) {
        for (const Polyline& vertices : *lines) {
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                visit(Coordinate{{}, vertices[k].x}, 0, local.lines[line][k][0]);
                visit(Coordinate{{}, vertices[k].y}, 1, local.lines[line][k][1]);
            }
            ++line;
        }
    }
}

// The least and greatest value of x and of y.
struct Extent {
    std::array<double, 2> least{HUGE_VAL, HUGE_VAL};
    std::array<double, 2> most{-HUGE_VAL, -HUGE_VAL};
    double largest = 0;  // the largest magnitude
};

// The decimals a scaled frame can have, from the doubles: fewer than the
// texts' where the spread times 10^d would reach 2^53 or a value times 10^d
// leave int64. Beyond that no double holds the decimals (in practice at 15
// significant digits and more): the places are rounded to d decimals.
std::size_t DecimalsThatFit(std::size_t decimals, const Extent& extent) {
    const double spread = std::max(extent.most[0] - extent.least[0], extent.most[1] - extent.least[1]);
    while (decimals > 0) {
        const double power = std::pow(10.0, static_cast<double>(decimals));
        if (spread * power < TwoTo53 && extent.largest * power < TwoTo63) break;
        --decimals;
    }
    return decimals;
}

// The scaled integers at `decimals`, moved to the least of each (or to the
// given frame's, which none may be below): false where one leaves int64 or
// the spread reaches 2^53.
bool ScaleInto(const SurveyInput& input, detail::LocalSurvey& local, std::size_t decimals,
               const std::optional<SurveyFrame>& given = std::nullopt) {
    constexpr std::int64_t held = std::int64_t{1} << 53;  // and below: exact as a double
    bool fits = true;
    bool allHeld = true;
    std::array<std::int64_t, 2> least{std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::max()};
    std::array<std::int64_t, 2> most{std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::min()};
    TextBuffer buffer{};
    EachCoordinate(input, local, [&](const Coordinate& c, std::size_t axis, double& slot) {
        if (!fits) return;
        const std::optional<std::int64_t> scaled = ScaledCoordinate(c, decimals, buffer);
        if (!scaled) {
            fits = false;
            return;
        }
        least[axis] = std::min(least[axis], *scaled);
        most[axis] = std::max(most[axis], *scaled);
        allHeld = allHeld && -held <= *scaled && *scaled <= held;
        slot = static_cast<double>(*scaled);
    });
    if (!fits) return false;
    if (given) {
        if (least[0] < given->x0 || least[1] < given->y0) return false;
        least = {given->x0, given->y0};
    }
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // The difference as unsigned: no overflow for any two int64.
        const std::uint64_t spread =
            static_cast<std::uint64_t>(most[axis]) - static_cast<std::uint64_t>(least[axis]);
        if (spread >= (std::uint64_t{1} << 53)) return false;
    }
    // Every difference is below 2^53: exact in int64 and as a double, and
    // as the difference of two doubles that hold their integers exactly.
    EachCoordinate(input, local, [&](const Coordinate& c, std::size_t axis, double& slot) {
        slot = allHeld ? slot - static_cast<double>(least[axis])
                       : static_cast<double>(*ScaledCoordinate(c, decimals, buffer) - least[axis]);
    });
    local.frame = detail::Frame{true, decimals, least[0], least[1]};
    local.maxEdge = input.maxEdge * PowerOfTen(decimals);
    return true;
}

// The surface in its own frame: scaled integers where the decimals allow
// (at most 22: 10^22 is the last power of ten a double holds), else the
// doubles as they are. In a given frame: false where a place is not in it.
bool PlaceInFrame(const SurveyInput& input, detail::LocalSurvey& local) {
    local.points.resize(input.points.size());
    for (const std::vector<Polyline>* lines : {&input.breaklines, &input.boundaries}) {
        for (const Polyline& line : *lines) local.lines.emplace_back(line.size());
    }
    if (input.frame)
        return input.frame->decimals <= MostDecimals && ScaleInto(input, local, input.frame->decimals, input.frame);
    Extent extent;
    std::size_t decimals = 0;
    TextBuffer buffer{};
    EachCoordinate(input, local, [&](const Coordinate& c, std::size_t axis, double&) {
        decimals = std::max(decimals, DecimalsOfCoordinate(c, buffer));
        extent.least[axis] = std::min(extent.least[axis], c.value);
        extent.most[axis] = std::max(extent.most[axis], c.value);
        extent.largest = std::max(extent.largest, std::fabs(c.value));
    });
    decimals = DecimalsThatFit(decimals, extent);
    // The doubles' estimate may miss by a unit at the limits: the exact check decides.
    if (decimals <= MostDecimals) {
        for (std::size_t d = decimals + 1; d-- > 0;) {
            if (ScaleInto(input, local, d)) return true;
        }
    }
    local.frame = detail::Frame{};
    local.maxEdge = input.maxEdge;
    EachCoordinate(input, local, [](const Coordinate& c, std::size_t, double& slot) { slot = c.value; });
    return true;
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

}  // namespace

std::string MissingSurveyTriangulation() {
    return "this scarpix-host was built without CGAL, which triangulates the point files of tin, contours, "
           "volume and grid (Debian: libcgal-dev, then build again)";
}

namespace detail {

Point FromFrame(const Frame& frame, const Place& at, double z) {
    if (!frame.scaled) return Point{at[0], at[1], z};
    const double unit = PowerOfTen(frame.decimals);
    const auto back = [&](double local, std::int64_t origin) {
        // The origin's whole units apart, exactly, where 10^d is an int64.
        std::int64_t whole = 0;
        if (frame.decimals <= 18) {
            const auto power = static_cast<std::int64_t>(unit);
            whole = origin / power;
            origin -= whole * power;
        }
        return static_cast<double>(whole) + (static_cast<double>(origin) + local) / unit;
    };
    return Point{back(at[0], frame.x0), back(at[1], frame.y0), z};
}

double RebuiltCoordinate(const Frame& frame, double place, std::size_t axis) {
    return (place + static_cast<double>(axis == 0 ? frame.x0 : frame.y0)) / PowerOfTen(frame.decimals);
}

}  // namespace detail

namespace {

bool RebuildsPoints(const SurveyInput& input, const detail::LocalSurvey& local) {
    if (!local.frame.scaled) return false;
    for (std::size_t i = 0; i < input.points.size(); ++i) {
        const detail::Place& at = local.points[i];
        // Bit for bit: -0 reads back as +0.
        if (std::bit_cast<std::uint64_t>(detail::RebuiltCoordinate(local.frame, at[0], 0)) !=
                std::bit_cast<std::uint64_t>(input.points[i].x) ||
            std::bit_cast<std::uint64_t>(detail::RebuiltCoordinate(local.frame, at[1], 1)) !=
                std::bit_cast<std::uint64_t>(input.points[i].y))
            return false;
    }
    return true;
}

}  // namespace

std::optional<SurveyFrame> FrameOf(const SurveyInput& input) {
    if (!CheckInput(input).empty()) return std::nullopt;
    SurveyInput own;
    own.points = input.points;
    own.texts = input.texts;
    own.breaklines = input.breaklines;
    own.boundaries = input.boundaries;
    detail::LocalSurvey local{own, {}, {}, false, {}, 0};
    PlaceInFrame(own, local);
    if (!local.frame.scaled) return std::nullopt;
    return SurveyFrame{local.frame.decimals, local.frame.x0, local.frame.y0};
}

SurveyTin TriangulateSurvey(const SurveyInput& input) {
    SurveyInput copy = input;
    return TriangulateSurvey(std::move(copy));
}

SurveyTin TriangulateSurvey(SurveyInput&& input, const std::function<void()>& textsRead) {
    SurveyTin tin;
    tin.error = CheckInput(input);
    if (!tin.error.empty()) return tin;
    detail::LocalSurvey local{input, {}, {}, false, {}, 0};
    if (!PlaceInFrame(input, local)) {
        tin.error = "a place lies outside the frame of the survey it is a part of";
        return tin;
    }
    // The texts have given the frame its integers: the engine needs them no more.
    std::vector<std::array<std::string_view, 2>>().swap(input.texts);
    if (textsRead) textsRead();
    local.rebuilds = RebuildsPoints(input, local);
    const std::size_t breaklines = input.breaklines.size();
    for (std::size_t l = 0; l < local.lines.size(); ++l) {
        if (l < breaklines && DistinctVertices(local.lines[l]) < 2) {
            tin.error = "breakline " + std::to_string(l + 1) + " has fewer than two distinct vertices";
            return tin;
        }
        if (l >= breaklines && DistinctVertices(local.lines[l]) < 3) {
            tin.error =
                "boundary ring " + std::to_string(l - breaklines + 1) + " has fewer than three distinct vertices";
            return tin;
        }
    }
    return detail::TriangulateLocal(local);
}

}  // namespace scarpix::host::survey
